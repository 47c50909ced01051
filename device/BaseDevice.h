#pragma once
// The transport-independent half of a device object. One object stands for one
// connection ("user") to one device; the USB and network devices derive from it
// and fill in the transport operations. It keeps what is known about the device,
// the error state of the last operation, the command accounting (delay before
// the next command, awaited confirmation), the two receive ring buffers with the
// event that signals new data, and reads that wait for data. The two
// multi-step reads over the tools channel, the flash read that yields the serial
// number and the sliced read of the stored channel data, are objects of their
// own that the device holds and reaches through thin members.
//
// Threads: the transport threads write into the buffers and set the user id,
// start state, report header, awaited confirmation, last command, delay and
// error; the user-interface thread reads them and sets versions and features.
// Small values are atomic, texts and value pairs are guarded by a lock of their
// own, so every reader sees either the old or the new value.

#include "base/LogUnit.h"
#include "device/CircularBuffer.h"
#include "device/CommandDelay.h"
#include "device/CommandSender.h"
#include "device/DeviceInfo.h"
#include "device/FlashRead.h"
#include "device/PramixEnums.h"
#include "device/PramixEvent.h"
#include "device/PramixResult.h"
#include "device/StoredDataRead.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

class TPramix_BaseDevice : private TPramix_FlashRead::TLink, private TPramix_StoredDataRead::TLink {
public:
    static constexpr std::uint8_t NoUser = 255;
    static constexpr std::uint16_t NoReportHeader = 0xFFFF;
    static constexpr std::uint32_t DefaultReadTimeoutMs = 200;
    // ESP firmware above this version sends measurement reports in the flag format.
    static constexpr std::int32_t LastESPFirmwareWithoutFlagFormat = 113;

    // `receiveEvent` may be null: the object then creates and owns its own event.
    TPramix_BaseDevice(TLogID logID, std::uint32_t deviceNumber, TPramix_Event* receiveEvent,
                       bool resetEventWhenEmpty);
    virtual ~TPramix_BaseDevice();
    TPramix_BaseDevice(const TPramix_BaseDevice&) = delete;
    TPramix_BaseDevice& operator=(const TPramix_BaseDevice&) = delete;

    // Description of the device for log lines ("... Device=" + ToString()).
    virtual std::string ToString() const;

    virtual std::uint32_t ReceivedCount() const;
    virtual std::uint32_t ReceivedMaxCount() const;
    virtual void SetDeviceStartState(TPramix_StartState state);
    virtual void SetRecoverValue(std::uint32_t value);
    virtual void SetReferenceClockError(bool value);
    virtual std::int32_t GetSerialNumberValue();
    virtual void SetLowLevelLog(bool value);
    // The transport's check when no data are buffered (stall detection,
    // recovery). It reports only through the error code: a read stops waiting
    // when the check has set one.
    virtual void CheckReceiveState() = 0;
    virtual std::int32_t GetPendingCmdsCount();
    // Only while the port is closed.
    virtual void SetWaitForData(bool value);
    virtual void SetReadTimeoutMs(std::uint32_t ms);
    // Milliseconds until the next command may be sent, or a value of
    // TPramix_CommandDelay (None: now; ReportMissing: held until a report comes).
    std::int32_t GetDelayNextCmdMs() override;
    // A delay of `ms` from now; 0 ends the delay.
    void SetDelayNextCmdMs(std::int32_t ms) override;
    virtual void RestartReading();
    virtual void ClearError();
    // Requests slice FHRReadCount + 1 of the stored channel data through
    // `reportDevice`, which is remembered for the following slices.
    virtual bool ReadFHRData(TPramix_CommandSender* reportDevice);
    virtual bool ClosePort() = 0;
    virtual bool OpenPort(std::string& message) = 0;
    // Reads with wait from the receive buffer (see ReadWithWait).
    virtual std::string DeviceRead(std::uint32_t n);
    virtual std::string DeviceReadShort(std::uint8_t n);
    bool DeviceWrite(const std::string& bytes) override = 0;
    // Reads the tools buffer without waiting.
    virtual std::string ToolsRead(std::uint32_t n);
    virtual bool Skip(std::uint16_t n);
    virtual std::string PeekData(std::uint32_t n);
    virtual bool PeekByte(std::uint8_t& byte);
    virtual std::string PeekDataCopy(std::uint32_t n);
    // Bytes in the receive buffer and their high-water mark.
    virtual void GetCounts(std::uint32_t& count, std::uint32_t& maxCount) const;
    virtual bool IsSameDevice(const TPramix_BaseDevice* other) const;

