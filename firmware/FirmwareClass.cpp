#include "firmware/FirmwareClass.h"
#include "firmware/SessionLog.h"

#include "base/HexText.h"
#include "device/ReportDevice.h"
#include "firmware/HardFeature.h"
#include "net/NetworkDevice.h"
#include "usb/LibUsb.h"
#include "usb/UsbDevice.h"
#include "usb/UsbDiscovery.h"
#include "usb/UsbStreamReader.h"

#include <algorithm>
#include <stdexcept>

namespace {
const std::string Stars50(50, '*');
const std::string Stars61(61, '*');

// The connection threads of the process's USB device objects. Device objects
// of one physical device share a thread, whichever list or session made them,
// and a device object may outlive the session that made it: the list lives as
// long as the process.
TPramix_UsbThreadList& UsbThreads() {
    // Built on the first call, not at program start, and then shared by all USB device objects
    // made here.
    static TPramix_UsbThreadList threads{PramixStreamReaders()};
    return threads;
}

// A device object of its own for a discovered device. It copies the identity,
// so it stays valid when the next enumeration frees the list.
std::shared_ptr<TPramix_BaseDevice> MakeUsbDevice(TLogID logId,
                                                  const TPramix_UsbIdentity& identity) {
    return std::make_shared<TPramix_UsbDevice>(logId, identity, UsbThreads());
}

// "VID_vvvv&PID_pppp#serial" with every blank of the serial number as "_".
std::string UsbNameOf(const TPramix_UsbIdentity& identity) {
    std::string serial = identity.SerialNumber;
    std::replace(serial.begin(), serial.end(), ' ', '_');
    // For example, vendor 0x1234, product 0x00AB and serial number "AB 12" give
    // "VID_1234&PID_00AB#AB_12".
    return "VID_" + IntToHex(identity.VendorID, 4) + "&PID_" + IntToHex(identity.ProductID, 4) +
           "#" + serial;
}

// The system's name of the device: its path, or, where discovery has no path
// (Linux), its label.
std::string SystemNameOf(const TPramix_UsbIdentity& identity) {
    return identity.DevicePath.empty() ? identity.GetDeviceLabel() : identity.DevicePath;
}

const TPramix_UsbUser* AsUsb(const TPramix_BaseDevice* device) {
    return dynamic_cast<const TPramix_UsbUser*>(device);
}
} // namespace

TPramixFirmwareClass::TPramixFirmwareClass(TLogID logId,
                                           std::unique_ptr<TPramixSessionEnvironment> environment)
    : FLogId(logId), FEnvironment(std::move(environment)) {
    // Tests the member, since the parameter has been moved from and is null by now.
    if (!FEnvironment)
        FEnvironment = std::make_unique<TPramixSystemEnvironment>();
    ClearVersionInfo();
    FFlashVariables.Reset();
}

TPramixFirmwareClass::~TPramixFirmwareClass() {
    // The report decoder refers to the device: it goes first.
    FReportDevice.reset();
    // Gives up only this session's share; another holder keeps the device object alive.
    FDevice.reset();
    FUsbDevices.reset();
}

void TPramixFirmwareClass::Message(const std::string& text, TMessageKind kind) {
    // Empty texts are dropped here, so callers may pass one on untested. Without a callback the
    // text is lost, not logged.
    if (!text.empty() && FOnMessage)
        FOnMessage(*this, text, kind);
}

void TPramixFirmwareClass::Progress(TProgressKind kind, std::int32_t value,
                                    const std::string& text) {
    if (FOnProgress)
        FOnProgress(*this, kind, value, text);
}

void TPramixFirmwareClass::ProcessEvents() {
    if (FOnProcessEvents)
        FOnProcessEvents();
}

bool TPramixFirmwareClass::CancelRequested() {
    ProcessEvents();
    return CancelPending();
}

