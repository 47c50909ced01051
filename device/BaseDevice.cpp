/*
 * Holds the state and the reading side that the transports of a device share. Received bytes wait
 * in a receive buffer and tools answers in a second buffer; reads of the receive buffer first take
 * what is there, and with waiting enabled they wait once on the receive event and try again.
 * Setters compare with the old value and mostly log changes alone, so repeated reports do not
 * flood the log. Texts and values that belong together are guarded by FFieldLock, the stream that
 * saves raw data by FSaveLock. Reading of flash and stored data is handed to two helper objects
 * that get this device as their partner.
 */
#include "device/BaseDevice.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "base/IPv4Text.h"
#include "base/ThreadIdle.h"
#include "base/TickCount.h"
#include "device/CommandLogText.h"

#include <algorithm>
#include <system_error>

namespace {

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

// A timestamp report of the ColdFire stream; the device's 100 ms counter follows.
const std::string TimestampReportStart("\x08\x70\x16", 3);
// The explicit length is needed: the literal begins with a zero byte, and without the length the
// string would be empty and match no counter.
const std::string ColdStartCounter("\x00\x00\x00\x01", 4);

// The list of the users of a device: one big-endian entry per user slot; an
// entry that is none of these codes is the IPv4 address of a network user.
constexpr std::size_t UserSlotCount = 4;
// With four slots a valid block is exactly 16 bytes; SetUserConnected rejects other sizes.
constexpr std::size_t UserEntrySize = 4;
constexpr std::uint32_t FreeSlot = 0;
constexpr std::uint32_t USBUser = 2;
constexpr std::uint32_t CANUser = 3;
constexpr std::uint32_t SerialUser = 4;

// Pieces in which the tools buffer is read empty.
constexpr std::uint32_t ToolsReadPiece = 255;

} // namespace

// With a null receiveEvent the device creates and owns an event; a passed one is borrowed and must
// outlive the device. Members are initialized in declaration order, so the owned event has to be
// declared before FReceiveEvent, and that before FReceiveBuffer, because each takes the one before
// it.
TPramix_BaseDevice::TPramix_BaseDevice(TLogID logID, std::uint32_t deviceNumber,
                                       TPramix_Event* receiveEvent, bool resetEventWhenEmpty)
    : FLogID(logID), FDeviceNumber(deviceNumber), FStoredDataRead(logID, *this),
      FResetEventWhenEmpty(resetEventWhenEmpty),
      FOwnedReceiveEvent(receiveEvent == nullptr ? std::make_unique<TPramix_Event>(
                                                       nullptr, false, false, "BaseReceiveEvent")
                                                 : nullptr),
      FReceiveEvent(receiveEvent != nullptr ? receiveEvent : FOwnedReceiveEvent.get()),
      FReceiveBuffer(logID, FReceiveEvent, true), FToolsBuffer(logID, nullptr, true),
      FFlashRead(logID, *this, FToolsBuffer) {
    FReceiveBuffer.SetResetEventWhenEmpty(FResetEventWhenEmpty);
    FToolsBuffer.SetResetEventWhenEmpty(FResetEventWhenEmpty);
}

TPramix_BaseDevice::~TPramix_BaseDevice() {
    StopSaveBinaryData();
}

std::string TPramix_BaseDevice::ToString() const {
    return "TPramix_BaseDevice[" + std::to_string(FDeviceNumber) + "]";
}

std::uint32_t TPramix_BaseDevice::ReceivedCount() const {
    return FReceiveBuffer.Count();
}

std::uint32_t TPramix_BaseDevice::ReceivedMaxCount() const {
    return FReceiveBuffer.MaxCount();
}

void TPramix_BaseDevice::SetDeviceStartState(TPramix_StartState state) {
    // The exchange returns the old state in the same step, so of several threads setting the same
    // new state one writes the log line.
    if (FDeviceStartState.exchange(state) != state)
        Log(FLogID, "TPramix_BaseDevice.SetDeviceStartState: " + StartStateToStr(state));
}

void TPramix_BaseDevice::SetRecoverValue(std::uint32_t value) {
    FRecoverValue = value;
}

void TPramix_BaseDevice::SetReferenceClockError(bool value) {
    FReferenceClockError = value;
}

std::int32_t TPramix_BaseDevice::GetSerialNumberValue() {
    return FSerialNumberValue;
}

