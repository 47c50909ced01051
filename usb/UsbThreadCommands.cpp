// The command queue of the connection thread: queueing, the order of sending
// with user switches, pacing delays and awaited confirmations, and the writes.
#include "usb/UsbThread.h"

#include "base/HexText.h"
#include "base/TickCount.h"
#include "device/CommandLogText.h"
#include "device/DeviceCommands.h"

namespace {

constexpr std::uint8_t ToolsPrefix = 0x85;
constexpr std::uint8_t SwitchUserBase = 0x27;
constexpr std::uint8_t StopCode = 0x60;
constexpr std::uint8_t ResetCode = 0x50;
constexpr std::uint8_t LoginByte = 0xBE;
constexpr std::uint32_t SwitchPauseMs = 5;
const std::string DisconnectPrefix = "UserID=";

// Byte `position` (counted from 1) of a queued command, or -1 beyond its end.
int ByteAt(const std::string& command, std::size_t position) {
    // Position must be at least 1, since 0 would index before the string. The cast keeps bytes
    // from 0x80 up positive where char is signed, so -1 can only mean that the command is too
    // short.
    return command.size() >= position ? static_cast<std::uint8_t>(command[position - 1]) : -1;
}

bool IsTools(const std::string& command, int code) {
    return ByteAt(command, 2) == ToolsPrefix && ByteAt(command, 3) == code;
}

// The third byte carries the user: user 1 gives 02 85 28 and user 4 gives 02 85 2B.
std::string SwitchUserCommand(std::uint8_t user) {
    return std::string{0x02, static_cast<char>(ToolsPrefix),
                       static_cast<char>(SwitchUserBase + user)};
}

const std::string StopCommand{0x02, static_cast<char>(ToolsPrefix), static_cast<char>(StopCode)};

} // namespace

// User 3 becomes "UserID=3", which SendFirst recognises by its missing target and turns back into
// the number.
std::string TPramix_UsbThread::DisconnectEntry(std::uint8_t user) {
    return DisconnectPrefix + std::to_string(user);
}

// Logging and queueing happen under FLock, which is not recursive, so LogAbout must not take it.
// The command goes to the end of one queue for all users and is written later by SendNextCommand.
void TPramix_UsbThread::AddCommand(const std::string& command, TPramix_UsbUser* target) {
    const std::string text = target != nullptr
                                 ? "Pramix_UsbThread.AddCommand: " + CommandLogHex(command, 1) +
                                       " (" + target->GetUserDescription() + ")"
                                 : "Pramix_UsbThread.AddCommand: " + CommandLogHex(command, 1);
    std::lock_guard guard(FLock);
    LogAbout(target, text);
    // The stored item 'b' number 0 of an ESP device is answered to every user.
    const bool readsSharedItem =
        command.size() >= 5 && command.compare(1, 4, "\x85\x45\x62\x00", 4) == 0;
    // The comparison skips the count byte and passes its length explicitly because the pattern
    // ends in a zero byte. Only the owner's request is queued, as one answer serves everybody; the
    // others are dropped without an error to the caller.
    if (target != FOwner && readsSharedItem) {
        LogAbout(target, "Pramix_UsbThread.AddCommand: ignore cmd (not owner)");
        return;
    }
    FCommands.push_back({command, target});
    LogAbout(target,
             "Pramix_UsbThread.AddCommand cmd added, count=" + std::to_string(FCommands.size()));
    // The flag is raised after the push and before the interrupt, so that a read woken by it finds
    // both the flag and the command.
    FCommandQueued = true;
    TPramix_LibUsbDeviceCDC::Interrupt();
}

std::size_t TPramix_UsbThread::PendingCommands() const {
    std::lock_guard guard(FLock);
    return FCommands.size();
}

bool TPramix_UsbThread::SendNext() {
    SendNextCommand();
    return !FTerminated;
}