bool TPramixFirmwareClass::StopForCancel() {
    if (!CancelRequested())
        return false;
    Log(FLogId, SessionLogPrefix + "canceled by user between two steps");
    Message("Canceled by user", mkInfo);
    return true;
}

void TPramixFirmwareClass::Splash(const std::string& text) {
    if (FOnSplash)
        FOnSplash(text);
}

void TPramixFirmwareClass::Sleep(std::uint32_t ms) {
    FEnvironment->Sleep(ms);
}

// Either way the text is kept out of the return value: callers that need it later store it in
// FErrorText themselves, as OpenDevice does.
void TPramixFirmwareClass::ErrorOut(const std::string& text, bool show) {
    if (show)
        Message(text, mkErrorBox);
    else
        LogError(FLogId, text);
}

void TPramixFirmwareClass::Separator() {
    Log(FLogId, Stars50);
}

void TPramixFirmwareClass::MessageSeparator() {
    Message(Stars61, mkInfo);
}

TPramix_NetworkDevice* TPramixFirmwareClass::AsNetwork(TPramix_BaseDevice* device) const {
    return dynamic_cast<TPramix_NetworkDevice*>(device);
}

bool TPramixFirmwareClass::IsESP(const TPramix_BaseDevice& device) const {
    return device.PeerType() == TPramix_PeerType::ptESP;
}

std::string TPramixFirmwareClass::LabelOf(const TPramix_BaseDevice* device) const {
    // The leading :: is needed, because inside the class the member DeviceLabel() hides the free
    // function of that name.
    if (device == nullptr)
        return ::DeviceLabel(nullptr);
    TPramix_DeviceLabelFacts facts;
    if (const auto* network = dynamic_cast<const TPramix_NetworkDevice*>(device)) {
        facts.IsNetwork = true;
        facts.HostName = network->HostName();
        facts.IPAddress = network->IP();
    } else if (const TPramix_UsbUser* usb = AsUsb(device)) {
        // The USB label of discovery: the device's entry in the window's list.
        facts.UsbLabel = usb->GetDeviceLabel();
    } else {
        facts.UsbLabel = device->ToString();
    }
    return ::DeviceLabel(&facts);
}

std::size_t TPramixFirmwareClass::EnumUsbDevices() {
    Log(FLogId, SessionLogPrefix +
                    "EnumUsbDevices LibUsbHasHotplug=" + (LibUsbHasHotplug() ? "True" : "False"));
    // The old list goes first, so after an exception the session has no list rather than an
    // outdated one, and GetUsbItem returns null.
    FUsbDevices.reset();
    std::string errorText;
    try {
        FUsbDevices = Pramix_EnumUsbDevices_Linux(FLogId, errorText);
    } catch (const std::exception& e) {
        LogException(FLogId, "Pramix_EnumUsbDevices failed", e);
        throw;
    }
    // An error text does not end the enumeration: the devices that were found are still logged and
    // counted.
    if (!errorText.empty())
        Message(errorText, mkError);
    for (std::size_t i = 0; i < FUsbDevices->Count(); ++i)
        Log(FLogId,
            "found(" + std::to_string(i) + "): " + FUsbDevices->GetItem(i).GetDeviceLabel());
    return FUsbDevices->Count();
}

std::shared_ptr<TPramix_BaseDevice> TPramixFirmwareClass::GetUsbItem(std::size_t index) {
    // Covers both a list not yet built and an index from an earlier, longer list.
    if (!FUsbDevices || index >= FUsbDevices->Count())
        return nullptr;
    return MakeUsbDevice(FLogId, FUsbDevices->GetItem(index));
}