void TPramix_BaseDevice::SetLowLevelLog(bool value) {
    if (FLowLevelLog.exchange(value) != value)
        Log(FLogID, "TPramix_BaseDevice.SetLowLevelLog " + BoolText(value));
}

std::int32_t TPramix_BaseDevice::GetPendingCmdsCount() {
    return 0;
}

// Ignored while the port is open, so the choice between waiting and returning at once has to be
// made before OpenPort.
void TPramix_BaseDevice::SetWaitForData(bool value) {
    if (!FPortOpen)
        FWaitForData = value;
}

void TPramix_BaseDevice::SetReadTimeoutMs(std::uint32_t ms) {
    FReadTimeoutMs = ms;
    Log(FLogID, "TPramix_BaseDevice.SetReadTimeoutMs: " + std::to_string(ms));
}

// Tells how long the next command must still be held back. With a delay of 50 ms set at tick 1000,
// a call at 1030 returns 20. At 1050 the delay has run out: a ColdFire device gets ReportMissing,
// other peers None. Expiry does not reset the stored delay, so a ColdFire device keeps getting
// ReportMissing until SetDelayNextCmdMs clears or restarts it.
std::int32_t TPramix_BaseDevice::GetDelayNextCmdMs() {
    std::int32_t delay;
    std::uint64_t start;
    {
        // Delay and start tick are copied under one lock, otherwise a new delay could be measured
        // from the start of the previous one.
        std::lock_guard guard(FFieldLock);
        delay = FDelayNextCmdMs;
        start = FDelayStart;
    }
    if (delay == 0)
        return TPramix_CommandDelay::None;
    const std::uint64_t elapsed = MsSince(start);
    if (elapsed < static_cast<std::uint64_t>(delay)) {
        // The subtraction cannot wrap, since elapsed is smaller than delay here.
        const auto remaining =
            static_cast<std::int32_t>(static_cast<std::uint64_t>(delay) - elapsed);
        Log(FLogID, "TPramix_BaseDevice.GetDelayNextCmdMs=" + std::to_string(remaining) +
                        " Device=" + ToString());
        return remaining;
    }
    // A ColdFire delay lasts until the awaited report ends it.
    if (FPeerType == TPramix_PeerType::ptColdfire) {
        Log(FLogID, "TPramix_BaseDevice.GetDelayNextCmdMs report missing " +
                        std::to_string(TPramix_CommandDelay::ReportMissing) +
                        " Device=" + ToString());
        return TPramix_CommandDelay::ReportMissing;
    }
    return TPramix_CommandDelay::None;
}

// A positive value starts a delay from now and replaces a running one; zero or a negative value
// ends it. The start tick is left alone when ending, because it has no meaning while the delay is
// 0.
void TPramix_BaseDevice::SetDelayNextCmdMs(std::int32_t ms) {
    const std::string device = ToString();
    Log(FLogID, "TPramix_BaseDevice.SetDelayNextCmdMs " + std::to_string(ms) + " Device=" + device);
    if (ms == 0)
        Log(FLogID, "TPramix_BaseDevice.SetDelayNextCmdms delay finished Device=" + device);
    const std::uint64_t now = TickNow();
    std::lock_guard guard(FFieldLock);
    if (ms > 0) {
        FDelayNextCmdMs = ms;
        FDelayStart = now;
    } else {
        FDelayNextCmdMs = 0;
    }
}

void TPramix_BaseDevice::RestartReading() {}

void TPramix_BaseDevice::ClearError() {
    FErrorCode = Pramix_No_Err;
    FSystemError = 0;
    std::lock_guard guard(FFieldLock);
    FErrorMessage.clear();
}

// Runs read at most twice, with at most one wait between. The callback must return false when it
// got nothing and must be fit to run again. A false result can mean an error, waiting disabled, a
// timeout, or a signal that brought no data for this read.
template <typename TRead> bool TPramix_BaseDevice::ReadWithWait(TRead&& read) {
    if (read())
        return true;
    // The state and error check comes after the first attempt, so bytes already buffered are still
    // delivered when the connection has failed.
    CheckReceiveState();
    if (FErrorCode != Pramix_No_Err || !FWaitForData || !WaitReceiveEvent())
        return false;
    return read();
}

