#include "usb/UsbESPReader.h"

#include "base/HexText.h"
#include "base/TickCount.h"
#include "device/AnswerLogText.h"
#include "usb/ESPFrameEnd.h"
#include "usb/UsbThread.h"

#include <algorithm>

namespace {

constexpr std::uint8_t StatusTooManyUsers = 254;
constexpr std::uint8_t StatusBufferCleared = 255;
// Status reports below this value confirm a command in Confirm. 254 and 255 lie above it and leave
// the awaited response alone.
constexpr std::uint16_t StatusMeasurementLimit = 240;
// A 'p' report with this message takes a waiting user from lsWaitVersion to lsRegistered in
// AssignUser.
constexpr std::uint16_t VersionMessage = 0x7001;
constexpr std::uint64_t LoginWaitMs = 5000;
constexpr std::uint64_t RepeatAddressWaitMs = 1000;
// Compared with <=, so version 108 itself still has its 'q' answer taken as the hard feature.
constexpr std::int32_t LastFirmwareWithOldHardFeature = 108;
constexpr int HardFeatureItemNumber = 5;

const std::string ReaderName = "TPramix_UsbThread.ReadESP";

bool IsStatus(const tReport& f, std::uint16_t status) {
    return f.Type == 's' && ReportStatus(f) == status;
}

std::string Header4(std::uint16_t value) {
    return IntToHex(value, 4);
}

// The first byte is the lowest: 01 02 00 00 gives 0x00000201. A text shorter than four bytes
// leaves the upper bytes zero, and longer text is cut. The inner cast to uint8_t keeps a negative
// char from spreading its sign into the higher bytes.
std::uint32_t LittleEndian32(const std::string& text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[i])) << (8 * i);
    return value;
}

} // namespace

TPramix_UsbESPReader::TPramix_UsbESPReader(TPramix_UsbThread& thread) : FThread(thread) {
    // Room for the longest report is taken up front, so that collecting a frame piece by piece
    // rarely reallocates.
    FPending.reserve(ReportMaxLength);
}

// Makes one read and handles its result. False comes back only when bytes arrived but no frame was
// delivered from them; errors, pauses and a closed channel all return true.
bool TPramix_UsbESPReader::ReadStep() {
    std::uint8_t buffer[ReadLength];
    std::uint32_t received = 0;
    std::uint32_t systemError = 0;
    if (!FThread.ReadChannel(buffer, ReadLength, received, systemError)) {
        TPramix_UsbUser& owner = *FThread.Owner();
        // A failed read without a system error on a channel that is no longer open means that it
        // was closed meanwhile. The thread then ends without an error being set at the owner.
        if (systemError == 0 && !FThread.GetUSBOpened()) {
            LogError(FThread.LogID(), ReaderName + " after Read: FLibDeviceCDC = nil");
            FThread.Terminate();
            return true;
        }
        owner.SetSystemError(systemError, "Reading from USB failed");
        LogError(FThread.LogID(), ReaderName + " Buffer " + owner.ErrorMessage() + " ###");
        FThread.TerminateOnError(TPramix_UsbThread::ReadErrorCode(systemError),
                                 owner.ErrorMessage());
        return true;
    }
    if (received == 0) {
        // The stream paused after a frame whose end was not known yet: it is whole.
        if (FAwaitingFrameEnd)
            RouteAwaitingFrame();
        else
            ReadESPNoReceive();
        return true;
    }
    return Route(buffer, received);
}

// Handles the frame that AssembleOne held back because of a magic among its values. The pause
// settles the question, so cutOff is false and the embedded magic counts as data. Bytes read
// beyond the frame stay in FPending for the next read.
void TPramix_UsbESPReader::RouteAwaitingFrame() {
    FAwaitingFrameEnd = false;
    tReport frame;
    ParseReport(frame, FPending, true);
    HandleFrame(ReportLength(frame), false);
    DisconnectOrphans();
}

bool TPramix_UsbESPReader::Route(const std::uint8_t* bytes, std::size_t count) {
    const bool lowLevel = FThread.Owner()->LowLevelLog();
    if (lowLevel)
        Log(FThread.LogID(), ReaderName + " Buffer BytesRead=" + std::to_string(count));
    bool delivered = false;
    std::size_t p = 0;
    // Pending bytes may hold a whole frame after the read's bytes are taken.
    while ((p < count || FPending.size() >= ReportHeaderLength) &&
           AssembleOne(bytes, count, p, delivered)) {
    }
    if (lowLevel)
        Log(FThread.LogID(), ReaderName + " while END BytesRead=(" + std::to_string(count) + ")");
    // Runs after the whole read, because a later frame in the same read can still assign a user
    // listed as missing and so remove its entry.
    DisconnectOrphans();
    return delivered;
}