// Handles at most one queue entry per call. PendingCommands takes and releases FLock itself, so it
// must be called before the guard below; everything called from SendFirst runs with FLock held and
// must not take it again.
void TPramix_UsbThread::SendNextCommand() {
    try {
        if (PendingCommands() == 0)
            return;
        TPramix_UsbUser& owner = *FOwner.load();
        // The delay is kept on the owner, whichever user sent the last command, because it paces
        // the shared channel. For an ESP a value of 1 is cleared and the command goes out at once.
        const std::int32_t delay = owner.GetDelayNextCmdMs();
        if (delay > 0) {
            if (owner.PeerType() == TPramix_PeerType::ptESP && delay == 1) {
                owner.SetDelayNextCmdMs(0);
            } else {
                Log(FLogID,
                    "TPramix_UsbThread.SendNextCommand: delay cmd ms=" + std::to_string(delay));
                if (!owner.ContextTool())
                    return; // the body reads meanwhile and comes back
                // In tools context nobody else reads meanwhile, so the wait happens here. It comes
                // before FLock is taken, so AddCommand is not held up by it.
                owner.WaitSleep(static_cast<std::uint32_t>(delay));
            }
        }
        std::lock_guard guard(FLock);
        // The first count was read under a lock released since, and the queue may have changed
        // during the delay.
        if (FCommands.empty())
            return;
        const TCommand command = FCommands.front();
        // An entry that has to wait stays at the front and so holds back the commands of all users
        // behind it.
        if (!SendFirst(command))
            return;
        FCommands.pop_front();
        Log(FLogID, "TPramix_UsbThread.SendNextCommand cmd deleted, count=" +
                        std::to_string(FCommands.size()));
    } catch (const std::exception& e) {
        LogException(FLogID, "TPramix_UsbThread.SendNextCommand failed", e);
        // An exception from SendFirst skips the pop, so the entry is still queued when the caller
        // sees the exception.
        throw;
    }
}

// The result says whether the entry is finished with, not whether it was written: refused and
// empty entries, and those whose write failed, also return true and leave the queue. Only an
// outstanding confirmation returns false.
bool TPramix_UsbThread::SendFirst(const TCommand& command) {
    const std::string& bytes = command.Bytes;
    TPramix_UsbUser* target = command.Target;
    if (target == nullptr) {
        // "UserID=3" is cut after its 7-character prefix and gives 3. An entry without a target
        // must come from DisconnectEntry, since substr throws on a text shorter than the prefix.
        const auto user =
            static_cast<std::uint8_t>(std::atoi(bytes.substr(DisconnectPrefix.size()).c_str()));
        SendCommandDisconnect(user);
        return true;
    }
    const TPramix_CmdKind awaited = target->CmdResponse();
    // A user with an unanswered command gets nothing further sent, except that a login may be
    // repeated while a login is awaited.
    if (awaited != TPramix_CmdKind::ckNone &&
        !(awaited == TPramix_CmdKind::ckLogin && ByteAt(bytes, 2) == LoginByte)) {
        Log(target->LogID(),
            "TPramix_UsbThread.SendNextCommand: wait CmdResponse " + CmdKindToStr(awaited));
        return false;
    }
    // Must be caught before the write, because AfterSent strips the count byte with substr(1),
    // which throws on an empty string.
    if (bytes.empty()) {
        LogError(FLogID, "TPramix_UsbThread.SendNextCommand: cmd is empty");
        return true;
    }
    const std::string hex = CommandLogHex(bytes, 1);
    // A refused user may still send a login (0xBE); its other commands are discarded here.
    if (target->TooManyUsers() && ByteAt(bytes, 2) != LoginByte) {
        LogAbout(target,
                 "TPramix_UsbThread.SendNextCommand TooManyUsers, Kdo abweisen: " + hex + " (" +
                     target->GetUserDescription() + ")",
                 true);
        return true;
    }
    LogAbout(target, "TPramix_UsbThread.SendNextCommand: " + hex + " (" +
                         target->GetUserDescription() + ")");
    if (NeedsSwitch(bytes, *target)) {
        LogAbout(target,
                 "TPramix_UsbThread.SendNextCommand switch to: " + target->GetUserDescription());
        if (!SwitchToUser(*target))
            return true;
    }
    SendCommandIntern(target, bytes);
    return true;
}

// Stop and the tools codes 0x74 to 0x77 switch even when the target is already current, while a
// login goes out without a switch. Call this once per command, as the last check consumes
// FSwitchUser.
bool TPramix_UsbThread::NeedsSwitch(const std::string& command, TPramix_UsbUser& target) {
    const int second = ByteAt(command, 2);
    const int third = ByteAt(command, 3);
    if (second == ToolsPrefix && ((third >= 0x74 && third <= 0x77) || third == StopCode))
        return true;
    if (second == LoginByte)
        return false;
    if (FCurrentUser != &target)
        return true;
    // A disconnect moves the device to another user without changing FCurrentUser. With user 1
    // current, disconnecting user 3 leaves FSwitchUser at 3, so the next command of user 1
    // switches back, and the exchange clears the mark.
    return FSwitchUser.exchange(0) != 0;
}

// True means that the command may follow, not that a switch was sent: without MultiUSB, or with no
// user number known, the device stays where it is. The number confirmed by the device takes
// precedence over the requested one.
bool TPramix_UsbThread::SwitchToUser(TPramix_UsbUser& target) {
    TPramix_UsbUser& owner = *FOwner.load();
    if (!owner.MultiUSB())
        return true;
    std::uint8_t user = target.CFUserID();
    if (user == TPramix_BaseDevice::NoUser)
        user = target.RequestedUser();
    if (user == TPramix_BaseDevice::NoUser)
        return true;
    owner.WaitSleep(SwitchPauseMs);
    if (!SendCommandIntern(&target, SwitchUserCommand(user)))
        return false;
    // Recorded only after the write succeeded; otherwise later commands of this user would skip a
    // switch that never took place.
    FCurrentUser = &target;
    owner.WaitSleep(SwitchPauseMs);
    return true;
}

