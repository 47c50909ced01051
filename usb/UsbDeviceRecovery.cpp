// Recovery of the USB device object after the connection ended or stalled:
// close, reopen, and ask the device to continue its stream where reading
// stopped, or report that data were lost.
#include "usb/UsbDevice.h"

#include "base/TickCount.h"
#include "usb/UsbDiscovery.h"

namespace {

constexpr char ToolsPrefix = static_cast<char>(0x85);
// After a failed reopen, this system error and the next one count as a missing device even if
// discovery still lists it.
constexpr std::uint32_t MissingFile = 2;
constexpr std::uint32_t NotReady = 433;
// From this version on, RecoverCommand chooses the repeat code by user; older firmware gets one
// code for every user.
constexpr std::int32_t FirstFirmwareWithUserRepeat = 64;
const std::string HardwareFaultText =
    "UsbDevice does not send measurement data: Please check measurement hardware!";
const std::string DataLostText = "Data lost! Data transfer restarted";

// The reverse of reading a stream pointer: 0x00012345 becomes 00 01 23 45. Each cast keeps the
// lowest eight bits of the shifted value.
std::string BigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

} // namespace

void TPramix_UsbDevice::CheckReceiveState() {
    if (IsHID())
        HIDCheckReceiveState();
    else
        CDCCheckThreadEnd();
}

void TPramix_UsbDevice::HIDCheckReceiveState() {
    // A suspended thread means that a read failed; a running one needs nothing. Whether the device
    // can be asked to go on depends on RecoverValue: 0 ends in the hardware-fault error below.
    if (FHIDThread == nullptr || !FHIDThread->Suspended())
        return;
    if (RecoverValue() == 0) {
        SetError(Pramix_HardwareFault, HardwareFaultText);
        LogError(LogID(), HardwareFaultText + " -> no recover");
        return;
    }
    RecoverFromUSBError();
}

