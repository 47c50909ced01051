#pragma once
// The firmware session: the one object through which every user action
// reaches a device. It holds the current device, opens and closes it around
// each operation, sends the firmware-tool commands, reads the firmware version
// and the connected users, resets the device and waits until it is back. It
// knows the window only through the callbacks below.
//
// Ownership: the current device is shared. The session, the window's device
// list and a front end may all hold it; a device object found again after a
// reset is a new object, so that no object is used after the list that found
// it has been rebuilt, and the last holder frees it.
//
// Runs on the user-interface thread only.

#include "base/LogUnit.h"
#include "base/MessageKind.h"
#include "device/BaseDevice.h"
#include "firmware/FirmwareResult.h"
#include "firmware/FlashVariables.h"
#include "firmware/SessionEnvironment.h"
#include "firmware/WriteObserver.h"
#include "firmware/WriteOutcome.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TPramix_LocalDeviceList;
class TPramix_NetworkDevice;
class TPramix_ReportDevice;
class TColdFireImage;
class TColdFireTransfer;
struct TPramixESPImage;

class TPramixFirmwareClass {
public:
    using TMessageEvent = std::function<void(TPramixFirmwareClass& sender, const std::string& text,
                                             TMessageKind kind)>;
    using TProgressEvent = std::function<void(TPramixFirmwareClass& sender, TProgressKind kind,
                                              std::int32_t value, const std::string& text)>;
    // A question with Yes/No buttons; true for Yes.
    using TConfirmEvent = std::function<bool(const std::string& text)>;
    // A modal box the user confirms.
    using TInformationEvent = std::function<void(const std::string& text)>;
    // Shows the splash text; an empty text hides it.
    using TSplashEvent = std::function<void(const std::string& text)>;
    using TProcessEventsEvent = std::function<void()>;

    static constexpr std::uint32_t ToolsReadTimeoutMs = 1000;
    static constexpr std::uint32_t VersionTimeoutMs = 10000;
    static constexpr std::uint32_t WaitCmdsTimeoutMs = 1000;
    // ReadUntilEmpty stops after this long or this many answers, whichever
    // comes first, so that a device that keeps streaming cannot hold the
    // window's thread.
    static constexpr std::uint32_t ReadUntilEmptyMaxMs = 5000;
    static constexpr std::uint32_t ReadUntilEmptyMaxReads = 500;

    explicit TPramixFirmwareClass(TLogID logId,
                                  std::unique_ptr<TPramixSessionEnvironment> environment = nullptr);
    ~TPramixFirmwareClass();
    TPramixFirmwareClass(const TPramixFirmwareClass&) = delete;
    TPramixFirmwareClass& operator=(const TPramixFirmwareClass&) = delete;

    // Replaces the clock, sleep, ping and lookup of the session (tests of a
    // front end that creates the session itself); null keeps the current one.
    void SetEnvironment(std::unique_ptr<TPramixSessionEnvironment> environment) {
        if (environment)
            FEnvironment = std::move(environment);
    }

    // The clock, sleep, ping and lookup of the session.
    TPramixSessionEnvironment& Environment() { return *FEnvironment; }

    // Callbacks, wired by the window.
    TMessageEvent FOnMessage;
    TProgressEvent FOnProgress;
    TConfirmEvent FOnConfirm;
    TInformationEvent FOnInformation;
    TSplashEvent FOnSplash;
    TProcessEventsEvent FOnProcessEvents;

    // Device selection.
    std::size_t EnumUsbDevices();
    const TPramix_LocalDeviceList* UsbDevices() const { return FUsbDevices.get(); }
    std::shared_ptr<TPramix_BaseDevice> GetUsbItem(std::size_t index);
    std::shared_ptr<TPramix_BaseDevice> GetNewUsbItem(std::int32_t serialNumber);
    void SetBaseDevice(std::shared_ptr<TPramix_BaseDevice> device);
    const std::shared_ptr<TPramix_BaseDevice>& Device() const { return FDevice; }
    bool IsBootloader(const TPramix_BaseDevice* device) const;
    bool IsOldBootloader(const TPramix_BaseDevice* device) const;
    bool LoginNeeded() const;
    std::int32_t CheckRemoteAccess();
    // The addresses of `host` through the session's environment.
    std::optional<std::vector<std::string>> LookupHost(const std::string& host,
                                                       std::string& error) {
        return FEnvironment->LookupHost(host, error);
    }
    // Whether `address` answers a ping through the session's environment.
    bool Ping(const std::string& address, std::uint32_t timeoutMs, std::string& message) {
        return FEnvironment->Ping(address, timeoutMs, message);
    }