bool TPramix_UsbThread::SendCommandDisconnect(std::uint8_t user) {
    if (user != 0) {
        Log(FLogID,
            "TPramix_UsbThread.SendCommandDisconnect switch to user " + std::to_string(user));
        // Without the switch the stop would hit whichever user the device serves now, so a failed
        // switch ends the disconnect here.
        if (!SendCommandIntern(nullptr, SwitchUserCommand(user)))
            return false;
        FSwitchUser = user;
        FOwner.load()->WaitSleep(SwitchPauseMs);
    }
    Log(FLogID, "TPramix_UsbThread.SendCommandDisconnect send stop");
    return SendCommandIntern(nullptr, StopCommand);
}

// Writes one complete command and runs AfterSent only when every byte went out, so no flag or
// awaited response is set for an unsent command. A missing channel just returns false; a failed or
// short write also terminates the thread.
bool TPramix_UsbThread::SendCommandIntern(TPramix_UsbUser* target, const std::string& command) {
    const std::string hex = CommandLogHex(command, 1);
    const std::string failed = "Sending command(" + hex + ")  failed";
    std::uint32_t written = 0;
    {
        // The lock covers the error queries as well as the write, so the channel can neither be
        // freed nor used by a read before its error has been fetched.
        std::lock_guard guard(FChannelLock);
        if (!FLibDeviceCDC) {
            if (target != nullptr)
                target->SetSystemError(0, failed, "FLibDeviceCDC = nil");
            return false;
        }
        if (!FLibDeviceCDC->Write(reinterpret_cast<const std::uint8_t*>(command.data()),
                                  static_cast<std::uint32_t>(command.size()), written)) {
            if (target != nullptr) {
                target->SetSystemError(FLibDeviceCDC->SystemLastError(), failed,
                                       FLibDeviceCDC->LastErrorText());
                LogAbout(target, "Pramix_UsbThread: " + target->ErrorMessage(), true);
            }
            FTerminated = true;
            LogTerminated();
            return false;
        }
    }
    // A write can succeed and still be short, for example 2 of 3 bytes. That counts as a timeout
    // (110) and the remainder is not sent.
    if (written < command.size()) {
        const std::string text =
            "Sending command Timeout, requested=" + std::to_string(command.size()) +
            ", written=" + std::to_string(written) + ", data=" + hex;
        LogAbout(target, "Pramix_UsbThread: " + text, true);
        TerminateOnError(ErrorTimeout, text);
        return false;
    }
    AfterSent(target, command, hex);
    return true;
}

void TPramix_UsbThread::AfterSent(TPramix_UsbUser* target, const std::string& command,
                                  const std::string& hex) {
    LogAbout(target, "*****  Pramix_UsbThread.SendCommandIntern ok: " + hex);
    Log(FLogID, "{" + hex + "}");
    Log(FLogID + 1, "{" + hex + "}");
    if (target != nullptr && target->LogID() != FLogID) {
        Log(target->LogID(), "{" + hex + "}");
        Log(target->LogID() + 1, "{" + hex + "}");
    }

    const int second = ByteAt(command, 2);
    // Second bytes from 0x80 up interrupt the stream, except 0x85 and the range 0xBC to 0xBF: 0x90
    // does, the login 0xBE does not.
    const bool interruptsStream =
        second >= 0x80 && second != ToolsPrefix && !(second >= 0xBC && second <= 0xBF);
    if (interruptsStream && target != nullptr) {
        if (target->TooManyUsers()) {
            LogAbout(target,
                     "Pramix_UsbThread.SendCommandIntern: TooManyUsers -> Do not ignore data");
        } else {
            const std::uint8_t user = target->CFUserID();
            // Without a confirmed number there is no slot to mark, but the receive buffer below is
            // cleared all the same.
            if (user != TPramix_BaseDevice::NoUser) {
                SetIgnoreDataUntilStreamInterrupted(user, true);
                LogAbout(target,
                         "Pramix_UsbThread.SendCommandIntern: IgnoreDataUntilStreamInterrupted[" +
                             std::to_string(user) + "]");
            }
        }
        target->ReceiveBuffer().Clear();
    }

    // The stop is noted on the target, and on the thread only if the target is the owner, so that
    // stopping one further user does not mark the whole connection. Tools code 0x30 marks the
    // thread whoever sent it.
    if (IsTools(command, StopCode) || IsTools(command, ResetCode)) {
        if (target != nullptr) {
            LogAbout(target, "Pramix_UsbThread.SendCommandIntern: Stop/Reset gesendet (" +
                                 target->GetUserDescription() + ")");
            target->SetStopSent(true);
            if (target == FOwner)
                FStopSent = true;
        } else {
            Log(FLogID, "Pramix_UsbThread.SendCommandIntern: Stop/Reset gesendet (target = nil)");
        }
    } else if (IsTools(command, 0x30)) {
        FStopSent = true;
    }

    SetNextCommandDelay(command);

    if (ByteAt(command, 2) == 0x04 && ByteAt(command, 3) == 0x73) {
        Log(FLogID, "Pramix_UsbThread.SendCommandIntern: ESP repeat addr -> start timeout");
        FRepeatAddrTime = GetTickCount64();
    }

    // The helpers from here on expect the command without its count byte: 02 85 60 becomes 85 60,
    // whereas ByteAt above still counts that byte as position 1.
    const std::string rest = command.substr(1);
    if (IsToolsCmd(rest)) {
        // The answer belongs to the user the device serves, so the current user is taken rather
        // than `target`, which may be null. The value read back may be null too, hence the check
        // in the log line.
        FToolsTarget = FCurrentUser.load();
        const TPramix_UsbUser* tools = FToolsTarget;
        Log(FLogID,
            "Pramix_UsbThread.SendCommandIntern: ToolsData expected, userid=" +
                std::to_string(tools != nullptr ? tools->CFUserID() : TPramix_BaseDevice::NoUser));
    }
    if (target != nullptr) {
        target->SetLastCommand(rest);
        AwaitConfirmation(*target, rest);
    }
}