// Moves up to k bytes into FPending and advances p by the number really moved. With count 64, p 60
// and k 16 it takes 4 bytes and p becomes 64. p must not exceed count, or the unsigned difference
// would wrap.
void TPramix_UsbESPReader::Take(const std::uint8_t* bytes, std::size_t count, std::size_t& p,
                                std::size_t k) {
    const std::size_t n = std::min(k, count - p);
    FPending.append(reinterpret_cast<const char*>(bytes + p), n);
    p += n;
}

// Makes one step towards a frame. True means that something was removed from FPending, whether
// delivered or dropped, and the loop in Route may go on; false means that more input is needed and
// FPending is kept as it is. Each step that returns true must shorten FPending, otherwise Route
// could loop forever.
bool TPramix_UsbESPReader::AssembleOne(const std::uint8_t* bytes, std::size_t count, std::size_t& p,
                                       bool& delivered) {
    const TLogID log = FThread.LogID();
    // Only as many bytes as the header lacks are taken, so the length can be read from it before
    // anything behind the frame is touched.
    if (FPending.size() < ReportHeaderLength)
        Take(bytes, count, p, ReportHeaderLength - FPending.size());
    if (FPending.size() < ReportHeaderLength) {
        Log(log,
            ReaderName + ": Too less bytes expected=16 read=" + std::to_string(FPending.size()));
        return false;
    }
    const std::size_t magic = FPending.find(ReportMagic);
    // Any offset but 0, npos included, means that FPending does not begin with a frame. After the
    // drop the next step fills up the header again.
    if (magic != 0) {
        DropBeforeMagic(magic);
        return true;
    }
    tReport frame;
    // At this point perhaps only the header is there. The values are parsed further down, once the
    // full length has arrived.
    if (!ParseReport(frame, FPending, true)) {
        const std::string hex = StrToHex(FPending);
        FormatErrorOccurred("Input data format error in " + hex);
        LogError(log, ReaderName + ": invalid data=" + hex);
        LogError(log + 1, hex);
        FPending.clear();
        return true;
    }
    // A second magic 8 bytes in shows that the first header broke off there. Only those 8 bytes
    // go: of 16 pending bytes 8 remain, now starting with the magic, and the next step takes 8
    // more to complete the header.
    if (IsReportMagicAt8(FPending)) {
        const std::string cut = FPending.substr(0, 8);
        FPending.erase(0, 8);
        if (Reconnecting()) {
            Log(log,
                ReaderName + " reconnected second magic: skip 8 bytes -> " + StrToHex(FPending));
            Log(log + 1, StrToHex(cut));
        } else {
            FormatErrorOccurred("Input data format error: second magic" + StrToHex(FPending));
            LogError(log, ReaderName + " second magic: skip 8 bytes -> " + StrToHex(FPending));
            LogError(log + 1, StrToHex(cut));
        }
        return true;
    }
    const std::size_t length = ReportLength(frame);
    if (FPending.size() < length)
        Take(bytes, count, p, length - FPending.size());
    if (FPending.size() < length) {
        Log(log, ReaderName + ": Too less bytes expected=" + std::to_string(length) +
                     " read=" + std::to_string(FPending.size()));
        return false;
    }
    ParseReport(frame, FPending, false);
    bool cutOff = false;
    // Cleared before each judgement, so that the flag is set only while the frame now at the front
    // is undecided.
    FAwaitingFrameEnd = false;
    if (FindEmbeddedReport(frame) >= 1) {
        // The magic in a value is the frame's own text unless what follows
        // shows that the frame was cut off.
        const std::size_t judged = length + ReportMagic.size();
        // As many bytes as a magic has are read beyond the frame to judge its end. They belong to
        // the next frame and stay in FPending, which is why later code erases by frame length and
        // does not clear the buffer.
        if (FPending.size() < judged)
            Take(bytes, count, p, judged - FPending.size());
        const TESPFrameEnd end = JudgeESPFrameEnd(std::string_view(FPending).substr(length), false);
        if (end == TESPFrameEnd::NotYetKnown) {
            Log(log, ReaderName + ": magic in values, waiting for what follows the frame");
            // Further bytes let the next Route call judge again; a read without bytes makes
            // ReadStep accept the frame as whole.
            FAwaitingFrameEnd = true;
            return false;
        }
        cutOff = end == TESPFrameEnd::CutOff;
    }
    if (HandleFrame(length, cutOff))
        delivered = true;
    return true;
}