    // Connection primitives.
    std::int32_t OpenDevice(TPramix_BaseDevice* device, bool toolsMode, bool showMessages);
    void CloseDevice(TPramix_BaseDevice* device, bool force);
    void ClearDeviceOpen();
    std::int32_t WriteDevice(TPramix_BaseDevice& device, const std::string& command);
    std::string ReadDevice(TPramix_BaseDevice& device, std::uint32_t address, std::uint8_t count);
    std::string ReadStatus(TPramix_BaseDevice& device, std::uint8_t selector, std::uint8_t count);
    std::int32_t WaitCmdsSend(TPramix_BaseDevice& device);
    void ReadUntilEmpty();
    Pramix_Result GetReportLine(std::string& line);

    // Version and users.
    std::int32_t GetDeviceFirmwareVersion_intern(TPramix_BaseDevice* device,
                                                 std::string& errorText);
    std::int32_t GetDeviceFirmwareVersionAndFlash(bool forceReadFlash, std::string& errorText);
    std::int32_t CheckConnectedUser();
    void ClearVersionInfo();
    // Before a ColdFire configuration write: -13 for firmware that does not
    // know the block write command (below 19) or an unknown version.
    std::int32_t CheckFirmwareVersionCF(TPramix_BaseDevice* device, bool showMessages);

    // The configuration record: open, read, close.
    std::int32_t ReadConfiguration();
    // Reads the ColdFire block into FlashBuffer (76 bytes over the network,
    // 80 over USB); the caller decodes it into the record.
    std::int32_t ReadFlashCF(TPramix_BaseDevice& device);
    // Reads the ESP NVS items into the record.
    std::int32_t ReadFlashESP(TPramix_BaseDevice& device);
    // NVS primitives of ESP devices.
    std::int32_t NVSClear(TPramix_BaseDevice& device);
    std::int32_t NVSReadString(TPramix_BaseDevice& device, std::uint8_t number, std::string& text);
    std::int32_t NVSWriteInteger(TPramix_BaseDevice& device, std::uint8_t number,
                                 std::int32_t value);
    std::int32_t NVSWriteString(TPramix_BaseDevice& device, std::uint8_t number,
                                const std::string& text);
    // Writes the items of `record` that the user changed: 0 written, 2
    // nothing to write, otherwise the failure. The record, FLastIP and
    // FHostName change only when the write succeeded.
    std::int32_t SetFlashVariables(bool resetAfter, const TPramix_FlashVariables& record);
    // The writes of SetFlashVariables: the ColdFire block with the block
    // write command; for old ColdFire firmware without that command the
    // first `size` bytes of the block through staging and the flash routine
    // of the firmware update; the ESP items of FFlashVariables.
    std::int32_t WriteFlashCFCmd();
    std::int32_t WriteFlashCF(std::size_t size);
    std::int32_t WriteFlashESP(TPramix_BaseDevice& device);
    // The ColdFire block as last read, or as built for the last write.
    const std::string& FlashBuffer() const { return FFlashBuffer; }

    // Reset and wait for the device.
    std::int32_t DoReset(std::int32_t expectedSerialNumber, bool alternativeReset);
    std::int32_t WaitDeviceReady(std::int32_t expectedSerialNumber, bool portClosed);