// An empty result means that no data came; the error code tells whether a failure was the reason.
std::string TPramix_BaseDevice::DeviceRead(std::uint32_t n) {
    std::string data;
    ReadWithWait([&] {
        data = FReceiveBuffer.ReadAnsiString(n);
        return !data.empty();
    });
    return data;
}

std::string TPramix_BaseDevice::DeviceReadShort(std::uint8_t n) {
    return DeviceRead(n);
}

// Unlike DeviceRead this does not wait: it returns what the tools buffer gives at once.
std::string TPramix_BaseDevice::ToolsRead(std::uint32_t n) {
    return FToolsBuffer.ReadAnsiString(n);
}

bool TPramix_BaseDevice::Skip(std::uint16_t n) {
    return FReceiveBuffer.Skip(n);
}

std::string TPramix_BaseDevice::PeekData(std::uint32_t n) {
    std::string data;
    ReadWithWait([&] {
        data = FReceiveBuffer.PeekAnsiString(n);
        return !data.empty();
    });
    return data;
}

bool TPramix_BaseDevice::PeekByte(std::uint8_t& byte) {
    return ReadWithWait([&] { return FReceiveBuffer.PeekChar(byte); });
}

std::string TPramix_BaseDevice::PeekDataCopy(std::uint32_t n) {
    return PeekData(n);
}

void TPramix_BaseDevice::GetCounts(std::uint32_t& count, std::uint32_t& maxCount) const {
    FReceiveBuffer.GetCounts(count, maxCount);
}

bool TPramix_BaseDevice::IsSameDevice(const TPramix_BaseDevice* other) const {
    return other == this;
}

void TPramix_BaseDevice::SetCmdResponse(TPramix_CmdKind kind) {
    if (FCmdResponse.exchange(kind) != kind)
        Log(FLogID, "TPramix_BaseDevice.SetCmdResponse " + CmdKindToStr(kind));
}

void TPramix_BaseDevice::SetPLVReportHeader(std::uint16_t header) {
    const std::uint16_t old = FPLVReportHeader.exchange(header);
    if (old != header)
        Log(FLogID, "TPramix_BaseDevice.SetPLVReportHeader: old=" + IntToHex(old, 4) +
                        " new=" + IntToHex(header, 4));
}

// The command is compared and stored under the lock; the log line uses the parameter, so it needs
// no lock.
void TPramix_BaseDevice::SetLastCommand(const std::string& command) {
    {
        std::lock_guard guard(FFieldLock);
        if (FLastCommand == command)
            return;
        FLastCommand = command;
    }
    Log(FLogID, "TPramix_BaseDevice.SetLastCommand " + CommandLogHex(command));
}

void TPramix_BaseDevice::SetFirmwareVersionNumber(std::int32_t number) {
    const std::int32_t old = FFirmwareVersionNumber.exchange(number);
    if (old != number)
        Log(FLogID, "TPramix_BaseDevice.SetFirmwareVersionNumber old=" + std::to_string(old) +
                        ", new=" + std::to_string(number));
    // The peer type must be known before the version is set, since for other peers FFlagVersion
    // keeps its value. The flag is worked out even when the number did not change, so setting the
    // same number again after the peer type became known corrects it.
    if (FPeerType == TPramix_PeerType::ptESP)
        FFlagVersion = number > LastESPFirmwareWithoutFlagFormat;
}

void TPramix_BaseDevice::SetESPFirmwareVersion(std::int32_t major, std::int32_t minor) {
    std::int32_t oldMajor;
    std::int32_t oldMinor;
    {
        std::lock_guard guard(FFieldLock);
        oldMajor = FESPFirmwareMajor;
        oldMinor = FESPFirmwareMinor;
        if (oldMajor == major && oldMinor == minor)
            return;
        FESPFirmwareMajor = major;
        FESPFirmwareMinor = minor;
    }
    Log(FLogID, "TPramix_BaseDevice.SetESPFirmwareVersion old=" + std::to_string(oldMajor) + "." +
                    std::to_string(oldMinor) + " new=" + std::to_string(major) + "." +
                    std::to_string(minor));
}

void TPramix_BaseDevice::SetHardFeature(std::uint16_t feature) {
    const std::uint16_t old = FHardFeature.exchange(feature);
    if (old != feature)
        Log(FLogID, "TPramix_BaseDevice.SetHardFeature old=" + IntToHex(old, 4) +
                        ", new=" + IntToHex(feature, 4));
}