// Called only when FPending does not start with the magic. Before the first accepted frame this is
// no error, since reading may begin in the middle of a frame; that case is tested first and so
// also wins during a reconnect. Outside both cases a format error is recorded.
void TPramix_UsbESPReader::DropBeforeMagic(std::size_t magic) {
    // `magic` is the offset of the magic, npos when there is none.
    const TLogID log = FThread.LogID();
    const bool lowLevel = FThread.Owner()->LowLevelLog();
    const bool none = magic == std::string::npos;
    const std::string skipped = std::to_string(none ? FPending.size() : magic);
    std::string dropped;
    bool error = false;
    if (FFirstReceive) {
        dropped = none ? FPending : FPending.substr(0, magic);
        FPending.erase(0, dropped.size());
        Log(log, none ? ReaderName + " first receive: ignore bytes" +
                            (lowLevel ? "" : "=" + StrToHex(dropped))
                      : ReaderName + " first receive: skip " + skipped + " bytes before magic -> " +
                            StrToHex(FPending));
    } else if (Reconnecting()) {
        dropped = FPending;
        FPending.clear();
        Log(log, ReaderName + ": ignore Magic error after reconnect" +
                     (lowLevel ? "" : "=" + StrToHex(dropped)));
    } else {
        error = true;
        FormatErrorOccurred("Input data format error: Magic error in " + StrToHex(FPending));
        if (none) {
            dropped = FPending;
            FPending.clear();
            LogError(log, ReaderName + ": magic error -> ignore bytes" +
                              (lowLevel ? "" : "=" + StrToHex(dropped)));
        } else {
            dropped = FPending.substr(0, magic);
            FPending.erase(0, magic);
            LogError(log, ReaderName + ": skip " + skipped + " bytes before magic -> " +
                              StrToHex(FPending));
        }
    }
    (error ? LogError : Log)(log + 1, StrToHex(dropped));
}

