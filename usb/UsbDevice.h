#pragma once
// The device object of one user of one USB bulk-stream (CDC) device. It does
// not touch USB itself: it joins the connection thread of its physical device,
// queues its commands there and reads what the stream readers put into its
// buffers. When the connection ends or stalls, the receive-state check closes
// and reopens it and asks the device to repeat its stream from where reading
// stopped (the stream address), or reports that data were lost.
//
// Threads: everything here runs on the user-interface thread; the connection
// thread fills the buffers and sets the flags of TPramix_UsbUser.

#include "usb/HIDThread.h"
#include "usb/LibUsbDeviceHID.h"
#include "usb/UsbThreadList.h"
#include "usb/UsbUser.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TPramix_UsbDevice : public TPramix_UsbUser {
public:
    static constexpr std::uint32_t ReconnectTimeoutMs = 7000;
    static constexpr std::uint32_t NoHIDReadPtr = 0xFFFF;

    // A device found by discovery, using the connection threads of `threads`.
    TPramix_UsbDevice(TLogID logID, TPramix_UsbIdentity identity, TPramix_UsbThreadList& threads);
    ~TPramix_UsbDevice() override;

    bool IsValidState() const { return !Identity().SerialNumber.empty(); }
    bool IsPortClosed();

    bool OpenPort(std::string& message) override;
    bool ClosePort() override;
    bool DeviceWrite(const std::string& bytes) override;
    // Reads. In tools context no thread reads for the caller: an HID device
    // reads its reports directly, a bulk device lets its suspended connection
    // thread read once more when nothing is buffered.
    std::string DeviceRead(std::uint32_t n) override;
    std::string ToolsRead(std::uint32_t n) override;
    std::string PeekData(std::uint32_t n) override;
    bool PeekByte(std::uint8_t& byte) override;
    std::int32_t GetPendingCmdsCount() override;
    std::int32_t GetDelayNextCmdMs() override;
    void SetDelayNextCmdMs(std::int32_t ms) override;
    void ClearError() override;
    // The number of the base serial number (the discovery's rule), also
    // kept as the device's serial-number value.
    std::int32_t GetSerialNumberValue() override;
    // The check when no data are buffered: ends of the connection, stalled
    // reconnects and buffer overflows become the device's error.
    void CheckReceiveState() override;

    void PortOpened() override;
    void SetDeviceResetted() override;
    void SetReconnectFailed(bool deviceRestarted, bool bufferCleared) override;
    void SetCFBufferAmount(std::uint32_t amount) override;

    // Recovery.
    bool CDCCheckThreadEnd();
    void RecoverFromUSBError();
    bool SendStopCmd();
    void SetDeviceNotConnected();
    // Whether discovery still lists this device.
    bool IsDevicePresent();
    bool RecoverNeeded() const { return FRecoverNeeded; }

    // HID devices: the last message held only zero bytes / repeated the one
    // before (false for other devices).
    bool HIDEmptyReport() const { return FHIDEmptyReport; }
    bool HIDRepeatedReport() const { return FHIDRepeatedReport; }
    // The HID thread, while the port is open outside tools context.
    const THIDThread* HIDThread() const { return FHIDThread.get(); }

private:
    bool CDCOpen(bool clearBuffer);
    bool CDCClose(bool sendStop);
    bool CDCWrite(const std::string& bytes);
    // Waits up to `retries` + 1 times 100 ms for the thread's end.
    void WaitThreadEnd(int retries);
    // The owner stops the thread and takes it out of the list.
    void FreeThread();
    // Leaves the thread (which the owner then frees) and forgets it.
    void LeaveThread();
    bool OwnsThread() const;
    void ReportInterruption();
    // Forgets the answer the thread waits for before it sends the next
    // command; `caller` names the step in the log.
    void ClearAwaitedResponse(const std::string& caller);
    // The command that continues the stream after a reopen (empty: none).
    std::string RecoverCommand();
    std::string LoginCommand() const;
    void StopOrphanedUsers();
    // The login as the user the device confirmed before, else LoginCommand.
    std::string UserLoginCommand() const;

    // HID devices (UsbDeviceHID.cpp).
    bool IsHID() const { return InterfaceKind() == TPramix_InterfaceKind::Pramix_HID; }
    bool HIDOpenPort(std::string& message);
    bool HIDOpen();
    bool HIDClose();
    void HIDStartThread();
    void HIDCloseThread();
    std::uint32_t HIDReadOneReport();
    // One message: its length byte, then its bytes.
    bool HIDReadReport(std::string& message);
    // Up to `n` bytes of the messages of the next reports (tools context).
    std::string HIDReadDirect(std::uint32_t n);
    // A bulk device in tools context: the connection thread read once more
    // and is still running.
    bool CDCReadOnceMore();
    bool HIDWrite(const std::string& bytes);
    bool HIDWriteReport(const std::string& bytes);
    // The HID thread stopped after a failed read: recover or report.
    void HIDCheckReceiveState();

    TPramix_UsbThreadList& FThreads;
    std::shared_ptr<TPramix_UsbThread> FThread;
    bool FRecoverNeeded = false;
    bool FRecoverIsRunning = false;
    bool FSlave = false;
    bool FDeviceReset = false;
    bool FCloseLogged = false;
    bool FClosing = false;
    bool FNotConnectedLogged = false; // until ClearError
    bool FIgnoreFirstVersionCmd;
    std::atomic<std::uint64_t> FReconnectStart = 0; // 0: no reconnect
    std::unique_ptr<TPramix_LibUsbDeviceHID> FHIDChannel;
    std::unique_ptr<THIDThread> FHIDThread;
    std::string FHIDReport;     // the last report read (HID thread)
    std::string FLastReportHex; // for the repeat check (HID thread)
    std::string FHIDWriteData;
    std::uint32_t FLastHIDReadPtr = NoHIDReadPtr;
    std::atomic<bool> FHIDEmptyReport = false;
    std::atomic<bool> FHIDRepeatedReport = false;
    std::atomic<bool> FHIDReportComplete = false;
    bool FHIDOpenErrorLogged = false; // until ClearError
    std::chrono::system_clock::time_point FLastInterruption{};
    std::uint32_t FInterruptionCount = 0;
};