// Finds out whether the connection ended, releases the thread if so and starts the recovery that
// fits. Returns true when the thread is gone or a recovery was started, false while the connection
// goes on. WaitThreadEnd calls it in a loop, CheckReceiveState when no data are buffered.
bool TPramix_UsbDevice::CDCCheckThreadEnd() {
    bool result = false;
    if (FThread != nullptr && !FThreads.Contains(FThread.get())) {
        // The owner freed the thread this object shared.
        Log(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd: SLAVE no close");
        LeaveThread();
        FSlave = true;
        ReportInterruption();
        return true;
    }
    if (FThread == nullptr) {
        Log(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd: Thread=nil");
        // An earlier recovery could not reopen the device; each later check that finds no thread
        // tries again.
        if (FRecoverNeeded)
            RecoverFromUSBError();
        result = true;
    } else if (FThread->Terminated()) {
        Log(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd: Thread terminated");
        // Kept in locals because the thread is released further down, while the choice between
        // error and recovery comes after that.
        const bool timeout = FThread->ErrorCode() == TPramix_UsbThread::ErrorTimeout;
        const bool hardwareFault = !timeout && RecoverValue() == 0 && !ContextTool();
        // The thread has ended, but commands still get out, since CDCWrite sends them itself in
        // that case. An ESP device that times out after a reconnect is reset; every other time-out
        // just gets the stop command.
        if (!FClosing && timeout) {
            if (PeerType() == TPramix_PeerType::ptESP && Reconnected()) {
                LogError(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd: after timeout ESP "
                                  "reconnect failed -> reset device");
                DeviceWrite(std::string{ToolsPrefix, 0x50});
                FThread->SetDeviceResetted();
            } else {
                Log(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd: after timeout -> send stop cmd");
                if (!SendStopCmd())
                    LogError(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd: SendStopCmd failed " +
                                          ErrorMessage());
            }
        }
        // Set after the stop command, whose failure would hide it; a close
        // ends the thread by time-out on purpose, which is no error.
        if (timeout && !FClosing)
            SetError(Pramix_WriteError, "Writing to USB device failed: timeout");
        // Only the owner closes the USB side. A sharing device leaves and becomes a slave, which
        // later makes its recovery go through CheckThread before it opens.
        if (OwnsThread()) {
            FThread->CloseUSB();
            Log(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd Free CDC Thread");
            FreeThread();
        } else {
            Log(LogID(), "TPramix_UsbDevice.CDCCheckThreadEnd: SLAVE no close");
            LeaveThread();
            FSlave = true;
        }
        result = true;
        // The order decides which outcome wins: too many users, then hardware fault, then
        // interruption. Only the last starts a recovery; a time-out keeps the write error set
        // above.
        if (TooManyUsers()) {
            Log(LogID(), "UsbDevice reports too many users -> no recover");
        } else if (hardwareFault) {
            SetError(Pramix_HardwareFault, HardwareFaultText);
            LogError(LogID(), HardwareFaultText + " -> no recover");
        } else if (!timeout && !FClosing) {
            ReportInterruption();
        }
    } else if (Reconnected() || FThread->Owner()->Reconnected()) {
        Log(LogID(), "CDCCheckThreadEnd isReconnected " + ErrorMessage());
        // A start of 0 means that no reconnect is being timed. The recovery begins only beyond the
        // limit: 7000 ms still waits, 7001 ms recovers.
        if (FReconnectStart != 0 && TicksSince(FReconnectStart) > ReconnectTimeoutMs) {
            LogError(LogID(), "CDCCheckThreadEnd isReconnected timed out (" +
                                  std::to_string(ReconnectTimeoutMs) + ") -> recover");
            RecoverFromUSBError();
            result = true;
        }
    }
    // Looked at after the thread handling, so the overflow error comes last. The flag is cleared
    // first, so one overflow is reported once.
    if (BufferOverflow()) {
        ClearBufferOverflow();
        SetError(Pramix_Err_ReceiveBufferOverflow,
                 "UsbDevice: Receive buffer overflow, buffer cleared");
        LogError(LogID(), "CDCCheckThreadEnd " + ErrorMessage());
    }
    return result;
}

// Reports a series of interruptions once. Three in a row without new data set the error the first
// time and are then only counted and logged; as soon as data were written to the buffer after the
// last one, the next interruption starts at 1 and sets the error again.
void TPramix_UsbDevice::ReportInterruption() {
    const auto now = std::chrono::system_clock::now();
    if (FInterruptionCount > 0 && ReceiveBuffer().LastWriteTime() > FLastInterruption)
        FInterruptionCount = 0; // data arrived since the last interruption
    if (FInterruptionCount == 0)
        SetError(Pramix_Err_DataTransferInterrupted,
                 "UsbDevice: Data transfer interrupted. Please wait...");
    FLastInterruption = now;
    ++FInterruptionCount;
    LogError(LogID(), "CDCCheckThreadEnd " + ErrorMessage() + " (" +
                          std::to_string(FInterruptionCount) +
                          ") ErrorCode=" + Pramix_ResultToStr(ErrorCode()));
    // The port counts as closed until the recovery has really reopened it.
    SetPortOpen(false);
    RecoverFromUSBError();
}

void TPramix_UsbDevice::RecoverFromUSBError() {
    // The steps below can lead back here: the close waits through CDCCheckThreadEnd, and a failed
    // write in tools context calls it too. The inner call returns at once and leaves the work to
    // the outer one.
    if (FRecoverIsRunning) {
        LogError(LogID(), "TPramix_UsbDevice.RecoverFromUSBError cancel: RecoverIsRunning");
        return;
    }
    Log(LogID(), "##### TPramix_UsbDevice.RecoverFromUSBError     ###############");
    FRecoverIsRunning = true;
    FRecoverNeeded = false;
    const bool wasReconnected = Reconnected();
    bool closed = true;
    // The device was already reopened once and its stream did not come back. Continuing is given
    // up: the old stream is stopped, the thread left and, after the reopen, a fresh login sent.
    if (wasReconnected) {
        Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError reconnect failed -> StopCmd");
        if (!SendStopCmd())
            LogError(LogID(),
                     "TPramix_UsbDevice.RecoverFromUSBError reconnect failed, StopCmd failed");
        // Tested after the stop command, because a failed write may already have released the
        // thread.
        if (FThread != nullptr && FThreads.Contains(FThread.get())) {
            Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError reconnect failed -> RemoveDevice");
            LeaveThread();
        }
    } else if (!FSlave) {
        if (!FCloseLogged)
            Log(LogID(), "### Close Device ");
        const bool wasOpen = PortOpen();
        SetPortOpen(true); // so that the close runs
        closed = IsHID() ? HIDClose() : CDCClose(false);
        SetPortOpen(wasOpen);
        FCloseLogged = true;
    }
    if (closed) {
        WaitSleep(100);
        const bool wasInterrupted = ErrorCode() == Pramix_Err_DataTransferInterrupted;
        const std::string message = ErrorMessage();
        // The open succeeds only without a pending error: the interruption
        // just reported would make every reopen fail. It is given back below.
        ClearError();
        bool reopened = false;
        if (FSlave) {
            Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError SLAVE -> CheckThread");
            // A slave opens only once CheckThread agrees; until then CDCOpen is not even tried.
            reopened = FThreads.CheckThread(*this) && CDCOpen(false);
        } else {
            reopened = IsHID() ? HIDOpen() : CDCOpen(false);
        }
        if (reopened) {
            FCloseLogged = false;
            Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError: reopened USB:" +
                             Identity().DevicePath + " #####################");
            SetPortOpen(true);
            Log(LogID(), "### Open Device ");
            std::string command;
            if (wasReconnected) {
                SetError(Pramix_Err_Reconnected, DataLostText);
                LogError(LogID(),
                         "TPramix_UsbDevice.RecoverFromUSBError after reconnect: " + DataLostText);
                // Buffered bytes and the stream address belong to the lost stream. With the
                // address at 0, the code below treats the stream as a new one.
                ReceiveBuffer().Clear();
                SetStreamAddress(0);
                SetReconnected(false);
                // The answer to a command sent on the connection left behind
                // goes nowhere now; waiting for it would hold back the login.
                ClearAwaitedResponse("RecoverFromUSBError after reconnect");
                // As the user the device confirmed before: another number
                // would leave the stream of that user orphaned.
                command = UserLoginCommand();
            } else {
                command = RecoverCommand();
            }
            // Read before the write, as the connection thread can handle the device's answer
            // before the write returns.
            const bool hadAddress = StreamAddress() != 0;
            // An empty command counts as done: an ESP slave has nothing to send and still goes
            // through the steps below.
            if (command.empty() || DeviceWrite(command)) {
                if (wasInterrupted) {
                    Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError: "
                                 "Pramix_Err_DataTransferInterrupted reassigned");
                    SetError(Pramix_Err_DataTransferInterrupted, message);
                }
                // Without an address the device does not continue at a known place, so old bytes
                // in the buffer would be joined to unrelated new ones.
                if (!hadAddress) {
                    Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError: clear receive buffer");
                    ReceiveBuffer().Clear();
                }
                if (PeerType() == TPramix_PeerType::ptColdfire || OwnsThread()) {
                    Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError: is reconnected");
                    // Set before the start time, since SetCFBufferAmount zeroes the time whenever
                    // it finds this flag false.
                    SetReconnected(true);
                    FReconnectStart = GetTickCount64();
                } else {
                    Log(LogID(),
                        "TPramix_UsbDevice.RecoverFromUSBError: ignore reconnect, no Owner");
                }
                // Comes after the interruption was given back, so that the reset of the device is
                // the error that stands.
                if (FDeviceReset) {
                    SetError(Pramix_Err_Reconnected, DataLostText);
                    LogError(LogID(),
                             "TPramix_UsbDevice.RecoverFromUSBError after device resetted: " +
                                 DataLostText);
                    FDeviceReset = false;
                }
            }
        } else {
            if (!FSlave)
                LogError(LogID(), "TPramix_UsbDevice.RecoverFromUSBError: failed to reopen USB:" +
                                      Identity().DevicePath +
                                      ", SystemLastError=" + std::to_string(SystemError()));
            if (IsDevicePresent() && SystemError() != MissingFile && SystemError() != NotReady) {
                if (FSlave) {
                    Log(LogID(),
                        "TPramix_UsbDevice.RecoverFromUSBError SLAVE: RecoverNeeded = True");
                    // Makes the next CDCCheckThreadEnd that finds no thread call the recovery
                    // again.
                    FRecoverNeeded = true;
                }
            } else {
                SetDeviceNotConnected();
                WaitSleep(100);
                FRecoverNeeded = true;
                Log(LogID(),
                    "TPramix_UsbDevice.RecoverFromUSBError: RecoverNeeded = True, ErrorCode=" +
                        Pramix_ResultToStr(ErrorCode()));
            }
        }
    }
    // Every path has to pass here: an early return further up would leave the flag set and cancel
    // all later recoveries.
    FRecoverIsRunning = false;
    Log(LogID(), "##### TPramix_UsbDevice.RecoverFromUSBError END ###############");
}

// Picks the command by what is known of the stream. With an address the device is asked to repeat
// from there; without one the choice falls to the Coldfire recover value, tools mode or a plain
// login, in this order.
std::string TPramix_UsbDevice::RecoverCommand() {
    const std::uint32_t address = StreamAddress();
    if (address != 0) {
        if (PeerType() == TPramix_PeerType::ptESP) {
            // The slave shares the connection, so it sends no repeat request of its own.
            if (FSlave) {
                Log(LogID(), "TPramix_UsbDevice.RecoverFromUSBError ESP-RecoverSlave: no cmd");
                return {};
            }
            SetDelayNextCmdMs(1000);
            return std::string{0x04, 0x73} + BigEndian32(address);
        }
        // Newer firmware gets 0x75, 0x76 or 0x77 for users 2 to 4 and 0x74 for others. User 3 at
        // address 0x00012345 sends 85 76 00 01 23 45; with firmware 63 the second byte is 0x73.
        char code = 0x74;
        if (FirmwareVersionNumber() < FirstFirmwareWithUserRepeat)
            code = 0x73;
        else if (CFUserID() >= 2 && CFUserID() <= 4)
            code = static_cast<char>(0x73 + CFUserID());
        return std::string{ToolsPrefix, code} + BigEndian32(address);
    }
    // Only the low byte of the value fits in the command: 0x0105 is sent as 05.
    if (RecoverValue() != 0 && PeerType() == TPramix_PeerType::ptColdfire)
        return {ToolsPrefix, 0x72, static_cast<char>(RecoverValue() & 0xFF)};
    if (ContextTool())
        return {ToolsPrefix, 0x10};
    return UserLoginCommand();
}

void TPramix_UsbDevice::ClearAwaitedResponse(const std::string& caller) {
    if (CmdResponse() == TPramix_CmdKind::ckNone)
        return;
    Log(LogID(),
        "TPramix_UsbDevice." + caller + ": clear CmdResponse=" + CmdKindToStr(CmdResponse()));
    SetCmdResponse(TPramix_CmdKind::ckNone);
}

// Outside tools context one command is queued. In tools context another one goes first, except for
// bootloader devices, and its sending is waited for. An awaited answer is forgotten at the start,
// because it would hold the stop command back.
bool TPramix_UsbDevice::SendStopCmd() {
    ClearAwaitedResponse("SendStopCmd");
    bool result = true;
    if (ContextTool() && !Identity().IsBootloaderDevice()) {
        result = DeviceWrite(std::string{ToolsPrefix, 0x11});
        // At most 200 passes of 5 ms, about one second. The suspended thread sends nothing by
        // itself, so each pass pushes the queue, and it first drops an answer awaited since the
        // last command.
        for (int i = 0; result && i < 200 && GetPendingCmdsCount() > 0; ++i) {
            ClearAwaitedResponse("SendStopCmd");
            WaitSleep(5);
            if (FThread != nullptr && FThreads.Contains(FThread.get()))
                FThread->SendNext();
        }
    }
    if (result)
        result = DeviceWrite(std::string{ToolsPrefix, 0x60});
    return result;
}

// With the address at 0, no repeat is asked of a device that has started anew. The loss is not
// reported here: the flag makes the next successful recovery do it.
void TPramix_UsbDevice::SetDeviceResetted() {
    Log(LogID(), "TPramix_UsbDevice.SetDeviceResetted: " + ToString());
    SetStreamAddress(0);
    SetReconnected(false);
    FDeviceReset = true;
}

void TPramix_UsbDevice::SetReconnectFailed(bool deviceRestarted, bool bufferCleared) {
    LogError(LogID(), "TPramix_UsbDevice.SetReconnectFailed deviceRestarted=" +
                          BoolText(deviceRestarted) + ", bufferCleared=" + BoolText(bufferCleared));
    const std::string message = deviceRestarted ? "Data lost! Device restarted" : DataLostText;
    SetError(Pramix_Err_Reconnected, message);
    LogError(LogID(), "TPramix_UsbDevice.SetReconnectFailed: Pramix_Err_Reconnected=" + message);
    // If the buffer was not cleared, what it received so far is marked as ignored, so that data
    // from before the loss are not taken for the new stream.
    if (!bufferCleared)
        ReceiveBuffer().SetReceivedDataIgnored();
}

void TPramix_UsbDevice::SetCFBufferAmount(std::uint32_t amount) {
    TPramix_UsbUser::SetCFBufferAmount(amount);
    // Once the reconnect is over, the next amount that comes in stops its timer, so
    // CDCCheckThreadEnd no longer sees a stalled reconnect.
    if (!Reconnected())
        FReconnectStart = 0;
}

void TPramix_UsbDevice::ClearError() {
    TPramix_UsbUser::ClearError();
    // A new error period begins: the messages that are logged once may appear again.
    FNotConnectedLogged = false;
    FHIDOpenErrorLogged = false;
}

void TPramix_UsbDevice::SetDeviceNotConnected() {
    // The system error goes first, because ErrorMessage() in the next line takes up the text it
    // leaves.
    SetSystemError(6, GetDeviceLabel());
    SetError(Pramix_DeviceNotConnected, ErrorMessage());
    if (!FNotConnectedLogged) {
        FNotConnectedLogged = true;
        LogError(LogID(), "### " + ErrorMessage() + " ###");
    }
}

bool TPramix_UsbDevice::IsDevicePresent() {
    std::string errorText;
    std::unique_ptr<TPramix_LocalDeviceList> list;
    if (InterfaceKind() == TPramix_InterfaceKind::Pramix_CDC)
        list = Pramix_EnumCDCDevices(LogID(), errorText);
    else if (IsHID())
        list = Pramix_EnumHIDDevices(LogID(), errorText);
    // A failed enumeration or another kind of interface leaves the list null, which counts as not
    // present.
    return list != nullptr && list->IndexOf(&Identity()) >= 0;
}