// FPending must start with a complete frame of `length` bytes. Returns true only if the frame was
// delivered to a user. The other exits also remove bytes from FPending, which keeps the loop in
// Route moving.
bool TPramix_UsbESPReader::HandleFrame(std::size_t length, bool cutOff) {
    const TLogID log = FThread.LogID();
    TPramix_UsbUser& owner = *FThread.Owner();
    tReport frame;
    ParseReport(frame, FPending, false);
    const int embedded = cutOff ? FindEmbeddedReport(frame) : 0;
    if (embedded >= 1) {
        // Cuts right up to the embedded magic, so that the report it starts becomes the front of
        // FPending. For embedded 1 only the header goes, for 3 the header and two values.
        const std::size_t cut = ReportHeaderLength + ReportValueLength * (embedded - 1);
        const std::string dropped = FPending.substr(0, cut);
        FPending.erase(0, cut);
        const std::string where =
            "[" + std::to_string(embedded) + "] -> skip " + std::to_string(cut) + " bytes";
        if (Reconnecting()) {
            Log(log, ReaderName + ": reconnected header in values" + where);
            Log(log + 1, StrToHex(dropped));
        } else {
            FormatErrorOccurred("Input data format error: Magic error in Values");
            LogError(log, ReaderName + ": found header in values" + where);
            LogError(log + 1, "skipped " + std::to_string(cut) + " bytes: " + StrToHex(dropped));
        }
        return false;
    }
    // A report of too many users is mapped to 255 whatever user ID it carries, because its
    // receiver has no number yet and is looked for among the waiting users.
    std::uint8_t user = IsStatus(frame, StatusTooManyUsers) ? 255 : ReportUserID(frame);
    // Later code uses the number for table access and as a bit position, so anything outside 1 to
    // UserCount must stop here.
    if (user != 255 && (user < 1 || user > TPramix_UsbThread::UserCount)) {
        FormatErrorOccurred("Invalid user ID " + std::to_string(user));
        LogError(log,
                 ReaderName + ": Invalid user ID " + std::to_string(user) + " -> ignore report");
        LogError(log, ReaderName + ": " + DumpReportHeader(frame, owner.FlagVersion()));
        LogError(log + 1, DumpReportCompact(frame));
        // Even an ignored report moves the expected address on; otherwise the frame after it would
        // look like a gap in the stream.
        SkipFrame(frame);
        return false;
    }
    // The dumps of every frame are built only for a log that is open.
    if (LogIsOpen(log))
        Log(log, ReaderName + ": " + DumpReportHeader(frame, owner.FlagVersion()));
    if (LogIsOpen(log + 1))
        Log(log + 1, DumpReportCompact(frame));

    // A report for 255 goes to the first waiting user not yet marked as refused. Marking it makes
    // a second such report go to the next one.
    TPramix_UsbUser* target = nullptr;
    if (user == 255) {
        for (TPramix_UsbUser* waiting : FThread.NewDevices())
            if (!waiting->TooManyUsers()) {
                target = waiting;
                break;
            }
        if (target == nullptr) {
            LogError(log,
                     ReaderName + " userid = $FF, aber in FNewDevices NICHT gefunden -> ignore");
            FThread.LogUserTables();
            SkipFrame(frame);
            return false;
        }
        target->SetTooManyUsers();
        Log(log, ReaderName + " userid = $FF, target=" + target->GetUserDescription());
    } else {
        target = FThread.User(user);
        // An unknown number may belong to a user still logging in. AssignUser may also change
        // `user`, and the code below then works with the new number.
        if (target == nullptr)
            target = AssignUser(user, frame);
        if (target == nullptr) {
            Orphaned(user);
            return false;
        }
        if (target->CFUserID() == TPramix_BaseDevice::NoUser)
            target->SetCFUserID(user);
    }
    // A user that shares the thread's log already has these lines from above, so they are not
    // written twice.
    if (target->LogID() != log) {
        if (target->LowLevelLog())
            Log(target->LogID(), ReaderName + "(" + std::to_string(length) +
                                     "): " + FrameLogHex(FPending.substr(0, length)));
        Log(target->LogID(), ReaderName + ": " + DumpReportHeader(frame, target->FlagVersion()));
        Log(target->LogID() + 1, DumpReportCompact(frame));
    }
    // Has to come before the erase below, because on refusal Accepted drops the frame itself.
    if (!Accepted(frame, user, *target))
        return false;
    // The raw bytes are copied before they leave FPending, since delivery writes the report
    // unchanged into the receive buffer. Bytes beyond `length` stay there.
    const std::string bytes = FPending.substr(0, length);
    FPending.erase(0, length);
    if (target->CmdResponse() == TPramix_CmdKind::ckLogin &&
        target->LoginState() == TPramix_LoginState::lsRegistered) {
        FThread.LogAbout(target, ReaderName + " Login ok: -> reset wait CmdResponse crt_login");
        target->SetCmdResponse(TPramix_CmdKind::ckNone);
    }
    // A format error noted earlier had no certain receiver. It is delivered as a text report ahead
    // of the first good frame, and cleared first so that it is passed on once.
    if (FThread.ErrorCode() == FormatError) {
        const tReport message = MakeTextReport(FThread.ErrorText());
        LogError(log, "Lesen jetzt ok -> Fehlermeldung ERROR_BAD_FORMAT nachholen: " +
                          DumpReportHeader(message, target->FlagVersion()));
        FThread.ClearStreamError();
        WriteReceive(*target, ReportBytes(message));
    }
    // Text for the tools buffer: 'q', 'v' and stored items other than blobs. While the hard
    // feature is requested, 'x' items take the report path instead, where DeliverReport picks out
    // item 5.
    const bool tools =
        frame.Type == 'q' || frame.Type == 'v' ||
        (frame.Type == 'x' && ReportNVSKind(frame) != 'b' && !FThread.HardFeatureRequested());
    Confirm(frame, *target);
    if (tools)
        DeliverTools(frame, *target);
    else
        DeliverReport(frame, bytes, user, *target);
    return true;
}

