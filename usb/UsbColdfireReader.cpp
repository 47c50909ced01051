/*
 * Takes the ColdFire block stream apart and hands each block's payload to the user it belongs to.
 * ReadStep reads a header packet and the rest of the payload from the thread's channel, while
 * Route feeds in bytes already at hand; both then follow the same path. ParseHeader comes first,
 * ChooseTarget picks the user or marks the block as dropped, HeaderEffects applies the header to
 * that user, and Deliver passes on the data. FPayload holds one payload at a time. A bad header or
 * short block leaves a stream error in the thread, which a later usable block turns into a report.
 */
#include "usb/UsbColdfireReader.h"

#include "base/HexText.h"
#include "base/StreamMessage.h"
#include "device/AnswerLogText.h"
#include "usb/UsbThread.h"

#include <algorithm>
#include <cstring>

namespace {

const std::string ReaderName = "TPramix_UsbThread.ReadCDCBlock";
// A stream address is masked both when stored and when compared, so the two places must keep the
// same mask. 0xF0123456 becomes 0x30023456.
constexpr std::uint32_t StreamAddressMask = 0x300FFFFF;
// Whole lengths of the two forms of the report; the long one is the short one followed by 37 - 21
// = 16 bytes about the connected users.
constexpr std::size_t TooManyShort = 21;
constexpr std::size_t TooManyLong = 37;

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    return StrToHex(std::string(reinterpret_cast<const char*>(bytes), count));
}

// Thousands separated by ".".
std::string Grouped(std::uint32_t value) {
    std::string digits = std::to_string(value);
    // Works from the right so that the remaining insert positions stay valid: 1234567 gets its
    // points at 4 and then 1, giving 1.234.567.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ".");
    return digits;
}

bool IsTooManyUsersReport(const std::string& data) {
    return (data.size() == TooManyShort || data.size() == TooManyLong) &&
           static_cast<std::uint8_t>(data[2]) == 0x7F &&
           static_cast<std::uint8_t>(data[3]) == 0xFA && data.find("Too Many") != std::string::npos;
}

} // namespace

TPramix_UsbColdfireReader::TPramix_UsbColdfireReader(TPramix_UsbThread& thread)
    : FThread(thread), FPayload{} {}

// Handles at most one block. The result is true once Deliver has run, also for a block that was
// dropped or came in too short, and false when nothing arrived, the header was bad, a read failed
// or the thread was ended.
bool TPramix_UsbColdfireReader::ReadStep() {
    std::uint8_t first[PacketLength]{};
    std::uint32_t received = 0;
    std::uint32_t systemError = 0;
    bool read = FThread.ReadChannel(first, PacketLength, received, systemError);
    // A transfer of the rest of a block may have taken the start of the next
    // one as well (from a device whose packets do not end with its blocks):
    // what it left may be only part of a header, which is completed first.
    while (read && received > 0 && received < CDCHeaderLength) {
        std::uint32_t more = 0;
        read = FThread.ReadChannel(first + received, PacketLength - received, more, systemError);
        if (more == 0)
            break;
        received += more;
    }
    // The owner may have left while the read waited: take the current one.
    TPramix_UsbUser& owner = *FThread.Owner();
    if (!read) {
        if (systemError == 0 && !FThread.GetUSBOpened()) {
            LogError(FThread.LogID(), ReaderName + " after Read: FLibDeviceCDC = nil");
            FThread.Terminate();
            return false;
        }
        owner.SetSystemError(systemError, "Reading from USB failed");
        LogError(FThread.LogID(), "### " + owner.ErrorMessage() + " ###");
        FThread.TerminateOnError(TPramix_UsbThread::ReadErrorCode(systemError),
                                 owner.ErrorMessage());
        return false;
    }
    if (received == 0) {
        if (!FThread.NothingReceived("ReadCDCBlock",
                                     "ReadCDCBlock: nothing received, terminate Thread"))
            LogError(FThread.LogID(), "ReadCDCBlock: nothing received, but pending commands");
        return false;
    }
    // The payload behind the header may be a tools answer: only its length
    // is logged here (AnswerLogText.h); report data follow in their own line.
    if (owner.LowLevelLog())
        Log(FThread.LogID(),
            "ReadCDCBlock: Header-Block lesen (" + std::to_string(received) +
                ") = " + Hex(first, std::min<std::uint32_t>(received, CDCHeaderLength)) +
                (received > CDCHeaderLength ? " " + AnswerLengthText(received - CDCHeaderLength)
                                            : std::string()));
    if (received != PacketLength)
        LogError(FThread.LogID(),
                 "ReadCDCBlock: Header-Block lesen, Soll=64, Ist=" + std::to_string(received));
    TBlock block;
    if (received < CDCHeaderLength)
        std::memset(first, 0, CDCHeaderLength); // an incomplete header is a bad one
    if (!ParseHeader(block, first))
        return false;
    std::uint32_t p = received > CDCHeaderLength ? received - CDCHeaderLength : 0;
    std::memcpy(FPayload, first + CDCHeaderLength, p);
    ChooseTarget(block);
    // The target of a dropped block is the owner, not the user it was sent for, so its header must
    // not change that user's state.
    if (!block.Drop)
        HeaderEffects(block);
    // The payload of a dropped block is read as well, or the next step would take its bytes for a
    // header.
    if (!ReadPayload(block, p))
        return false;
    Deliver(block, p);
    return true;
}

