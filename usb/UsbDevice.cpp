// Opening, closing and writing of the USB device object.
#include "usb/UsbDevice.h"

#include "base/HexText.h"

#include <sstream>
#include <thread>

namespace {

// First byte of a login command. It goes out alone when no user is requested; otherwise a second
// byte follows with the user number less one.
constexpr std::uint8_t LoginByte = 0xBE;
constexpr std::uint32_t OpenErrorNumber = 6;
// The braces select the initializer-list constructor, so the string holds exactly these two
// characters; parentheses would be read as a count and a fill character.
const std::string ToolsModeCommand{static_cast<char>(0x85), 0x10};

bool IsVersionCommand(std::uint8_t first) {
    return first == 0x01 || first == 0x80 || first == 0x81;
}

} // namespace

// The base class is built from the identity first, so PeerType() can already be asked when the
// skip flag is set. CDCWrite clears the flag once it has skipped one command.
TPramix_UsbDevice::TPramix_UsbDevice(TLogID logID, TPramix_UsbIdentity identity,
                                     TPramix_UsbThreadList& threads)
    : TPramix_UsbUser(logID, std::move(identity)), FThreads(threads),
      FIgnoreFirstVersionCmd(PeerType() == TPramix_PeerType::ptESP) {}

// Virtual calls made here resolve to this class's own versions, so ClosePort still runs the full
// close. A thread that is still held afterwards is left explicitly, so that it does not keep a
// pointer to a destroyed object.
TPramix_UsbDevice::~TPramix_UsbDevice() {
    ClosePort();
    if (FThread != nullptr)
        LeaveThread();
}

// Several device objects can share one thread, but it has a single owner; false also when no
// thread is held.
bool TPramix_UsbDevice::OwnsThread() const {
    return FThread != nullptr && FThread->Owner() == this;
}

// For a bulk device, holding the thread is not enough: once it is out of the list it counts as
// closed, although the shared pointer keeps the object alive. The null test must come first
// because the later tests dereference FThread.
bool TPramix_UsbDevice::IsPortClosed() {
    if (IsHID())
        return FHIDChannel == nullptr;
    return FThread == nullptr || !FThreads.Contains(FThread.get()) || !FThread->GetUSBOpened();
}

// User numbers count from 1 here and from 0 on the wire: requested user 3 gives BE 02. A ColdFire
// device in tools context gets the tools mode command instead of a login.
std::string TPramix_UsbDevice::LoginCommand() const {
    if (PeerType() == TPramix_PeerType::ptColdfire && ContextTool())
        return ToolsModeCommand;
    if (RequestedUser() == NoUser)
        return std::string(1, static_cast<char>(LoginByte));
    return std::string{static_cast<char>(LoginByte), static_cast<char>(RequestedUser() - 1)};
}

// The confirmed number is used when it lies in 1..UserCount, so user 1 gives BE 00. Any other
// value falls back to LoginCommand, which relies on the requested user.
std::string TPramix_UsbDevice::UserLoginCommand() const {
    if (CFUserID() >= 1 && CFUserID() <= TPramix_UsbThread::UserCount)
        return {static_cast<char>(LoginByte), static_cast<char>(CFUserID() - 1)};
    return LoginCommand();
}