TPramix_UsbUser* TPramix_UsbESPReader::AssignUser(std::uint8_t& user, const tReport& frame) {
    const TLogID log = FThread.LogID();
    TPramix_UsbUser* candidate = nullptr;
    const std::vector<TPramix_UsbUser*> waiting = FThread.NewDevices();
    for (TPramix_UsbUser* device : waiting)
        if (device->CFUserID() == user ||
            (device->CFUserID() == TPramix_BaseDevice::NoUser && device->RequestedUser() == user)) {
            candidate = device;
            break;
        }
    if (candidate == nullptr)
        for (TPramix_UsbUser* device : waiting)
            if (device->CFUserID() == TPramix_BaseDevice::NoUser &&
                device->RequestedUser() == TPramix_BaseDevice::NoUser) {
                candidate = device;
                break;
            }
    if (candidate == nullptr && frame.Type == 'x') {
        // A stored item goes to the first known user.
        for (std::uint8_t j = 1; j <= TPramix_UsbThread::UserCount; ++j)
            if (TPramix_UsbUser* known = FThread.User(j)) {
                Log(log, ReaderName + " NVS userId(" + std::to_string(user) +
                             ") umbiegen auf FDevices[" + std::to_string(j) +
                             "]=" + known->GetUserDescription());
                user = known->CFUserID();
                return known;
            }
    }
    if (candidate == nullptr) {
        const bool listed =
            std::find(FMissingDisconnects.begin(), FMissingDisconnects.end(),
                      TPramix_UsbThread::DisconnectEntry(user)) != FMissingDisconnects.end();
        if (listed)
            Log(log, ReaderName + " orphaned userId=" + std::to_string(user));
        else
            LogError(log, ReaderName + " FDevices[" + std::to_string(user) +
                              "]=nil, aber FNewDevices NICHT gefunden");
        return nullptr;
    }
    // A user that joined is served once the device cleared its buffer for it
    // and answered its version request.
    if (candidate->LoginState() == TPramix_LoginState::lsWaitBufferCleared &&
        IsStatus(frame, StatusBufferCleared))
        candidate->SetLoginState(TPramix_LoginState::lsWaitVersion);
    else if (candidate->LoginState() == TPramix_LoginState::lsWaitVersion && frame.Type == 'p' &&
             ReportMessage(frame) == VersionMessage)
        candidate->SetLoginState(TPramix_LoginState::lsRegistered);
    if (candidate->LoginState() != TPramix_LoginState::lsRegistered) {
        Log(log, ReaderName + ": target not registered");
        return nullptr;
    }
    TPramix_UsbUser& owner = *FThread.Owner();
    if (!FThread.AssignUser(user, *candidate))
        return nullptr;
    Log(log,
        ReaderName + " FDevices[" + std::to_string(user) + "]=" + candidate->GetUserDescription());
    FThread.SetCurrentUser(*candidate);
    if (candidate != &owner)
        candidate->SetStreamAddress(owner.StreamAddress());
    const std::string entry = TPramix_UsbThread::DisconnectEntry(user);
    const auto removed = std::remove(FMissingDisconnects.begin(), FMissingDisconnects.end(), entry);
    if (removed != FMissingDisconnects.end()) {
        Log(log, ReaderName + " delete MissingDisconnect=" + entry);
        FMissingDisconnects.erase(removed, FMissingDisconnects.end());
    }
    FThread.ClearClosedDevice(user);
    if (candidate != &owner)
        candidate->SetHardFeature32(owner.HardFeature32());
    return candidate;
}

void TPramix_UsbESPReader::Orphaned(std::uint8_t user) {
    const TLogID log = FThread.LogID();
    Log(log, ReaderName + ": -> ignore report");
    tReport frame;
    ParseReport(frame, FPending, true);
    SkipFrame(frame);
    const std::string entry = TPramix_UsbThread::DisconnectEntry(user);
    if (std::find(FMissingDisconnects.begin(), FMissingDisconnects.end(), entry) ==
        FMissingDisconnects.end()) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1U << (user - 1));
        if ((FThread.ClosedDevices() & bit) == 0) {
            FMissingDisconnects.push_back(entry);
            LogError(log, ReaderName + " MissingDisconnect=" + entry);
        } else {
            // The program closed this user itself; its stop is on the way.
            Log(log, ReaderName + " no MissingDisconnect: userId=" + std::to_string(user) +
                         " FClosedDevices=" + IntToHex(FThread.ClosedDevices(), 2));
            FThread.ClearClosedDevice(user);
        }
    }
    FThread.DataDelivered();
}