// Enumerates afresh, which replaces the session's list, so indexes taken before this call no
// longer apply. The first device with the wanted number and a non-empty serial text wins; null
// means none was found. An exception from the enumeration passes through to the caller.
std::shared_ptr<TPramix_BaseDevice> TPramixFirmwareClass::GetNewUsbItem(std::int32_t serialNumber) {
    Log(FLogId, SessionLogPrefix + "GetNewUsbItem serialNumber 0x" +
                    IntToHex(static_cast<std::uint32_t>(serialNumber), 8));
    EnumUsbDevices();
    for (std::size_t i = 0; i < FUsbDevices->Count(); ++i) {
        const TPramix_UsbIdentity& item = FUsbDevices->GetItem(i);
        const std::int32_t number = item.SerialNumberValue(FLogId);
        if (number != serialNumber) {
            Log(FLogId, SessionLogPrefix + "GetNewUsbItem ignore serialNumber 0x" +
                            IntToHex(static_cast<std::uint32_t>(number), 8));
            continue;
        }
        // The number alone is not enough: an entry whose serial text is empty is skipped even if
        // its number matches, and the search goes on.
        if (item.SerialNumber.empty()) {
            LogError(FLogId, SessionLogPrefix + "GetNewUsbItem: found device has invalid state");
            continue;
        }
        return MakeUsbDevice(FLogId, item);
    }
    Log(FLogId, SessionLogPrefix + "GetNewUsbItem serialNumber 0x" +
                    IntToHex(static_cast<std::uint32_t>(serialNumber), 8) + " not found");
    return nullptr;
}

void TPramixFirmwareClass::SetBaseDevice(std::shared_ptr<TPramix_BaseDevice> device) {
    FReportDevice.reset();
    FDevice = std::move(device);
    const std::string label = LabelOf(FDevice.get());
    // Where the last device answered, or was moved to, says nothing of another.
    if (label != FDeviceLabel) {
        FLastIP.clear();
        FHostName.clear();
    }
    FDeviceLabel = label;
    FOtherUsers.clear();
    Log(FLogId, SessionLogPrefix + "SetBaseDevice " + FDeviceLabel);
    ClearVersionInfo();
    FFlashVariables.Reset();
    FFlashBuffer.clear();
}

bool TPramixFirmwareClass::IsBootloader(const TPramix_BaseDevice* device) const {
    const TPramix_UsbUser* usb = AsUsb(device);
    return usb != nullptr && usb->Identity().IsBootloaderDevice();
}

bool TPramixFirmwareClass::IsOldBootloader(const TPramix_BaseDevice* device) const {
    // IsBootloader is tested first because it is false for null and non-USB devices; only then may
    // the cast result be dereferenced.
    return IsBootloader(device) && AsUsb(device)->Identity().GetBaseSerialNumber() == "V1.0";
}

bool TPramixFirmwareClass::LoginNeeded() const {
    // Also returns for a missing device, so the line below has one to dereference.
    if (AsNetwork(FDevice.get()) == nullptr)
        return false;
    // An ESP number is major * 100 + minor: version 1.0 gives 100 and needs no login, 1.1 gives
    // 101 and does. An unread version, -1, counts as no login for ESP, while other network devices
    // need one whatever their version.
    return !IsESP(*FDevice) || FFirmwareVersion > 100;
}

// Only network devices other than ESP can fail on the version: 18 is refused, 19 passes, and an
// unread version, -1, is refused as well.
std::int32_t TPramixFirmwareClass::CheckRemoteAccess() {
    std::int32_t result = PramixFW::NoError;
    if (!FDevice)
        result = PramixFW::InvalidParameter;
    else if (AsNetwork(FDevice.get()) != nullptr && !IsESP(*FDevice) && FFirmwareVersion < 19)
        result = PramixFW::NetworkNotSupported;
    Log(FLogId, "CheckRemoteAccess " + ResultToText(result));
    return result;
}