void TPramix_UsbColdfireReader::Route(const std::uint8_t* bytes, std::size_t count) {
    TBlock block;
    if (count < CDCHeaderLength || !ParseHeader(block, bytes))
        return;
    // Bytes behind the block are cut off, and missing ones are not read later. With Size 40, 50
    // payload bytes give p = 40, while 30 give p = 30, which Deliver rejects as too short.
    const std::uint32_t p = static_cast<std::uint32_t>(
        std::min<std::size_t>(count - CDCHeaderLength, block.Header.Size));
    std::memcpy(FPayload, bytes + CDCHeaderLength, p);
    ChooseTarget(block);
    if (!block.Drop)
        HeaderEffects(block);
    Deliver(block, p);
}

// Fills Raw and Header, and Dump on success. The caller must supply at least CDCHeaderLength
// bytes. Size is limited here to PayloadLength, and the copy in Route and the reads in ReadPayload
// rely on that.
bool TPramix_UsbColdfireReader::ParseHeader(TBlock& block, const std::uint8_t* bytes) {
    block.Raw.assign(reinterpret_cast<const char*>(bytes), CDCHeaderLength);
    // A header that promises more payload than a block holds is as bad as a
    // wrong magic: nothing outside the payload buffer is read or written.
    if (ParseCDCHeader(block.Header, block.Raw) != 0 || block.Header.Size > PayloadLength) {
        const TLogID log = FThread.LogID();
        Log(log, "### CDC-Header-Block: " + DumpCDCHeader(block.Header) + " ###");
        Log(log, "### " + DescribeCDCHeader(block.Header) + " ###");
        const std::string text = "ReadCDCBlock: CDC-Header-Block has bad format";
        // A bad header names no user to report to, so the error is kept in the thread until
        // HeaderEffects runs for a usable block.
        FThread.SetStreamError(FormatError, text);
        LogError(log, "### " + text + ", BlockData=" + StrToHex(block.Raw) + " ###");
        LogError(log + 1, "CDC block=" + StrToHex(block.Raw));
        return false;
    }
    block.Dump = DumpCDCHeader(block.Header);
    return true;
}

// Sets User, Target and, when no receiver is found, Drop. User 255 stands for no user. Target
// falls back to the thread's owner on each path, so later steps use it without a null test.
void TPramix_UsbColdfireReader::ChooseTarget(TBlock& block) {
    const TLogID log = FThread.LogID();
    const bool lowLevel = FThread.Owner()->LowLevelLog();
    const TCDCHeaderBlock& h = block.Header;
    const auto debugLines = [&] {
        if (!lowLevel)
            return;
        Log(log, block.Dump);
        Log(log, DescribeCDCHeader(h));
        Log(log, "### userid=" + std::to_string(block.User) + " ###");
    };
    if (CDCToolsData(h)) {
        Log(log, ReaderName + " ToolsData");
        block.Target = FThread.TakeToolsTarget();
        block.User = block.Target != nullptr ? block.Target->CFUserID() : 255;
        debugLines();
        // In tools mode no report names the user: the block's header does.
        if (block.Target != nullptr && (h.WritePtr != 0 || h.ReadPtr != 0))
            block.Target->NoteDeviceUser(static_cast<std::uint8_t>(CDCUserNumber(h)));
        // This comes after NoteDeviceUser so that the header's user number is not noted for an
        // owner that merely takes over the block.
        if (block.Target == nullptr)
            block.Target = FThread.Owner();
        return;
    }
    block.User = CDCUserNumber(h);
    debugLines();
    // Two zero pointers mean that the header carries no user. Otherwise an empty user slot is
    // filled from the waiting devices as part of the condition, and a failure to do so drops the
    // block.
    if (h.WritePtr == 0 && h.ReadPtr == 0) {
        block.User = 255;
        LogError(log, ReaderName + " CDC-Header-Block: no user -> $FF ###");
    } else if (FThread.User(static_cast<std::uint8_t>(block.User)) == nullptr &&
               AssignWaiting(block.User) == nullptr) {
        LogError(log, ReaderName + " FDevices[" + std::to_string(block.User) +
                          "]=nil, aber FNewDevices NICHT gefunden");
        block.Drop = true;
        FThread.LogUserTables();
    }
    if (block.User == 255) {
        for (TPramix_UsbUser* waiting : FThread.NewDevices())
            if (!waiting->TooManyUsers()) {
                block.Target = waiting;
                break;
            }
        if (block.Target == nullptr) {
            LogError(log, ReaderName + " userid = $FF, aber in FNewDevices NICHT gefunden");
            block.Target = FThread.Owner();
            block.Drop = true;
            FThread.LogUserTables();
        }
        return;
    }
    block.Target = FThread.User(static_cast<std::uint8_t>(block.User));
    if (block.Target == nullptr)
        block.Target = FThread.Owner();
}