    // Setters that log the change.
    void SetCmdResponse(TPramix_CmdKind kind);
    void SetPLVReportHeader(std::uint16_t header);
    void SetLastCommand(const std::string& command);
    void SetFirmwareVersionNumber(std::int32_t number);
    void SetESPFirmwareVersion(std::int32_t major, std::int32_t minor);
    void SetHardFeature(std::uint16_t feature);
    void SetHardFeature32(std::uint32_t feature);
    void SetSerialNumberValue(std::int32_t value);
    void SetCFUserID(std::uint8_t id);
    // Entering or leaving tools context reopens an open port.
    void SetContextTool(bool value);
    // "YYMMDD.CC"; derives the FPGA type.
    void SetFFPGAVersion(const std::string& version);
    // Learns the start state from the first timestamp report of the ColdFire stream.
    void CheckTimeStampBytes(const std::string& bytes);
    // Decodes the answer to a stored-channel-data request and returns the text
    // that replaces the report (empty while more slices follow).
    std::string Check7902Report(const std::string& data);
    // One step of the flash read.
    void ReadFlash();
    // The 16-byte list of the users of the device: four big-endian entries.
    void SetUserConnected(const std::string& block);
    // Waits ReadTimeoutMs for the receive event; true when it was signalled.
    bool WaitReceiveEvent();
    // Returns after `ms` milliseconds.
    void WaitSleep(std::uint32_t ms);

    // Error state of the last operation.
    void SetError(Pramix_Result code, const std::string& message);
    // Pramix_System_Err with the message "<message>: (<number>)=<text>".
    void SetSystemError(std::uint32_t number, const std::string& message, const std::string& text);
    // The same with the operating system's text for `number`.
    void SetSystemError(std::uint32_t number, const std::string& message);
    Pramix_Result ErrorCode() const override { return FErrorCode; }
    std::uint32_t SystemError() const { return FSystemError; }
    std::string ErrorMessage() const;

    // Port open, or bytes in the receive buffer.
    bool HasData() const;
    // The monotonic milliseconds that the device's own timing uses.
    std::uint64_t TickCount() const { return TickNow(); }
    bool TakeBufferCleared();
    // The tools buffer read empty.
    std::string ReadAllTools();
    // Appends received bytes to the save stream while there is one.
    void AppendToSaveStream(const std::string& bytes);
    // Ends saving; false when nothing was being saved.
    bool StopSaveBinaryData();
    // None when the serial number is not known.
    std::optional<TPramix_DeviceInfo> MakeDeviceInfo() const;
    bool IsUSB() const;

    TLogID LogID() const { return FLogID; }
    std::uint32_t DeviceNumber() const { return FDeviceNumber; }
    TPramix_InterfaceKind InterfaceKind() const { return FInterfaceKind; }
    TPramix_PeerType PeerType() const { return FPeerType; }
    TPramix_CmdKind CmdResponse() const { return FCmdResponse; }
    std::uint16_t PLVReportHeader() const { return FPLVReportHeader; }
    std::string LastCommand() const;
    bool ContextTool() const { return FContextTool; }
    TPramix_StartState DeviceStartState() const { return FDeviceStartState; }
    bool ReferenceClockError() const { return FReferenceClockError; }
    std::uint8_t RequestedUser() const { return FRequestedUser; }
    void SetRequestedUser(std::uint8_t user) { FRequestedUser = user; }
    std::int32_t ESPFirmwareMajor() const;
    std::int32_t ESPFirmwareMinor() const;
    std::int32_t FirmwareVersionNumber() const { return FFirmwareVersionNumber; }
    bool FlagVersion() const { return FFlagVersion; }
    std::uint16_t HardFeature() const { return FHardFeature; }
    std::uint32_t HardFeature32() const { return FHardFeature32; }
    std::string UserConnected() const;
    bool DemonstrationData() const { return FDemonstrationData; }
    void SetDemonstrationData(bool value) { FDemonstrationData = value; }
    bool LowLevelLog() const { return FLowLevelLog; }
    std::int32_t FHRReadCount() const { return FStoredDataRead.ReadCount(); }
    void SetFHRReadCount(std::int32_t count) { FStoredDataRead.SetReadCount(count); }
    std::int32_t LastFHRRead() const { return FStoredDataRead.LastRead(); }
    // Forgets `reportDevice` if it is the remembered one (it is going away).
    void ForgetFHRReportDevice(const TPramix_CommandSender* reportDevice) {
        FStoredDataRead.Forget(reportDevice);
    }
    const TPramix_StoredChannelData& StoredChannelData() const { return FStoredDataRead.Data(); }
    std::int32_t FlashReadState() const { return FFlashRead.State(); }
    bool FlashReadDone() const { return FFlashRead.SerialNumberKnown(); }
    std::string ToolsBufferText() const { return FFlashRead.Block(); }
    TPramix_FPGAType FPGAType() const { return FFPGAType; }
    std::string FFPGAVersion() const;
    std::uint32_t RecoverValue() const { return FRecoverValue; }
    std::uint8_t CFUserID() const { return FCFUserID; }
    std::int32_t SerialNumberValue() const { return FSerialNumberValue; }
    bool PortOpen() const { return FPortOpen; }
    bool ReopenAfterClose() const { return FReopenAfterClose; }
    bool WaitForData() const { return FWaitForData; }
    bool DirectSend() const { return FDirectSend; }
    std::uint32_t ReadTimeoutMs() const { return FReadTimeoutMs; }