// Also replaces the 16-bit feature word by the low half: 0x00051234 gives 0x1234 there.
// SetHardFeature does not work the other way and leaves the 32-bit value as it is.
void TPramix_BaseDevice::SetHardFeature32(std::uint32_t feature) {
    const std::uint32_t old = FHardFeature32.exchange(feature);
    if (old != feature)
        Log(FLogID, "TPramix_BaseDevice.SetHardFeature32 old=" + IntToHex(old, 8) +
                        ", new=" + IntToHex(feature, 8));
    const auto low = static_cast<std::uint16_t>(feature & 0xFFFF);
    const std::uint16_t oldLow = FHardFeature.exchange(low);
    if (oldLow != low)
        Log(FLogID, "TPramix_BaseDevice.SetHardFeature32 -> HardFeature old=" +
                        IntToHex(oldLow, 4) + ", new=" + IntToHex(low, 4));
}

void TPramix_BaseDevice::SetSerialNumberValue(std::int32_t value) {
    const std::int32_t old = FSerialNumberValue.exchange(value);
    if (old != value)
        Log(FLogID, "TPramix_BaseDevice.SetSerialNumberValue old=" +
                        IntToHex(static_cast<std::uint32_t>(old), 8) +
                        ", new=" + IntToHex(static_cast<std::uint32_t>(value), 8));
    // The flash reader is told on each call, even when the number is unchanged.
    FFlashRead.SetSerialNumberKnown();
}

void TPramix_BaseDevice::SetCFUserID(std::uint8_t id) {
    const std::uint8_t old = FCFUserID.exchange(id);
    Log(FLogID, "TPramix_BaseDevice.SetCFUserID old=" + std::to_string(old) +
                    ", new=" + std::to_string(id));
}

// The context changes while the port is closed: close, switch, forget pending blocks, then open
// again if it was open. A call with the present value returns early and leaves the connection
// untouched.
void TPramix_BaseDevice::SetContextTool(bool value) {
    const bool old = FContextTool;
    if (old == value)
        return;
    Log(FLogID,
        "TPramix_BaseDevice.ContextTool: old=" + BoolText(old) + ", new=" + BoolText(value));
    // Has to be read before ClosePort, after which the earlier state would be lost.
    const bool wasOpen = FPortOpen;
    // Set before ClosePort so that the flag is already in place while the remote connection
    // closes.
    if (FInterfaceKind == TPramix_InterfaceKind::Pramix_Remote)
        FReopenAfterClose = true;
    ClosePort();
    FContextTool = value;
    ClearPendingBlockCount();
    if (wasOpen) {
        std::string message;
        OpenPort(message);
    }
}

// The first complete timestamp decides between cold and warm start; later ones are ignored once
// the state is known. The bytes 08 70 16 00 00 00 01 mean a cold start, the same start with
// counter 00 00 00 2A a warm one.
void TPramix_BaseDevice::CheckTimeStampBytes(const std::string& bytes) {
    if (FDeviceStartState != TPramix_StartState::ssUnknown)
        return;
    const std::size_t at = bytes.find(TimestampReportStart);
    // A match lies wholly inside bytes, so the subtraction cannot wrap. With fewer than four
    // counter bytes behind it the state stays unknown and a later call can decide.
    if (at == std::string::npos || bytes.size() - at - TimestampReportStart.size() < 4)
        return;
    const std::string counter = bytes.substr(at + TimestampReportStart.size(), 4);
    Log(FLogID, "TPramix_BaseDevice.CheckTimeStampBytes Timestamp found " + StrToHex(counter));
    SetDeviceStartState(counter == ColdStartCounter ? TPramix_StartState::ssColdStart
                                                    : TPramix_StartState::ssWarmStart);
}

// Turns the 16-byte user block into one display text, in slot order. An entry 00 00 00 02 becomes
// "USB", 00 00 00 00 becomes "---", and a word that matches no code is printed as an IPv4 address.
void TPramix_BaseDevice::SetUserConnected(const std::string& block) {
    if (block.size() != UserSlotCount * UserEntrySize) {
        LogError(FLogID, "TPramix_BaseDevice.SetUserConnected invalid string " + StrToHex(block));
        std::lock_guard guard(FFieldLock);
        // A block of the wrong size clears the text, so UserConnected does not go on showing
        // outdated users.
        FUserConnected.clear();
        return;
    }
    std::string text = "Connected: ";
    for (std::size_t offset = 0; offset < block.size(); offset += UserEntrySize) {
        switch (BigEndianWord(block, offset)) {
        case FreeSlot:
            text += "---     ";
            break;
        case USBUser:
            text += "USB     ";
            break;
        case CANUser:
            text += "CAN     ";
            break;
        case SerialUser:
            text += "Serial     ";
            break;
        default:
            text += IPBytesToText(block.substr(offset, UserEntrySize)) + "     ";
            break;
        }
    }
    {
        std::lock_guard guard(FFieldLock);
        FUserConnected = text;
    }
    Log(FLogID, "TPramix_BaseDevice.SetUserConnected " + text);
}