// Finds a waiting device for a user number, searching from the end of the list. The first pass
// takes one that has this number or, still without a number, asked for it; the second takes one
// that asked for none. For number 3, a device that asked for 3 thus beats one without a wish. The
// result is null when none fits or the thread refuses the assignment.
TPramix_UsbUser* TPramix_UsbColdfireReader::AssignWaiting(std::uint32_t user) {
    const std::vector<TPramix_UsbUser*> waiting = FThread.NewDevices();
    TPramix_UsbUser* found = nullptr;
    for (auto it = waiting.rbegin(); it != waiting.rend() && found == nullptr; ++it)
        if ((*it)->CFUserID() == user ||
            ((*it)->CFUserID() == TPramix_BaseDevice::NoUser && (*it)->RequestedUser() == user))
            found = *it;
    for (auto it = waiting.rbegin(); it != waiting.rend() && found == nullptr; ++it)
        if ((*it)->RequestedUser() == TPramix_BaseDevice::NoUser)
            found = *it;
    if (found == nullptr || !FThread.AssignUser(static_cast<std::uint8_t>(user), *found))
        return nullptr;
    Log(FThread.LogID(),
        ReaderName + " FDevices[" + std::to_string(user) + "]=" + found->GetUserDescription());
    return found;
}

// Runs before the block's payload is delivered, so that clearing the receive buffer here removes
// older data and not the block's own.
void TPramix_UsbColdfireReader::HeaderEffects(TBlock& block) {
    TPramix_UsbUser& target = *block.Target;
    const TCDCHeaderBlock& h = block.Header;
    Log(FThread.LogID(), ReaderName + " target " + target.GetUserDescription());
    // An error left by an earlier bad or short block is reported now that a target is known. It is
    // cleared in the thread so that it is reported once, to the user of this block.
    if (FThread.ErrorCode() == FormatError) {
        const std::string report = MakeUsbReadErrorMessage();
        Log(FThread.LogID(),
            "Lesen jetzt ok -> Fehlermeldung ERROR_BAD_FORMAT nachholen: " + StrToHex(report));
        FThread.ClearStreamError();
        InsertReport(target, report);
    }
    // A target without a number learns it from the block. One with a different number keeps it:
    // block number 3 on a target with 2 is logged, and the second test then leaves it un-noted.
    if (block.User >= 1 && block.User <= TPramix_UsbThread::UserCount) {
        if (target.CFUserID() == TPramix_BaseDevice::NoUser) {
            target.SetCFUserID(static_cast<std::uint8_t>(block.User));
            LogBoth(&target, "### ReadCDCBlock: CF-UserID=" + std::to_string(block.User));
        } else if (target.CFUserID() != block.User) {
            LogError(FThread.LogID(),
                     "ReadCDCBlock target.UserID stimmt nicht, soll=" + std::to_string(block.User) +
                         ", ist=" + std::to_string(target.CFUserID()));
        }
        if (target.CFUserID() == block.User)
            target.NoteDeviceUser(static_cast<std::uint8_t>(block.User));
    }
    // After a reconnect the stream must go on where it stopped: the address stored by Deliver plus
    // this block's ByteCount has to match ReadPtr. With 0x1000 stored and a ByteCount of 0x40,
    // 0x1040 fits and 0x1080 marks the reconnect as failed.
    const std::uint32_t address = h.ReadPtr & StreamAddressMask;
    if ((FThread.IsReconnected() || target.Reconnected()) && CDCRepeatAddress(h) &&
        target.StreamAddress() + h.ByteCount != address) {
        LogBoth(&target,
                "RepeatAddress failed: expected=" + IntToHex(target.StreamAddress(), 8) +
                    ", found=" + IntToHex(address, 8),
                true);
        target.SetReconnectFailed(CDCBlockConsistent(h), CDCBufferCleared(h));
    }
    target.SetCFBufferAmount(CDCPendingBytes(h));
    if (FThread.Owner()->LowLevelLog())
        Log(FThread.LogID(),
            "### ReadCDCBlock: CF-UserBuffer amount " + Grouped(CDCPendingBytes(h)));
    // Data from before the clearing no longer join up with what follows, so the unread rest goes.
    // The same break ends the ignoring of data for this user, so this block's own payload is taken
    // again.
    if (CDCBufferCleared(h)) {
        target.ReceiveBuffer().Clear();
        LogBoth(&target, "ReadCDCBlock: BufferCleared");
        const auto user = static_cast<std::uint8_t>(block.User);
        if (FThread.IgnoreDataUntilStreamInterrupted(user)) {
            Log(FThread.LogID(), "ReadCDCBlock: Reset IgnoreDataUntilStreamInterrupted[" +
                                     std::to_string(user) + "]");
            FThread.SetIgnoreDataUntilStreamInterrupted(user, false);
        }
        target.ReceiveBuffer().SetReceivedDataIgnored();
        // Answers to tools commands still to come may be lost as well.
        target.NoteSendBufferCleared();
    }
    // Inserted after the clearing above, which would otherwise remove the report.
    if (CDCHasChannelSelection(h)) {
        const std::string report = MakeCounterMessage(CDCChannelSelection(h));
        InsertReport(target, report);
        LogBoth(&target, "### ReadCDCBlock ChannelSelectionData added: " + StrToHex(report));
    }
    if (CDCMultiUser(h))
        target.SetMultiUSB();
}