// The first matching branch wins, so an ESP gets 50 ms after 85 32 and 5 ms after an otherwise
// unlisted command. For other peers an unlisted command leaves the stored delay as it is.
// SendNextCommand applies the value before the next entry.
void TPramix_UsbThread::SetNextCommandDelay(const std::string& command) {
    constexpr std::int32_t FRAMDelayMs = 20;
    constexpr std::int32_t NVSDelayMs = 30;
    constexpr std::int32_t PartitionDelayMs = 50;
    constexpr std::int32_t ESPDelayMs = 5;
    TPramix_UsbUser& owner = *FOwner.load();
    const bool esp = owner.PeerType() == TPramix_PeerType::ptESP;
    const int second = ByteAt(command, 2);
    if (IsTools(command, 0x23) || IsTools(command, 0x43) || second == 0x02 || second == 0x03) {
        Log(FLogID, "Pramix_UsbThread.SendCommandIntern: FRAM access -> delay next command");
        owner.SetDelayNextCmdMs(FRAMDelayMs);
    } else if (IsTools(command, 0x25)) {
        Log(FLogID, "Pramix_UsbThread.SendCommandIntern: NVS access -> delay next command");
        owner.SetDelayNextCmdMs(NVSDelayMs);
    } else if (esp && IsTools(command, 0x32)) {
        Log(FLogID, "Pramix_UsbThread.SendCommandIntern: switch partition -> delay next command");
        owner.SetDelayNextCmdMs(PartitionDelayMs);
    } else if (esp) {
        Log(FLogID, "Pramix_UsbThread.SendCommandIntern: ESP -> delay next command");
        owner.SetDelayNextCmdMs(ESPDelayMs);
    }
}

// The kind stored here makes SendFirst hold back the target's next commands until it is ckNone
// again. Peers other than ESP never wait.
void TPramix_UsbThread::AwaitConfirmation(TPramix_UsbUser& target, const std::string& command) {
    if (target.PeerType() != TPramix_PeerType::ptESP)
        return;
    const TPramix_CmdKind current = target.CmdResponse();
    const TAwaitedResponse awaited = AwaitedResponseOf(command, current, target.PLVReportHeader());
    // A refused scrambler command leaves the awaited kind untouched, so the queue is not held for
    // it.
    if (awaited.ScramblerRefused) {
        LogAbout(&target, "Pramix_UsbThread.SendCommandIntern: Header=" +
                              IntToHex(target.PLVReportHeader(), 4) +
                              " invalid scrambler cmd -> no wait CmdResponse");
        return;
    }
    // An unchanged kind needs no new store, but a setting command stores it again even then.
    if (awaited.Kind == current && !IsSettingCmd(command))
        return;
    target.SetCmdResponse(awaited.Kind);
    if (IsChannelCmd(command))
        LogAbout(&target, "Pramix_UsbThread.SendCommandIntern: IsChannelCmd -> wait CmdResponse=" +
                              CmdKindToStr(awaited.Kind));
    else if (IsReadNVSCmd(command))
        LogAbout(&target, "Pramix_UsbThread.SendCommandIntern: IsReadNVSCmd -> wait CmdResponse=" +
                              CmdKindToStr(awaited.Kind));
}