// Compares the frame's stream address with the one expected and decides whether the frame may be
// delivered. Outside a reconnect a mismatch is only logged and the frame accepted, so the stream
// continues from the address found. During a reconnect the frame is dropped.
bool TPramix_UsbESPReader::Accepted(const tReport& frame, std::uint8_t user,
                                    TPramix_UsbUser& target) {
    TPramix_UsbUser& owner = *FThread.Owner();
    const std::uint32_t found = ReportBufferPtr(frame);
    const std::uint32_t expected = owner.StreamAddress();
    // An expected address of 0 means that none is known yet, so any frame fits.
    if (found == expected || expected == 0) {
        if (FThread.IsReconnected()) {
            Log(FThread.LogID(), ReaderName + " reset IsReconnected");
            FThread.ClearIsReconnected();
        }
        if (owner.Reconnected())
            owner.SetCFBufferAmount(0);
    } else {
        const std::string text = ReaderName + " BufferPtr[" + std::to_string(user) +
                                 "]: expected=0x" + IntToHex(expected, 5) + " found=0x" +
                                 IntToHex(found, 5);
        LogWarning(FThread.LogID(), text);
        if (target.LogID() != FThread.LogID())
            LogError(target.LogID(), text);
        if (Reconnecting()) {
            const std::uint64_t repeatSent = FThread.RepeatAddrTime();
            // 0 means that no repeat was requested. Otherwise frames with a wrong address are
            // tolerated for 1000 ms after the request; from 1001 ms on the reconnect counts as
            // failed, for the owner and for a different target as well.
            if (repeatSent != 0 && TicksSince(repeatSent) > RepeatAddressWaitMs) {
                const bool cleared = IsStatus(frame, StatusBufferCleared);
                owner.SetReconnectFailed(false, cleared);
                if (&target != &owner)
                    target.SetReconnectFailed(false, cleared);
            }
            FThread.LogAbout(&target,
                             ReaderName + " BufferPtr[" + std::to_string(user) +
                                 "]: ignore report during reconnect",
                             true);
            // Unlike SkipFrame this leaves the expected address alone, so that the repeated stream
            // is still recognised when it reaches that address.
            DropFrame(frame);
            return false;
        }
    }
    owner.SetStreamAddress(NextBufferPtr(frame));
    FThread.DataDelivered();
    // This is the only place in these methods that ends the tolerance for leading bytes, so it
    // lasts until a frame is accepted and not merely until bytes arrive.
    FFirstReceive = false;
    return true;
}

void TPramix_UsbESPReader::Confirm(const tReport& frame, TPramix_UsbUser& target) {
    if (frame.Type == 's' && ReportStatus(frame) < StatusMeasurementLimit) {
        Log(FThread.LogID(), ReaderName + " TransmitReport Is7020 old: CmdResponse=" +
                                 CmdKindToStr(target.CmdResponse()));
        // A channel command is not finished by a status; it waits for the measurement report that
        // MeasurementSettings evaluates.
        if (target.CmdResponse() != TPramix_CmdKind::ckChannel)
            target.SetCmdResponse(TPramix_CmdKind::ckNone);
        Log(FThread.LogID(), ReaderName + " TransmitReport Is7020 new: CmdResponse=" +
                                 CmdKindToStr(target.CmdResponse()));
    } else if (frame.Type == 'x' && target.CmdResponse() == TPramix_CmdKind::ckReadNVS) {
        target.SetCmdResponse(TPramix_CmdKind::ckNone);
        Log(FThread.LogID(), ReaderName + " TransmitReport IsNVS -> CmdResponse=" +
                                 CmdKindToStr(target.CmdResponse()));
    }
}

// Handles what is not tools text. Debug reports, the buffer-cleared status and the hard feature
// are used up here; the rest goes unchanged into the target's receive buffer.
void TPramix_UsbESPReader::DeliverReport(const tReport& frame, const std::string& bytes,
                                         std::uint8_t user, TPramix_UsbUser& target) {
    if (frame.Type == '~') {
        if (target.LowLevelLog())
            Log(target.LogID(), "Debug" + DumpReportWithValues(frame, target.FlagVersion()));
        Log(target.LogID() + 2, DumpReportHeader(frame, target.FlagVersion()));
        return;
    }
    if (IsStatus(frame, StatusBufferCleared)) {
        target.ReceiveBuffer().Clear();
        Log(target.LogID(), ReaderName + " TransmitReport BufferCleared ###");
        // Set after the clear, and the status report itself is not written, so the buffer starts
        // empty.
        target.ReceiveBuffer().SetReceivedDataIgnored();
        return;
    }
    // Reached only while the hard feature is requested, as HandleFrame otherwise sends this item
    // to the tools buffer.
    if (frame.Type == 'x' && ReportNVSKind(frame) == 'i' &&
        ReportNVSNumber(frame) == HardFeatureItemNumber) {
        if (!target.LowLevelLog())
            Log(FThread.LogID(),
                ReaderName + " Received(" + std::to_string(bytes.size()) + "): " + StrToHex(bytes));
        HardFeatureReceived(LittleEndian32(ReportText(frame)));
        return;
    }
    WriteReceive(target, bytes);
    if (frame.Type == 'x' && ReportNVSKind(frame) == 'b') {
        Log(FThread.LogID(), ReaderName + " blob an alle FDevices weitergeben");
        for (std::uint8_t n = 1; n <= TPramix_UsbThread::UserCount; ++n) {
            TPramix_UsbUser* other = FThread.User(n);
            // The target already has the blob from the write above, so it is left out here.
            if (other == nullptr || other == &target)
                continue;
            Log(other->LogID(),
                ReaderName + " blob von user " + std::to_string(user) +
                    " übernehmen: " + DumpReportHeader(frame, other->FlagVersion()));
            WriteReceive(*other, bytes);
        }
    }
    if (IsMeasurementReport(frame))
        MeasurementSettings(frame, target);
}