bool TPramix_UsbDevice::OpenPort(std::string& message) {
    // Closing first makes a repeated open start without the old thread or port state; it returns
    // at once when there is nothing to close.
    ClosePort();
    Log(LogID(),
        "TPramix_UsbDevice.OpenPort " + ToString() + (WaitForData() ? " (BlockingIO)" : ""));
    message.clear();
    SetCFUserID(NoUser);
    // The qualified call bypasses this class's override of SetCFBufferAmount, so just the base
    // class's part runs during this reset.
    TPramix_UsbUser::SetCFBufferAmount(0);
    SetPLVReportHeader(NoReportHeader);
    SetCmdResponse(TPramix_CmdKind::ckNone);
    if (IsHID())
        return HIDOpenPort(message);
    SetPortOpen(CDCOpen(true));
    if (!PortOpen()) {
        // Only the text is replaced for this system error; the error code set by the failed open
        // is kept.
        if (SystemError() == OpenErrorNumber)
            SetError(ErrorCode(), "Error open Pramix device \"" + GetDeviceLabel() +
                                      "\": USB device is already in use");
        message = ErrorMessage();
        return false;
    }
    SetDirectSend(true);
    StopOrphanedUsers();
    // Outside tools context the thread may read the device's answer before
    // the write returns: the wait for it is set up first (a login command
    // itself never waits for a login).
    const bool awaitLogin = PeerType() == TPramix_PeerType::ptESP && !ContextTool();
    if (awaitLogin)
        SetCmdResponse(TPramix_CmdKind::ckLogin);
    if (!DeviceWrite(LoginCommand())) {
        // The thread stays joined after a failed login. The next ClosePort still leaves it,
        // because it tests FThread as well as the open flag, and sends no stop command since the
        // port is marked closed.
        SetPortOpen(false);
        message = "Can not write to device";
        return false;
    }
    // In tools mode the stream names the user only with a tools answer.
    if (PeerType() == TPramix_PeerType::ptColdfire && ContextTool())
        NoteDeviceUser(TPramix_UsbRegistration::UnknownUser);
    if (PeerType() == TPramix_PeerType::ptESP) {
        // In tools context the login has already been written; the switch to tools mode follows as
        // a second command after a pause of 100 ms.
        if (ContextTool()) {
            WaitSleep(100);
            Log(LogID(), "TPramix_UsbDevice.OpenPort ESP ContextTool");
            DeviceWrite(ToolsModeCommand);
        }
        // Reached in tools context only: the awaited answer is noted after both commands were
        // written, whereas the other case set it before the login.
        if (!awaitLogin)
            SetCmdResponse(TPramix_CmdKind::ckLogin);
        // Objects sharing the thread leave this request to its owner, and a feature value that is
        // already known is not requested again.
        if (OwnsThread()) {
            if (HardFeature32() == 0) {
                Log(LogID(), "TPramix_UsbDevice.OpenPort ESP -> read HardFeature");
                WaitSleep(100);
                FThread->RequestHardFeature();
            } else {
                Log(LogID(),
                    "TPramix_UsbDevice.OpenPort ESP HardFeature=0x" + IntToHex(HardFeature32(), 8));
            }
        }
    }
    Log(LogID(), "### Device opened " + ToString() + " ###");
    return true;
}

// The users that killed processes of this machine left on the device are
// stopped before this object logs in (the thread's disconnect: the switch to
// the user, then its stop).
void TPramix_UsbDevice::StopOrphanedUsers() {
    // An error is logged but does not end the step: whatever users were returned are still
    // stopped, and the open continues.
    std::string error;
    const std::vector<std::uint8_t> users = Registration().TakeOrphanedUsers(error);
    if (!error.empty())
        LogError(LogID(), "TPramix_UsbDevice.StopOrphanedUsers: " + error);
    for (const std::uint8_t user : users) {
        // A user in tools mode whose number the device never named: tools
        // mode has the device to itself, so the device still serves it.
        const std::string entry = TPramix_UsbThread::DisconnectEntry(
            user == TPramix_UsbRegistration::UnknownUser ? 0 : user);
        Log(LogID(), "TPramix_UsbDevice.OpenPort stop the user of an ended process: " + entry);
        // FThread is set here, because OpenPort calls this after CDCOpen succeeded. The entry is
        // queued with no device object, where CDCWrite passes itself as the sender.
        FThread->AddCommand(entry, nullptr);
        // In tools context the queue is sent from the calling thread, so each stop goes out before
        // the login is queued.
        if (ContextTool())
            FThread->SendNextCommand();
    }
}

bool TPramix_UsbDevice::HIDOpenPort(std::string& message) {
    SetPortOpen(HIDOpen());
    if (!PortOpen()) {
        message = ErrorMessage();
        return false;
    }
    // Stays empty for a bootloader device outside tools context, which then opens without any
    // command being written.
    std::string login;
    if (ContextTool()) {
        SetDirectSend(false);
        login = ToolsModeCommand;
    } else {
        SetDirectSend(true);
        // Must come before the login write: outside tools context DeviceWrite reaches an HID
        // device through the HID thread and returns false without one.
        HIDStartThread();
        if (!Identity().IsBootloaderDevice())
            login = std::string(1, '\x01');
    }
    if (!login.empty() && !DeviceWrite(login)) {
        SetPortOpen(false);
        message = "Can not write to device";
        return false;
    }
    Log(LogID(), "### Device opened " + ToString() + " ###");
    return true;
}