// Waits up to the read timeout and returns true only when the event was signaled. Timeout and
// abandonment return false without setting an error; a failed wait records a system error.
bool TPramix_BaseDevice::WaitReceiveEvent() {
    // A thread with idle work (the window's) waits in short steps with it.
    const std::uint32_t timeoutMs = FReadTimeoutMs;
    const std::uint32_t stepMs =
        ThreadHasIdle() ? std::min(timeoutMs, ThreadIdleStepMs) : timeoutMs;
    TWaitResult waited = FReceiveEvent->WaitFor(stepMs);
    // ms is the waiting time already used up. With a timeout of 120 and a step of 50 the waits are
    // 50, 50 and 20, with idle work between them. Without idle work the first wait covers the
    // whole timeout and the loop is skipped. Time spent in the idle work is not counted, so the
    // call can last longer than the timeout.
    for (std::uint32_t ms = stepMs; waited == TWaitResult::wrTimeout && ms < timeoutMs;
         ms += stepMs) {
        RunThreadIdle();
        waited = FReceiveEvent->WaitFor(std::min(stepMs, timeoutMs - ms));
    }
    switch (waited) {
    case TWaitResult::wrSignaled:
        return true;
    case TWaitResult::wrTimeout:
        return false;
    case TWaitResult::wrAbandoned:
        Log(FLogID, "TPramix_BaseDevice.WaitReceiveEvent: Event Abandoned");
        return false;
    case TWaitResult::wrError:
        break;
    }
    SetSystemError(static_cast<std::uint32_t>(FReceiveEvent->LastError()),
                   "WaitReceiveEvent: WaitEvent failed");
    LogError(FLogID, "###################   " + ErrorMessage() + "  #####################");
    return false;
}

void TPramix_BaseDevice::WaitSleep(std::uint32_t ms) {
    IdleSleep(ms);
    Log(FLogID, "TPramix_BaseDevice.WaitSleep(" + std::to_string(ms) + ") finished");
}

// The message is stored before the code, so that a caller that sees the code and then asks for
// ErrorMessage finds the matching text.
void TPramix_BaseDevice::SetError(Pramix_Result code, const std::string& message) {
    {
        std::lock_guard guard(FFieldLock);
        FErrorMessage = message;
    }
    FErrorCode = code;
}

// Builds texts such as "WaitReceiveEvent: WaitEvent failed: (9)=Bad file descriptor" and always
// uses the code Pramix_System_Err; the system's own number is kept in FSystemError.
void TPramix_BaseDevice::SetSystemError(std::uint32_t number, const std::string& message,
                                        const std::string& text) {
    FSystemError = number;
    SetError(Pramix_System_Err, message + ": (" + std::to_string(number) + ")=" + text);
}

void TPramix_BaseDevice::SetSystemError(std::uint32_t number, const std::string& message) {
    SetSystemError(number, message, std::system_category().message(static_cast<int>(number)));
}

std::string TPramix_BaseDevice::ErrorMessage() const {
    std::lock_guard guard(FFieldLock);
    return FErrorMessage;
}

// True for an open port even when nothing has arrived, and after closing until the buffered bytes
// have been read.
bool TPramix_BaseDevice::HasData() const {
    return FPortOpen || FReceiveBuffer.Count() > 0;
}

bool TPramix_BaseDevice::TakeBufferCleared() {
    return FReceiveBuffer.TakeBufferCleared();
}

// Empties the tools buffer in pieces: 600 bytes are read as 255, 255 and 90. The count is taken
// anew in each round, so bytes that arrive meanwhile are included.
std::string TPramix_BaseDevice::ReadAllTools() {
    std::string all;
    for (;;) {
        const std::uint32_t count = FToolsBuffer.Count();
        if (count == 0)
            break;
        const std::string piece = ToolsRead(std::min(count, ToolsReadPiece));
        // Ends the loop if the buffer was emptied between Count and the read; otherwise it could
        // spin without progress.
        if (piece.empty())
            break;
        all += piece;
    }
    return all;
}