void TPramix_UsbESPReader::DeliverTools(const tReport& frame, TPramix_UsbUser& target) {
    const std::string text = ReportText(frame);
    if (target.LowLevelLog())
        Log(target.LogID(), ReaderName + " ToolsData Received(" +
                                std::to_string(ReportValuesLength(frame)) + "->" +
                                std::to_string(text.size()) + "): " + ReportTextLogHex(frame));
    // With older firmware the answer to a hard feature request comes as a 'q' report, which must
    // not appear as tools text. Without a request the same report is ordinary text.
    if (frame.Type == 'q' && target.FirmwareVersionNumber() <= LastFirmwareWithOldHardFeature &&
        FThread.HardFeatureRequested()) {
        HardFeatureReceived(LittleEndian32(text));
        return;
    }
    target.ToolsBuffer().WriteAnsiString(text);
}

// The value applies to the device, so all users in the table get it. Clearing the request
// afterwards sends later 'q' and 'x' answers back to the tools buffer.
void TPramix_UsbESPReader::HardFeatureReceived(std::uint32_t feature) {
    Log(FThread.LogID(), ReaderName + " HardFeature Received 0x" + IntToHex(feature, 8));
    for (std::uint8_t n = 1; n <= TPramix_UsbThread::UserCount; ++n)
        if (TPramix_UsbUser* user = FThread.User(n))
            user->SetHardFeature32(feature);
    FThread.ClearHardFeatureRequested();
}

// Stores the new header word of a measurement and checks whether it confirms the command the
// target is waiting for. The old word must be read before it is replaced, since a change between
// the two is one of the proofs.
void TPramix_UsbESPReader::MeasurementSettings(const tReport& frame, TPramix_UsbUser& target) {
    const std::uint16_t old = target.PLVReportHeader();
    const std::uint16_t now = LegacyReportHeader(frame, target.FlagVersion());
    target.SetPLVReportHeader(now);
    const TPramix_CmdKind awaited = target.CmdResponse();
    if (awaited == TPramix_CmdKind::ckNone)
        return;
    const std::string last = target.LastCommand();
    // -1 marks a missing command, which then can match neither a setting nor a scrambler pair.
    const int c = last.empty() ? -1 : static_cast<std::uint8_t>(last[0]);
    // Picks four bits of the word: for 0x2300, shift 12 gives 2 and shift 8 gives 3.
    const auto field = [](std::uint16_t word, int shift) { return (word >> shift) & 0xF; };
    // Ties the command byte to bits 4 and 5 of the word: 0x50 expects 0x00, 0x5E expects 0x10 and
    // 0x5F expects 0x20.
    const auto scramblerPair = [c](std::uint16_t word) {
        const int bits = word & 0x30;
        return (c == 0x50 && bits == 0x00) || (c == 0x5E && bits == 0x10) ||
               (c == 0x5F && bits == 0x20);
    };
    const std::string words = "old=" + Header4(old) + ", new=" + Header4(now);
    std::string confirmed;
    switch (awaited) {
    case TPramix_CmdKind::ckInterval:
    case TPramix_CmdKind::ckMode: {
        const int shift = awaited == TPramix_CmdKind::ckInterval ? 8 : 12;
        const std::string name = awaited == TPramix_CmdKind::ckInterval ? "interval" : "mode";
        // A changed field confirms the command whatever value was asked for. An unchanged one does
        // so only if it equals the low four bits of the command byte: command 0x53 and an interval
        // field of 3 count as "same interval". Otherwise the wait goes on.
        if (field(old, shift) != field(now, shift))
            confirmed = name + " changed: " + words;
        else if (c >= 0 && field(now, shift) == (c & 0xF))
            confirmed = "same " + name + ": " + words;
        break;
    }
    case TPramix_CmdKind::ckScrambler:
        // Without an earlier header there is nothing to compare, so only a match with the command
        // counts.
        if (old == TPramix_BaseDevice::NoReportHeader) {
            if (scramblerPair(now))
                confirmed = "scrambler ok: old=FFFF, new=" + Header4(now);
        } else if ((old & 0x30) != (now & 0x30)) {
            confirmed = "scrambler changed: " + words;
        } else if (scramblerPair(old)) {
            confirmed = "same scrambler: " + words;
        }
        break;
    case TPramix_CmdKind::ckChannel:
        // Any measurement report that arrives ends the wait for these two commands. The text
        // starts with "for", which the log line below uses to choose its separator.
        confirmed = "for channel cmd";
        break;
    case TPramix_CmdKind::ckPhaseReset:
        confirmed = "for phase reset";
        break;
    default:
        break;
    }
    if (!confirmed.empty()) {
        Log(FThread.LogID(), ReaderName + " PLVMeasurement" +
                                 (confirmed.starts_with("for") ? " " : ", ") + confirmed);
        target.SetCmdResponse(TPramix_CmdKind::ckNone);
    }
    Log(target.LogID(),
        ReaderName + " PLVMeasurement CmdResponse=" + CmdKindToStr(target.CmdResponse()));
}