    // Firmware update (ColdFire S-record files, ESP images) and the switch of
    // an ESP device back to its factory firmware.
    std::int32_t DoUpdate(const std::string& fileName, bool updateBootloader,
                          std::int32_t resetSerialNumber);
    std::int32_t SwitchFactoryPartition();
    // The ESP branch of DoUpdate on the opened device: transfer, programming,
    // wait for ready, partition switch; 0 when the device restarts into the
    // new image.
    std::int32_t DoUpdateESP(TPramix_BaseDevice& device, const std::string& fileName);
    // The same with an image read and checked before (the file is read once).
    std::int32_t DoUpdateESP(TPramix_BaseDevice& device, const TPramixESPImage& image);
    // Checks an ESP image file before the device is opened: 0, or the result
    // with its message sent. A plain image that is no application image is
    // refused (-15) unless FForce is set. `image` gets what was read.
    std::int32_t CheckESPImage(const std::string& fileName);
    std::int32_t CheckESPImage(const std::string& fileName, TPramixESPImage& image);
    // ESP update steps (the ESP branch of DoUpdate): the transfer of the
    // image, with the decrypt step for an encrypted image over USB, and the
    // wait until the device reports ready (0 ready, 1 canceled, -6 no
    // response).
    std::int32_t TransmitESPCode(TPramix_BaseDevice& device, const std::string& fileName);
    std::int32_t WaitESPReady(TPramix_BaseDevice& device);
    // Update options: run every check and stop before the first write; read
    // the programmed flash back and compare it with the file.
    bool FDryRun = false;
    bool FVerify = true;
    // Write the firmware also when the device already holds it (ColdFire: the
    // same bytes; ESP: the image's version), and send a plain ESP image that
    // fails the image format's checks.
    bool FForce = false;
    // True when the last update's verification confirmed the flash.
    bool Verified() const { return FVerified; }
    std::uint32_t BytesTransmitted() const { return FBytesTransmitted; }

    // --- ColdFire update: the steps of DoUpdate and of WriteFlashCF ---
    // Writes 0xFF over the checksum area of the application in staging.
    std::int32_t ClearCheckSumRange();
    // Checks the whole file, then writes its data records into staging.
    std::int32_t TransmitCode(TPramix_BaseDevice& device, const std::string& fileName,
                              bool isBootloader);
    // Loads the flash routine into RAM; refused for the placeholder routine
    // unless PRAMIX_ALLOW_PLACEHOLDER_ROUTINE=1.
    std::int32_t TransmitSystemCode();
    // The routine's three parameter words, 4 bytes big-endian each.
    std::int32_t InitSystemCode(TPramix_BaseDevice& device, const std::string& w1,
                                const std::string& w2, const std::string& w3);
    std::int32_t WriteRAM(TPramix_BaseDevice& device, std::uint32_t address,
                          std::uint32_t regionFlag, const std::string& data);
    std::int32_t CheckProgrammingStatus(TPramix_BaseDevice& device);
    // --- end of the ColdFire update ---

    // Plain settings and state.
    bool FLowLevelLog = false;
    // Set by the front end's Cancel; the update looks at it between two steps
    // until programming has started.
    bool FCancel = false;
    // The point of no return of an update: the programming command is being
    // sent or was sent. From here on a cancel is not taken; the update runs to
    // its end and reports what really happened. Cleared when an update starts
    // and when it ends.
    bool ProgrammingStarted() const { return FProgrammingStarted; }
    bool FVerbose = false;
    void SetCryptPassword(const std::string& text) { FCryptPassword = text; }
    std::string FHostName;
    std::string FLastIP;
    bool FResetDone = false;
    std::uint16_t FServerPort = 0;

    const std::string& OtherUsers() const { return FOtherUsers; }
    const std::string& UsbName() const { return FUsbName; }
    const std::string& DeviceName() const { return FDeviceName; }
    const std::string& ErrorText() const { return FErrorText; }
    const std::string& DeviceLabel() const { return FDeviceLabel; }
    std::int32_t LastResult() const { return FLastResult; }
    // The record of the last write operation (update, configuration write,
    // factory switch, reset).
    const TWriteOutcome& Outcome() const { return FOutcome; }
    // Told of every write operation as it starts and ends (the history).
    void SetWriteObserver(std::shared_ptr<TWriteObserver> observer) {
        FWriteObserver = std::move(observer);
    }
    TLogID LogId() const { return FLogId; }
    TPramix_FlashVariables& FlashVariables() { return FFlashVariables; }