// Joins the connection thread and reports whether it is usable. True guarantees that FThread is
// set, which OpenPort and StopOrphanedUsers rely on; each false return sets or keeps an error for
// the caller to show.
bool TPramix_UsbDevice::CDCOpen(bool clearBuffer) {
    Log(LogID(), "TPramix_UsbDevice.CDCOpen clearBuffer=" + BoolText(clearBuffer) +
                     ", ContextTool=" + BoolText(ContextTool()));
    if (clearBuffer)
        ReceiveBuffer().Clear();
    // Tools mode needs the device to itself; other devices may run meanwhile.
    if (ContextTool() && FThreads.Serves(*this)) {
        SetError(Pramix_DLL_internalError, "No other USB connection allowed");
        return false;
    }
    std::shared_ptr<TPramix_UsbThread> thread =
        FThreads.GetThread(*this, !FSlave && StreamAddress() != 0, ContextTool());
    if (thread == nullptr) {
        LogError(LogID(), "TPramix_UsbDevice.CDCOpen Thread=nil -> TooManyUser");
        SetError(Pramix_TooManyUser, "Error open Pramix device \"" + GetDeviceLabel() +
                                         "\": USB device is already in use");
        return false;
    }
    FThread = std::move(thread);
    if (FThread->Terminated())
        LogError(LogID(), "TPramix_UsbDevice.CDCOpen Thread.Terminated");
    else if (ErrorCode() == Pramix_No_Err)
        return true;
    // A failed open leaves nothing behind: not this object among the
    // thread's users, nor an ended thread in the list.
    LeaveThread();
    return false;
}

// Only writes the timeouts to the log; no timeout is set here.
void TPramix_UsbDevice::PortOpened() {
    Log(LogID(), "TPramix_UsbDevice Read Timeouts: ReadTimeoutMultiplier=0, ReadTimeoutConstant=" +
                     std::to_string(ReadTimeoutMs()));
    Log(LogID(), "TPramix_UsbDevice Write Timeouts: WriteTimeoutMultiplier=20, "
                 "WriteTimeoutConstant=0");
}

std::int32_t TPramix_UsbDevice::GetSerialNumberValue() {
    const std::int32_t value = Identity().SerialNumberValue(LogID());
    SetSerialNumberValue(value);
    return value;
}

// Bulk devices queue through CDCWrite. An HID device uses its thread if there is one, else writes
// directly in tools context; with neither, the write fails.
bool TPramix_UsbDevice::DeviceWrite(const std::string& bytes) {
    if (!IsHID())
        return CDCWrite(bytes);
    if (FHIDThread != nullptr)
        return FHIDThread->WriteCommand(bytes);
    return ContextTool() && FHIDChannel != nullptr && HIDWrite(bytes);
}

// An empty buffer triggers at most one further read of the connection thread, so the result can
// still be empty and callers must expect that.
std::string TPramix_UsbDevice::DeviceRead(std::uint32_t n) {
    if (IsHID() && ContextTool())
        return HIDReadDirect(n);
    std::string data = TPramix_UsbUser::DeviceRead(n);
    if (data.empty() && CDCReadOnceMore())
        data = TPramix_UsbUser::DeviceRead(n);
    return data;
}

std::string TPramix_UsbDevice::ToolsRead(std::uint32_t n) {
    if (IsHID())
        return DeviceRead(n);
    if (FlashReadState() == 1 || FlashReadState() == 2) {
        Log(LogID(), "UsbDevice.ToolsRead -> ReadFlash");
        ReadFlash();
    }
    // Unlike DeviceRead, this lets the thread read before looking at the buffer, even if tools
    // data are already waiting there.
    if (ContextTool() && FThread != nullptr && FThreads.Contains(FThread.get()))
        FThread->Read();
    return TPramix_UsbUser::ToolsRead(n);
}

std::string TPramix_UsbDevice::PeekData(std::uint32_t n) {
    std::string data = TPramix_UsbUser::PeekData(n);
    if (data.empty() && CDCReadOnceMore())
        data = TPramix_UsbUser::PeekData(n);
    return data;
}

// The second peek runs only if the first found nothing and the thread's extra read succeeded.
bool TPramix_UsbDevice::PeekByte(std::uint8_t& byte) {
    return TPramix_UsbUser::PeekByte(byte) ||
           (CDCReadOnceMore() && TPramix_UsbUser::PeekByte(byte));
}