    TPramix_Event& ReceiveEvent() { return *FReceiveEvent; }
    TCircularBuffer& ReceiveBuffer() { return FReceiveBuffer; }
    TCircularBuffer& ToolsBuffer() { return FToolsBuffer; }
    // How often the device said that it cleared its send buffer (a stream
    // block with flag bit 0): tools answers still to come may be lost then.
    void NoteSendBufferCleared() { ++FSendBufferClearings; }
    std::uint32_t SendBufferClearings() const { return FSendBufferClearings; }

protected:
    // The transports describe the connection.
    void SetInterfaceKind(TPramix_InterfaceKind kind) { FInterfaceKind = kind; }
    void SetPeerType(TPramix_PeerType peer) { FPeerType = peer; }
    void SetPortOpen(bool value) { FPortOpen = value; }
    void SetReopenAfterClose(bool value) { FReopenAfterClose = value; }
    void SetDirectSend(bool value) { FDirectSend = value; }
    void SetSaveStream(std::unique_ptr<std::ostream> stream);
    // Called when the tools context changes, while the port is closed: the
    // transport forgets the blocks it still expects.
    virtual void ClearPendingBlockCount() {}
    // Monotonic milliseconds of the delay and of the flash-read timeout.
    std::uint64_t TickNow() const override;
    // Milliseconds from `start` (a TickNow value) to now, by the rule of TicksBetween.
    std::uint64_t MsSince(std::uint64_t start) const;

private:
    // Tries `read`; when it delivers nothing, lets the transport check the
    // connection and, when waiting is on and no error came up, waits once for
    // the receive event and tries again.
    template <typename TRead> bool ReadWithWait(TRead&& read);
    void FlashSerialNumberRead(std::uint32_t serial) override;

    const TLogID FLogID;
    std::atomic<TPramix_CmdKind> FCmdResponse = TPramix_CmdKind::ckNone;
    std::int32_t FDelayNextCmdMs = 0; // guarded by FFieldLock, with FDelayStart
    std::uint64_t FDelayStart = 0;
    std::atomic<std::uint16_t> FPLVReportHeader = NoReportHeader;
    std::string FLastCommand; // guarded by FFieldLock
    std::atomic<bool> FContextTool = false;
    std::atomic<TPramix_StartState> FDeviceStartState = TPramix_StartState::ssUnknown;
    std::atomic<bool> FReferenceClockError = false;
    std::atomic<std::uint8_t> FRequestedUser = NoUser;
    std::int32_t FESPFirmwareMajor = -1; // guarded by FFieldLock, with the minor
    std::int32_t FESPFirmwareMinor = -1;
    std::atomic<std::int32_t> FFirmwareVersionNumber = 0;
    std::atomic<bool> FFlagVersion = false;
    const std::uint32_t FDeviceNumber;
    std::atomic<std::uint16_t> FHardFeature = 0;
    std::atomic<std::uint32_t> FHardFeature32 = 0;
    std::atomic<std::uint32_t> FSendBufferClearings = 0;
    std::string FUserConnected; // guarded by FFieldLock
    std::atomic<bool> FDemonstrationData = false;
    std::atomic<bool> FLowLevelLog = false;
    TPramix_StoredDataRead FStoredDataRead;
    std::atomic<TPramix_FPGAType> FFPGAType = TPramix_FPGAType::ftUnknown;
    std::string FFPGAVersionText; // guarded by FFieldLock
    const bool FResetEventWhenEmpty;
    std::unique_ptr<TPramix_Event> FOwnedReceiveEvent;
    TPramix_Event* FReceiveEvent;
    std::atomic<std::uint32_t> FRecoverValue = 0;
    TCircularBuffer FReceiveBuffer;
    TCircularBuffer FToolsBuffer;
    TPramix_FlashRead FFlashRead; // reads its answer from FToolsBuffer
    std::mutex FSaveLock;
    std::unique_ptr<std::ostream> FSaveStream; // guarded by FSaveLock
    std::atomic<std::uint8_t> FCFUserID = NoUser;
    std::atomic<TPramix_InterfaceKind> FInterfaceKind = TPramix_InterfaceKind::Pramix_Serial;
    std::atomic<TPramix_PeerType> FPeerType = TPramix_PeerType::ptUnknown;
    std::atomic<std::int32_t> FSerialNumberValue = -1;
    std::string FErrorMessage; // guarded by FFieldLock
    std::atomic<Pramix_Result> FErrorCode = Pramix_No_Err;
    std::atomic<std::uint32_t> FSystemError = 0;
    std::atomic<bool> FPortOpen = false;
    std::atomic<bool> FReopenAfterClose = false;
    std::atomic<bool> FWaitForData = false;
    std::atomic<bool> FDirectSend = false;
    std::atomic<std::uint32_t> FReadTimeoutMs = DefaultReadTimeoutMs;
    mutable std::mutex FFieldLock;
};