// p comes in as the bytes already there and goes out as the total. With Size 1000 and p 40, the
// first read asks for 960 bytes. A true result can still mean p below Size; Deliver checks for
// that.
bool TPramix_UsbColdfireReader::ReadPayload(TBlock& block, std::uint32_t& p) {
    // A device sends a block's packets back to back: the rest of the payload
    // is asked for in one transfer, which ends with the block's last (short)
    // packet; bytes beyond the block stay with the channel for the next
    // step. A payload that stops arriving for a whole read timeout is given
    // up (the block is dropped as too short, and the next step looks for the
    // next header). Every read that goes on brings data, so the step, and
    // with it the wait of a user that leaves, ends after at most Size reads.
    const std::uint32_t size = block.Header.Size;
    while (p < size) {
        std::uint32_t received = 0;
        std::uint32_t systemError = 0;
        if (!FThread.ReadChannel(FPayload + p, size - p, received, systemError,
                                 TPramix_LibUsbDeviceCDC::TTransfer::WholeRequest)) {
            ReadFailed(*block.Target, "Reading CDC-Block failed", systemError, block.Dump,
                       received);
            return false;
        }
        if (FThread.Terminated())
            return false;
        p += received;
        if (p < size && received == 0) {
            LogBoth(block.Target,
                    "ReadCDCBlock: payload stopped, block dropped: requested=" +
                        std::to_string(size) + ", received=" + std::to_string(p),
                    true);
            break;
        }
    }
    return true;
}

void TPramix_UsbColdfireReader::ReadFailed(TPramix_UsbUser& device, const std::string& message,
                                           std::uint32_t error, const std::string& dump,
                                           std::uint32_t received) {
    device.SetSystemError(error, message);
    LogBoth(&device, "### " + device.ErrorMessage() + " ###", true);
    LogBoth(&device, "### BytesToRead=64, BytesRead=" + std::to_string(received) + " ###", true);
    LogError(FThread.LogID() + 1, "CDC block=" + dump);
    FThread.TerminateOnError(TPramix_UsbThread::ReadErrorCode(error), device.ErrorMessage());
}