// Read() stands last because it has an effect: it must run only after the context and the thread
// have been checked. Outside tools context the result is false and nothing is read.
bool TPramix_UsbDevice::CDCReadOnceMore() {
    return !IsHID() && ContextTool() && FThread != nullptr && FThreads.Contains(FThread.get()) &&
           FThread->Read();
}

bool TPramix_UsbDevice::CDCWrite(const std::string& bytes) {
    if (FThread == nullptr || !FThreads.Contains(FThread.get()) || bytes.empty())
        return false;
    // The skipped command is reported as written, so the caller goes on normally. Clearing the
    // flag lets the next version command through.
    if (FIgnoreFirstVersionCmd && IsVersionCommand(static_cast<std::uint8_t>(bytes[0]))) {
        Log(LogID(),
            "TPramix_UsbDevice.CDCWrite(" + StrToHex(bytes) + "): ignore first version command");
        FIgnoreFirstVersionCmd = false;
        return true;
    }
    // The queue entry starts with its length: BE 02 is queued as 02 BE 02. The length has one
    // byte, so a command must not exceed 255 bytes.
    FThread->AddCommand(static_cast<char>(bytes.size()) + bytes, this);
    // With an ended thread the send is tried from this call, and the write counts as failed only
    // if this object then carries an error.
    if (FThread->Terminated()) {
        FThread->SendNextCommand();
        if (ErrorCode() != Pramix_No_Err) {
            LogError(LogID(),
                     "TPramix_UsbDevice.CDCWrite after Thread terminated: " + ErrorMessage());
            return false;
        }
    } else if (ContextTool()) {
        FThread->SendNextCommand();
        if (FThread->Terminated()) {
            // The thread's error is copied before CDCCheckThreadEnd, since FThread may be gone
            // after that call; CDCClose tests the pointer again for the same reason.
            SetSystemError(FThread->ErrorCode(), FThread->ErrorText());
            SetError(Pramix_System_Err, FThread->ErrorText());
            CDCCheckThreadEnd();
            return false;
        }
    }
    // Outside tools context true means that the command was queued, not that the device has
    // received it.
    return true;
}

std::int32_t TPramix_UsbDevice::GetPendingCmdsCount() {
    std::int32_t count = 0;
    if (FHIDThread != nullptr)
        count = static_cast<std::int32_t>(FHIDThread->PendingChunks());
    else if (FThread != nullptr && FThreads.Contains(FThread.get()))
        count = static_cast<std::int32_t>(FThread->PendingCommands());
    if (count != 0)
        Log(LogID(), "UsbDevice.GetPendingCmdsCount: " + std::to_string(count));
    return count;
}

// Objects sharing a thread use the owner's delay, so the connection has one value. The forwarding
// ends at the owner, for which OwnsThread is true and the base class answers.
std::int32_t TPramix_UsbDevice::GetDelayNextCmdMs() {
    if (FThread != nullptr && !OwnsThread() && FThreads.Contains(FThread.get()))
        return FThread->Owner()->GetDelayNextCmdMs();
    return TPramix_UsbUser::GetDelayNextCmdMs();
}

void TPramix_UsbDevice::SetDelayNextCmdMs(std::int32_t ms) {
    if (FThread != nullptr && !OwnsThread() && FThreads.Contains(FThread.get()))
        FThread->Owner()->SetDelayNextCmdMs(ms);
    else
        TPramix_UsbUser::SetDelayNextCmdMs(ms);
}

bool TPramix_UsbDevice::ClosePort() {
    // A thread is left also when the port did not open.
    if (!PortOpen() && !FRecoverNeeded && FThread == nullptr)
        return true;
    Log(LogID(), "### Close Device " + ToString() + " ###");
    // Marks the close as running for the whole sequence below and is cleared before the port is
    // flagged as closed.
    FClosing = true;
    if (IsHID()) {
        if (PortOpen() && !Identity().IsBootloaderDevice())
            SendStopCmd();
        // The thread is ended before the channel is closed, so it cannot go on using a closed
        // channel.
        HIDCloseThread();
        HIDClose();
    } else {
        // The stop command is sent only if the port really opened. The open flag is cleared
        // further down, because CDCClose tests it too; its result is not passed on, and ClosePort
        // returns true.
        CDCClose(PortOpen());
        std::string error;
        if (!Registration().Forget(error))
            LogError(LogID(), "TPramix_UsbDevice.ClosePort: " + error);
    }
    FClosing = false;
    SetPortOpen(false);
    SetLoginState(TPramix_LoginState::lsWaitBufferCleared);
    std::ostringstream self;
    self << static_cast<const void*>(this);
    Log(LogID(), "### Device Closed " + ToString() + ", Self=" + self.str() + " ###");
    return true;
}