// The device passed in need not be the current one. Failures come back as DeviceMissing or
// OpenError, with the reason in FErrorText; a successful open leaves the FErrorText of an earlier
// failure in place.
std::int32_t TPramixFirmwareClass::OpenDevice(TPramix_BaseDevice* device, bool toolsMode,
                                              bool showMessages) {
    Separator();
    Log(FLogId, SessionLogPrefix + "OpenDevice " + LabelOf(device) +
                    " ToolsMode=" + (toolsMode ? "True" : "False"));
    std::int32_t result = PramixFW::NoError;
    if (device == nullptr) {
        result = PramixFW::DeviceMissing;
        FErrorText = ResultToText(result);
        ErrorOut(FErrorText, showMessages);
    } else {
        // These settings, and the server port below, are handed over before OpenPort so that they
        // are in place when the connection is made.
        device->SetLowLevelLog(FLowLevelLog);
        device->SetContextTool(toolsMode);
        TPramix_NetworkDevice* network = AsNetwork(device);
        if (network != nullptr) {
            network->SetServerPort(FServerPort);
            Splash("Connecting to " + network->AddressText() + ". Please wait...");
        }
        // The open's result decides; its text only explains a failure.
        std::string message;
        // The reason for a failure is taken from the first source that has one: the text of the
        // open, the device's own error message, then the text of the result code. FErrorText is
        // therefore filled from the code when the device gives no reason.
        const bool opened = device->OpenPort(message);
        if (!opened && message.empty())
            message = device->ErrorMessage();
        if (!opened && message.empty())
            message = ResultToText(PramixFW::OpenError);
        if (!opened) {
            FErrorText = message;
            ErrorOut(FErrorText, showMessages);
            result = PramixFW::OpenError;
            // Clears the names of an earlier USB connection, which would otherwise still be
            // reported after this failed open.
            FUsbName.clear();
            FDeviceName.clear();
        } else {
            std::string line = "Connected to " + FDeviceLabel;
            if (IsBootloader(device))
                line += " in BOOT LOADER mode";
            if (showMessages)
                Message(line, mkInfo);
            else
                Log(FLogId, line);
            if (network != nullptr) {
                // Reads the port back after the open, so the next open starts with the one the
                // device object now holds.
                FServerPort = network->ServerPort();
            } else if (const TPramix_UsbUser* usb = AsUsb(device)) {
                FUsbName = UsbNameOf(usb->Identity());
                FDeviceName = SystemNameOf(usb->Identity());
                Log(FLogId, SessionLogPrefix + "OpenDevice.UsbName=" + FUsbName +
                                ", DeviceName=" + FDeviceName);
            }
        }
        // Reached after success and failure alike, so the connecting text does not stay on the
        // screen.
        Splash("");
    }
    FLastResult = result;
    Separator();
    return result;
}

void TPramixFirmwareClass::CloseDevice(TPramix_BaseDevice* device, bool force) {
    if (device == nullptr)
        return;
    TPramix_NetworkDevice* network = AsNetwork(device);
    if (network != nullptr)
        Splash("Disconnecting from remote device. Please wait...");
    // Force matters only for network devices; a USB device is closed the normal way regardless.
    if (network != nullptr && force)
        network->ForceClose();
    else
        device->ClosePort();
    Splash("");
}

void TPramixFirmwareClass::ClearDeviceOpen() {
    // Leaves a closed or missing device alone; otherwise bytes already received are discarded, so
    // that a later read does not take them for its answer.
    if (FDevice && FDevice->PortOpen()) {
        Log(FLogId, SessionLogPrefix + "ClearDeviceOpen -> clear buffer");
        FDevice->ReceiveBuffer().Clear();
    }
}

// Uses -1 for numbers not yet read, since 0 could be a real value. Code that compares
// FFirmwareVersion must allow for it: -1 lies below every minimum version.
void TPramixFirmwareClass::ClearVersionInfo() {
    FVersionMajor = -1;
    FVersionMinor = -1;
    FFirmwareText.clear();
    FHardFeatureText.clear();
    FFirmwareVersion = -1;
    FFPGAVersion.clear();
    FFirmwareDate.clear();
    FHardFeature = 0;
    FDeviceIP.clear();
    FSerialNumber = -1;
    FVersionString.clear();
}