void TPramix_UsbColdfireReader::Deliver(TBlock& block, std::uint32_t p) {
    const TCDCHeaderBlock& h = block.Header;
    const TLogID log = FThread.LogID();
    if (block.Drop) {
        LogError(log, "ReadCDCBlock: ignore invalid data " + Hex(FPayload, p));
        LogError(log + 1, "ignore " + block.Dump + "  " + Hex(FPayload, p));
        return;
    }
    // A short block is given up whole: its data are not passed on and the stream address keeps its
    // old value. The error set here becomes a report with the next usable header.
    if (p != h.Size) {
        const std::string text =
            "ReadCDCBlock: not enough bytes! requested=" + std::to_string(h.Size) +
            ", received=" + std::to_string(p);
        FThread.SetStreamError(FormatError, text);
        LogBoth(block.Target, "### " + text + ", BlockData=" + block.Dump + " ###", true);
        LogError(log + 1, "too less " + block.Dump + "  " +
                              (CDCToolsData(h) ? AnswerLengthText(p) : Hex(FPayload, p)));
        return;
    }
    // The stream continues after this block only once its data are in: a
    // block cut off by a failed read is repeated after a reconnect.
    if (CDCRepeatAddress(h))
        block.Target->SetStreamAddress(h.ReadPtr & StreamAddressMask);
    // The data are ByteCount bytes inside the payload, starting at CDCOffset: with an offset of 4
    // and a ByteCount of 50 they are bytes 4 to 53.
    std::string data(reinterpret_cast<const char*>(FPayload) + CDCOffset(h), h.ByteCount);
    // Tools answers are logged by their length only (AnswerLogText.h).
    if (LogIsOpen(log + 1))
        Log(log + 1,
            block.Dump + "  " + (CDCToolsData(h) ? AnswerLengthText(data.size()) : StrToHex(data)));
    if (data.empty())
        return;
    TPramix_UsbUser& target = *block.Target;
    TPramix_UsbUser& owner = *FThread.Owner();
    if (!CDCToolsData(h) && owner.DeviceStartState() == TPramix_StartState::ssUnknown)
        owner.CheckTimeStampBytes(data);
    if (CDCToolsData(h)) {
        if (owner.LowLevelLog())
            Log(log, "### ReadCDCBlock ToolsData Received(" + std::to_string(data.size()) + ")");
        target.ToolsBuffer().WriteAnsiString(data);
        // Asked after the answer is in ToolsBuffer, so ReadFlash runs with it there; in states 0
        // and 3 the answer just stays in the buffer.
        const std::int32_t state = target.FlashReadState();
        if (state != 0 && state != 3)
            target.ReadFlash();
        FThread.DataDelivered();
        return;
    }
    DeliverReport(block, std::move(data));
}

void TPramix_UsbColdfireReader::DeliverReport(TBlock& block, std::string data) {
    TPramix_UsbUser& target = *block.Target;
    const auto user = static_cast<std::uint8_t>(block.User);
    if (FThread.IgnoreDataUntilStreamInterrupted(user)) {
        LogBoth(&target, "### ReadCDCBlock.IgnoreDataUntilStreamInterrupted[" +
                             std::to_string(user) + "] (" + std::to_string(data.size()) +
                             "): " + StrToHex(data));
        target.ReceiveBuffer().SetReceivedDataIgnored();
        return;
    }
    if (FThread.Owner()->LowLevelLog())
        Log(FThread.LogID(),
            "### ReadCDCBlock (" + std::to_string(data.size()) + "): " + StrToHex(data));
    if (IsTooManyUsersReport(data)) {
        target.SetTooManyUsers();
        LogBoth(&target, "ReadCDCBlock: Too Many Users (" + target.ToString() + ")");
        if (data.size() == TooManyLong) {
            // The bytes from 21 on go to the target separately, so the buffer gets a 21-byte
            // report in both forms.
            const std::string users = data.substr(TooManyShort);
            LogBoth(&target, "ReadCDCBlock: Too Many Users connected=" + StrToHex(users));
            target.SetUserConnected(users);
            data.resize(TooManyShort);
        }
    }
    TCircularBuffer& buffer = target.ReceiveBuffer();
    // When the data do not fit, the unread older data are given up and the new data are written
    // into the emptied buffer.
    if (!buffer.WriteAnsiString(data)) {
        target.SetBufferOverflow();
        buffer.Clear();
        LogBoth(&target, "ReadCDCBlock Buffer overflow -> Buffer cleared", true);
        buffer.WriteAnsiString(data);
    }
    FThread.DataDelivered();
}

// Adds a report made here rather than received. On overflow the buffer is cleared and the report
// inserted again, so the report is favoured over unread data.
void TPramix_UsbColdfireReader::InsertReport(TPramix_UsbUser& target, const std::string& report) {
    TCircularBuffer& buffer = target.ReceiveBuffer();
    if (buffer.InsertAnsiString(report))
        return;
    target.SetBufferOverflow();
    LogBoth(&target, "ReadCDCBlock: Receive buffer overflow, buffer cleared", true);
    buffer.Clear();
    buffer.InsertAnsiString(report);
}

void TPramix_UsbColdfireReader::LogBoth(const TPramix_UsbUser* target, const std::string& text,
                                        bool error) {
    FThread.LogAbout(target, text, error);
}