bool TPramix_UsbDevice::CDCClose(bool sendStop) {
    if (!PortOpen() && !FRecoverNeeded && FThread == nullptr)
        return true;
    bool result = true;
    if (sendStop) {
        WaitSleep(10);
        result = SendStopCmd();
    }
    // Twice the read timeout in steps of 100 ms: 500 ms gives 10 retries, or 50 for an ESP device.
    // The loops run one pass more than this, so a timeout below 100 ms still gets one.
    int retries = static_cast<int>(ReadTimeoutMs() / 100) * 2;
    if (PeerType() == TPramix_PeerType::ptESP)
        retries *= 5;
    // A thread that is no longer listed has no end to wait for, so it is just left.
    if (FThread == nullptr || !FThreads.Contains(FThread.get())) {
        if (FThread != nullptr)
            LeaveThread();
        FRecoverNeeded = false;
        return result;
    }
    if (MultiUSB()) {
        // Waits until the stop command has gone out, since leaving the thread earlier could lose
        // it. In tools context nothing else sends the queue, so each pass pushes it on.
        for (int i = 0; sendStop && result && !StopSent() && i <= retries; ++i) {
            Log(LogID(), "TPramix_UsbDevice.CDCClose MultiUSB wait StopSent, retry(" +
                             std::to_string(retries) + ")");
            if (ContextTool())
                FThread->SendNext();
            WaitSleep(100);
        }
        Log(LogID(), "TPramix_UsbDevice.CDCClose MultiUSB end procedure");
        SetStopSent(false);
        // The result is the number of users left. Above zero, only this object's share of the
        // thread is dropped and the connection stays open; at zero the thread itself is ended
        // below.
        if (FThread->RemoveDevice(*this) > 0) {
            // The others go on using the connection (a former owner leaves the
            // thread to the new one).
            FThread = nullptr;
            FRecoverNeeded = false;
            return result;
        }
        Log(LogID(), "TPramix_UsbDevice.CDCClose MultiUSB last device -> wait CDC Thread End");
    } else {
        Log(LogID(), "CDCClose: Close Handle after Thread End");
    }
    if (ContextTool()) {
        Log(LogID(),
            "TPramix_UsbDevice.CDCClose ContextTool -> force thread.CloseUSB and terminate");
        FThread->CloseUSB();
        FThread->Terminate();
    }
    FRecoverNeeded = false;
    if (!MultiUSB())
        FThread->Close();
    WaitThreadEnd(retries);
    // CDCCheckThreadEnd did not release the thread within the wait, so it is terminated and freed
    // here regardless.
    if (FThread != nullptr) {
        LogError(LogID(), "TPramix_UsbDevice.CDCClose: thread <> nil -> terminate");
        FThread->Terminate();
        FreeThread();
    }
    return result;
}

// Returns silently when the passes run out; the caller learns the outcome from whether FThread is
// still set.
void TPramix_UsbDevice::WaitThreadEnd(int retries) {
    for (int i = 0; i <= retries; ++i) {
        if (CDCCheckThreadEnd())
            return;
        Log(LogID(), "Thread still running, retry(" + std::to_string(retries) + ") wait...");
        WaitSleep(100);
    }
}

void TPramix_UsbDevice::FreeThread() {
    // Taken out of the list before it is stopped, so that the list no longer offers an ending
    // thread. The shared pointer keeps it alive until Stop has returned.
    FThreads.Remove(FThread.get());
    FThread->Stop();
    FThread = nullptr;
    FSlave = false;
}

void TPramix_UsbDevice::LeaveThread() {
    // Ownership must be read before RemoveDevice, which may hand the thread to another user. The
    // thread is freed only if this object owned it and was its last user. FThread must not be null
    // on entry.
    const bool owner = OwnsThread();
    if (FThread->RemoveDevice(*this) == 0 && owner) {
        Log(LogID(), "Free CDC Thread");
        FreeThread();
    }
    FThread = nullptr;
}