    // Version information.
    std::int32_t FVersionMajor = -1;
    std::int32_t FVersionMinor = -1;
    std::string FFirmwareText;
    std::string FHardFeatureText;
    std::int32_t FFirmwareVersion = -1;
    std::string FFPGAVersion;
    std::string FFirmwareDate;
    std::uint16_t FHardFeature = 0;
    std::string FDeviceIP;
    std::int32_t FSerialNumber = -1;
    std::string FVersionString;

private:
    // --- ColdFire update ---
    class TColdFireLink;
    struct TUpdateState;
    // The flash routine as a checked image; refused (with its message) for
    // the placeholder unless the environment allows it.
    std::int32_t LoadSystemCode(TColdFireImage& image);
    std::int32_t CheckColdFireFile(const std::string& fileName, bool updateBootloader,
                                   TColdFireImage& image);
    std::int32_t RunColdFireUpdate(TUpdateState& state, const TColdFireImage& image);
    // Loads the routine, gives it the range of the last staging transfer and
    // starts it with `startCommand` (85 30 or 85 32).
    std::int32_t ProgramStagedRange(const std::string& startCommand);
    std::int32_t RunUpdate(TUpdateState& state, const TColdFireImage& image);
    std::int32_t RestartAndResults(TUpdateState& state, const TColdFireImage& image);
    std::int32_t FinishInBootloader(TUpdateState& state, const TColdFireImage& image);
    std::int32_t VerifyFlash(TUpdateState& state, const TColdFireImage& image);
    // Whether the device's memory can be read back (else the reason), and
    // a step on the device opened for reads (as it is, or opened and closed
    // again around the step).
    bool MemoryReadable(std::int32_t firmwareVersion, std::string& why);
    std::int32_t OnReadableDevice(const std::string& what,
                                  const std::function<std::int32_t(TColdFireTransfer&)>& step);
    // Before an update: the device already holds what `image` programs.
    bool DeviceHoldsImage(std::int32_t firmwareVersion, const TColdFireImage& image);
    // Nothing can check what was programmed: the outcome and a message say
    // "programmed, not verified" with the reason.
    void NotVerified(const std::string& reason);
    void UpdateCleanUp(TUpdateState& state);
    // --- end of the ColdFire update ---

    // True when the update is to stop: lets the front end look for a cancel
    // first (its events), then reads FCancel; false past the point of no
    // return. CancelPending reads the flags only.
    bool CancelRequested();
    bool CancelPending() const { return FCancel && !FProgrammingStarted; }
    // Says "Canceled by user" and gives true when a cancel is pending.
    bool StopForCancel();
    // An ESP image that carries the version the device runs (unless forced):
    // says so and gives true.
    bool ESPImageUnchanged(const TPramixESPImage& image);