// Queues a disconnect for each number that sent reports without having a user. As long as anyone
// is waiting for a number nothing happens, because a listed number may turn out to be theirs.
void TPramix_UsbESPReader::DisconnectOrphans() {
    if (FMissingDisconnects.empty() || !FThread.NewDevices().empty())
        return;
    const TLogID log = FThread.LogID();
    Log(log, ReaderName + ": MissingDisconnects.Count=" +
                 std::to_string(FMissingDisconnects.size()) + " -> disconnect orphaned users");
    for (auto entry = FMissingDisconnects.rbegin(); entry != FMissingDisconnects.rend(); ++entry) {
        // The entry text is also the command text, so a disconnect still in the queue is found by
        // it and not queued twice.
        if (FThread.HasQueuedCommand(*entry)) {
            Log(log, ReaderName + ": ignore disconnect=" + *entry);
        } else {
            Log(log, ReaderName + ": disconnect=" + *entry);
            FThread.AddCommand(*entry, nullptr);
        }
    }
    FMissingDisconnects.clear();
}

// Called when a read brought no bytes. With commands pending only the wait for a login is timed;
// otherwise the thread's own timeout count decides.
void TPramix_UsbESPReader::ReadESPNoReceive() {
    const std::string name = "TPramix_UsbThread.ReadESPNoReceive";
    TPramix_UsbUser& owner = *FThread.Owner();
    if (FThread.PendingCommands() > 0) {
        Log(FThread.LogID(), name + ": pending commands");
        if (owner.CmdResponse() != TPramix_CmdKind::ckLogin) {
            // 0 means that the clock is not running. Resetting it here gives the next login its
            // full 5000 ms.
            FLoginWaitStart = 0;
        } else if (FLoginWaitStart == 0) {
            Log(FThread.LogID(), name + ": start login ticks");
            FLoginWaitStart = GetTickCount64();
        } else if (TicksSince(FLoginWaitStart) > LoginWaitMs) {
            const std::string text = name + " wait login expired: terminate Thread";
            LogError(FThread.LogID(), "Pramix_UsbThread: " + text);
            if (FThread.GetUSBOpened()) {
                LogError(FThread.LogID(), name + " -> close USB");
                FThread.CloseUSB();
            }
            FThread.TerminateOnError(TPramix_UsbThread::ErrorTimeout, text);
        }
        return;
    }
    FThread.NothingReceived(name, name + " terminate on timeout: terminate Thread",
                            name + " timeout count (" +
                                std::to_string(FThread.TimeoutCountLimit()) +
                                ") expired: terminate Thread");
}

void TPramix_UsbESPReader::FormatErrorOccurred(const std::string& text) {
    FThread.SetStreamError(FormatError, text);
}

// True if either the thread or its owner is marked as reconnected. Leftovers in the stream are
// expected then and are logged without setting a format error.
bool TPramix_UsbESPReader::Reconnecting() const {
    return FThread.IsReconnected() || FThread.Owner()->Reconnected();
}

// For frames that are ignored on purpose: the expected address moves past them as if they had been
// delivered.
void TPramix_UsbESPReader::SkipFrame(const tReport& frame) {
    DropFrame(frame);
    FThread.Owner()->SetStreamAddress(NextBufferPtr(frame));
}

void TPramix_UsbESPReader::DropFrame(const tReport& frame) {
    // Bytes after the frame, read to find where it ends, stay.
    FPending.erase(0, std::min(FPending.size(), ReportLength(frame)));
}

// If the report does not fit, the unread contents are given up in favour of the new report, and
// the overflow is marked at the target.
void TPramix_UsbESPReader::WriteReceive(TPramix_UsbUser& target, const std::string& bytes) {
    TCircularBuffer& buffer = target.ReceiveBuffer();
    if (buffer.WriteAnsiString(bytes))
        return;
    target.SetBufferOverflow();
    buffer.Clear();
    buffer.WriteAnsiString(bytes);
}