// Takes ownership and destroys the previous stream under the lock, so AppendToSaveStream cannot be
// writing to it at that moment. A null stream ends the saving.
void TPramix_BaseDevice::SetSaveStream(std::unique_ptr<std::ostream> stream) {
    std::lock_guard guard(FSaveLock);
    FSaveStream = std::move(stream);
}

void TPramix_BaseDevice::AppendToSaveStream(const std::string& bytes) {
    std::lock_guard guard(FSaveLock);
    if (FSaveStream)
        FSaveStream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns true if a stream was open and is now closed, false if nothing was being saved, so
// repeated calls do no harm.
bool TPramix_BaseDevice::StopSaveBinaryData() {
    std::lock_guard guard(FSaveLock);
    if (!FSaveStream)
        return false;
    Log(FLogID, "TPramix_BaseDevice.StopSaveBinaryData");
    FSaveStream.reset();
    return true;
}

std::optional<TPramix_DeviceInfo> TPramix_BaseDevice::MakeDeviceInfo() const {
    // The value -1 stands for a serial number not yet known; without one there is no device info.
    if (FSerialNumberValue == -1)
        return std::nullopt;
    TPramix_DeviceInfo info;
    info.SerialNumber = FSerialNumberValue;
    info.PeerType = FPeerType;
    info.HardFeature32 = FHardFeature32;
    return info;
}

bool TPramix_BaseDevice::IsUSB() const {
    return FInterfaceKind == TPramix_InterfaceKind::Pramix_HID ||
           FInterfaceKind == TPramix_InterfaceKind::Pramix_CDC;
}

std::string TPramix_BaseDevice::LastCommand() const {
    std::lock_guard guard(FFieldLock);
    return FLastCommand;
}

std::int32_t TPramix_BaseDevice::ESPFirmwareMajor() const {
    std::lock_guard guard(FFieldLock);
    return FESPFirmwareMajor;
}

std::int32_t TPramix_BaseDevice::ESPFirmwareMinor() const {
    std::lock_guard guard(FFieldLock);
    return FESPFirmwareMinor;
}

std::string TPramix_BaseDevice::UserConnected() const {
    std::lock_guard guard(FFieldLock);
    return FUserConnected;
}

std::string TPramix_BaseDevice::FFPGAVersion() const {
    std::lock_guard guard(FFieldLock);
    return FFPGAVersionText;
}

std::uint64_t TPramix_BaseDevice::TickNow() const {
    return GetTickCount64();
}

std::uint64_t TPramix_BaseDevice::MsSince(std::uint64_t start) const {
    return TicksBetween(start, TickNow());
}

// Each call advances the flash read by one step, using the interface, peer type and firmware
// version known at that moment.
void TPramix_BaseDevice::ReadFlash() {
    FFlashRead.Step(FInterfaceKind, FPeerType, FFirmwareVersionNumber);
}

// Stores the number without a log line and without calling SetSerialNumberKnown, unlike
// SetSerialNumberValue. The cast keeps the bits, so 0xFFFFFFFF becomes -1, which MakeDeviceInfo
// takes as unknown.
void TPramix_BaseDevice::FlashSerialNumberRead(std::uint32_t serial) {
    FSerialNumberValue = static_cast<std::int32_t>(serial);
}

bool TPramix_BaseDevice::ReadFHRData(TPramix_CommandSender* reportDevice) {
    return FStoredDataRead.Request(reportDevice, FPeerType);
}

// Passes the report to the stored data reader and returns the text it makes of it. When the reader
// wants more, the next request goes out before the return, to the same sender as before.
std::string TPramix_BaseDevice::Check7902Report(const std::string& data) {
    TPramix_StoredDataRead::TAnswer answer = FStoredDataRead.Check7902Report(data, FHardFeature);
    // Through the transport's ReadFHRData, which may decide who reads.
    if (answer.RequestNext)
        ReadFHRData(FStoredDataRead.Sender());
    // The move is needed to avoid a copy, because a member of a local object is not moved
    // implicitly on return.
    return std::move(answer.Text);
}