    void Message(const std::string& text, TMessageKind kind);
    void Progress(TProgressKind kind, std::int32_t value, const std::string& text = "");
    void ProcessEvents();
    void Splash(const std::string& text);
    void Sleep(std::uint32_t ms);
    // A message when `show`, else an error log line.
    void ErrorOut(const std::string& text, bool show);
    // The 50-asterisk log line and the 61-asterisk message.
    void Separator();
    void MessageSeparator();
    TPramix_NetworkDevice* AsNetwork(TPramix_BaseDevice* device) const;
    bool IsESP(const TPramix_BaseDevice& device) const;
    std::string LabelOf(const TPramix_BaseDevice* device) const;
    void TakeVersion(const TPramix_ReportDevice& reports);
    std::int32_t WaitForVersion(TPramix_BaseDevice& device, std::string& errorText);
    std::string UserSlotName(const std::string& slot, bool coldFire,
                             const TPramix_BaseDevice& device);
    // The ESP update's and the factory switch's way to the primitives above.
    friend class TPramixESPSessionAdapter;
    // Fills FOutcome around the write operations.
    friend class TWriteRecorder;
    // The bodies of the recorded write operations above.
    std::int32_t UpdateOperation(const std::string& fileName, bool updateBootloader,
                                 std::int32_t resetSerialNumber);
    std::int32_t ConfigWriteOperation(bool resetAfter, const TPramix_FlashVariables& record);
    std::int32_t FactorySwitchOperation();
    std::int32_t ResetOperation(std::int32_t expectedSerialNumber, bool alternativeReset);
    friend class TPramixFactorySessionAdapter;
    // Reset of a network device.
    std::int32_t WaitNetworkReady(TPramix_NetworkDevice& device, bool portClosed);
    bool WaitPingSuccess(const std::string& address);
    // `unconfirmed`: the reset command was not confirmed; the device leaving
    // the bus shows that it arrived.
    std::int32_t WaitUsbReady(std::int32_t expectedSerialNumber, bool unconfirmed);
    // The pause after a USB device left the bus, while it restarts: counted
    // down in seconds through the progress events, slept in short steps.
    void UsbRestartPause();
    // Looks for the USB device with `serialNumber` every 250 ms for up to
    // limitMs (a device that is not back after the restart pause and nobody
    // to confirm the installation prompt; a device gone in a cable glitch).
    std::shared_ptr<TPramix_BaseDevice> LookForUsbDevice(std::int32_t serialNumber,
                                                         std::uint32_t limitMs);
    // The reset at the end of a failed update: sent on a fresh registration
    // or, for a USB device that went away, once it is back; its outcome is
    // logged and shown.
    std::int32_t CleanUpReset(std::int32_t resetSerialNumber, std::int32_t notedSerialNumber);
    // The restart after an update waits for the device at `address`, which
    // the file wrote into its configuration block.
    void FollowImageAddress(const std::string& address);
    // A network device that came back at the address its file gave it is
    // reached there from now on (the verification, the version read after
    // the restart): the session's device object is one for that address.
    void ReachDeviceAtFollowedAddress();
    // Records in the outcome whether a reset reached the device and, when it
    // is not back and running, its state ("" leaves it to the record).
    void NoteDeviceState(bool resetDone, const std::string& state);
    // Configuration record.
    bool ConfigurationReadable(bool forceReadFlash);
    std::int32_t ReadConfigurationOf(TPramix_BaseDevice& device);
    std::int32_t NVSReadInteger(TPramix_BaseDevice& device, std::uint8_t number,
                                std::int32_t& value);
    std::int32_t NVSSend(TPramix_BaseDevice& device, const std::string& command,
                         const std::string& logText, const std::string& failedText);
    std::int32_t WriteConfigurationESP(const TPramix_FlashVariables& record, std::string& lastIP,
                                       std::string& hostName);
    std::int32_t WriteConfigurationCF(const TPramix_FlashVariables& record, std::string& lastIP,
                                      bool& pendingReset);

    const TLogID FLogId;
    std::unique_ptr<TPramixSessionEnvironment> FEnvironment;
    std::string FOtherUsers;
    std::string FUsbName;
    std::string FDeviceName;
    std::string FErrorText;
    std::unique_ptr<TPramix_LocalDeviceList> FUsbDevices;
    std::int32_t FLastResult = 0;
    std::string FCryptPassword;
    std::string FDeviceLabel;
    std::shared_ptr<TPramix_BaseDevice> FDevice;
    TPramix_FlashVariables FFlashVariables;
    std::string FFlashBuffer;
    std::unique_ptr<TPramix_ReportDevice> FReportDevice;
    // The transfer in progress.
    std::uint32_t FBytesTransmitted = 0;
    std::uint32_t FStartAddress = 0xFFFFFFFF;
    std::uint32_t FEndAddress = 0;
    bool FVerified = false;
    bool FProgrammingStarted = false;
    TWriteOutcome FOutcome;
    // A write operation is being recorded; commands sent that change the
    // device (see IsChangingCommand).
    bool FRecording = false;
    std::uint32_t FChangingWrites = 0;
    std::shared_ptr<TWriteObserver> FWriteObserver;
};
