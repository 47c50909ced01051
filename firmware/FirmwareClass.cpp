#include "firmware/FirmwareClass.h"

#include "base/HexText.h"
#include "device/ReportDevice.h"
#include "firmware/HardFeature.h"
#include "net/NetworkDevice.h"
#include "usb/LibUsb.h"
#include "usb/UsbDiscovery.h"

#include <stdexcept>

namespace {
const std::string Stars50(50, '*');
const std::string Prefix = "TPramixFirmwareClass.";
// Said wherever the session would need the USB device object, which this
// build does not have yet.
const std::string UsbNotAvailable = "Opening USB devices is not available in this build";
} // namespace

TPramixFirmwareClass::TPramixFirmwareClass(TLogID logId,
                                           std::unique_ptr<TPramixSessionEnvironment> environment)
    : FLogId(logId), FEnvironment(std::move(environment)) {
    if (!FEnvironment)
        FEnvironment = std::make_unique<TPramixSystemEnvironment>();
    ClearVersionInfo();
    FFlashVariables.Reset();
}

TPramixFirmwareClass::~TPramixFirmwareClass() {
    // The report decoder refers to the device: it goes first.
    FReportDevice.reset();
    FDevice.reset();
    FUsbDevices.reset();
}

void TPramixFirmwareClass::Message(const std::string& text, TMessageKind kind) {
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

void TPramixFirmwareClass::Splash(const std::string& text) {
    if (FOnSplash)
        FOnSplash(text);
}

void TPramixFirmwareClass::Sleep(std::uint32_t ms) {
    FEnvironment->Sleep(ms);
}

void TPramixFirmwareClass::ErrorOut(const std::string& text, bool show) {
    if (show)
        Message(text, mkErrorBox);
    else
        LogError(FLogId, text);
}

void TPramixFirmwareClass::Separator() {
    Log(FLogId, Stars50);
}

TPramix_NetworkDevice* TPramixFirmwareClass::AsNetwork(TPramix_BaseDevice* device) const {
    return dynamic_cast<TPramix_NetworkDevice*>(device);
}

bool TPramixFirmwareClass::IsESP(const TPramix_BaseDevice& device) const {
    return device.PeerType() == TPramix_PeerType::ptESP;
}

std::string TPramixFirmwareClass::LabelOf(const TPramix_BaseDevice* device) const {
    if (device == nullptr)
        return ::DeviceLabel(nullptr);
    TPramix_DeviceLabelFacts facts;
    if (const auto* network = dynamic_cast<const TPramix_NetworkDevice*>(device)) {
        facts.IsNetwork = true;
        facts.HostName = network->HostName();
        facts.IPAddress = network->IP();
    } else {
        facts.UsbLabel = device->ToString();
    }
    return ::DeviceLabel(&facts);
}

std::size_t TPramixFirmwareClass::EnumUsbDevices() {
    Log(FLogId,
        Prefix + "EnumUsbDevices LibUsbHasHotplug=" + (LibUsbHasHotplug() ? "True" : "False"));
    FUsbDevices.reset();
    std::string errorText;
    try {
        FUsbDevices = Pramix_EnumUsbDevices_Linux(FLogId, errorText);
    } catch (const std::exception& e) {
        LogException(FLogId, "Pramix_EnumUsbDevices failed", e);
        throw;
    }
    if (!errorText.empty())
        Message(errorText, mkError);
    for (std::size_t i = 0; i < FUsbDevices->Count(); ++i)
        Log(FLogId,
            "found(" + std::to_string(i) + "): " + FUsbDevices->GetItem(i).GetDeviceLabel());
    return FUsbDevices->Count();
}

std::shared_ptr<TPramix_BaseDevice> TPramixFirmwareClass::GetUsbItem(std::size_t index) {
    if (!FUsbDevices || index >= FUsbDevices->Count())
        return nullptr;
    // The USB device object is built from the list entry here once it exists.
    FErrorText = UsbNotAvailable;
    LogError(FLogId, Prefix + "GetUsbItem: " + UsbNotAvailable);
    return nullptr;
}

std::shared_ptr<TPramix_BaseDevice> TPramixFirmwareClass::GetNewUsbItem(std::int32_t serialNumber) {
    Log(FLogId, Prefix + "GetNewUsbItem serialNumber 0x" +
                    IntToHex(static_cast<std::uint32_t>(serialNumber), 8));
    EnumUsbDevices();
    for (std::size_t i = 0; i < FUsbDevices->Count(); ++i) {
        const TPramix_UsbIdentity& item = FUsbDevices->GetItem(i);
        const std::int32_t number = item.SerialNumberValue(FLogId);
        if (number != serialNumber) {
            Log(FLogId, Prefix + "GetNewUsbItem ignore serialNumber 0x" +
                            IntToHex(static_cast<std::uint32_t>(number), 8));
            continue;
        }
        // A new device object for the entry, owned by whoever keeps it, comes
        // with the USB device object.
        FErrorText = UsbNotAvailable;
        LogError(FLogId, Prefix + "GetNewUsbItem: " + UsbNotAvailable);
        return nullptr;
    }
    Log(FLogId, Prefix + "GetNewUsbItem serialNumber 0x" +
                    IntToHex(static_cast<std::uint32_t>(serialNumber), 8) + " not found");
    return nullptr;
}

void TPramixFirmwareClass::SetBaseDevice(std::shared_ptr<TPramix_BaseDevice> device) {
    FReportDevice.reset();
    FDevice = std::move(device);
    FDeviceLabel = LabelOf(FDevice.get());
    FOtherUsers.clear();
    Log(FLogId, Prefix + "SetBaseDevice " + FDeviceLabel);
    ClearVersionInfo();
    FFlashVariables.Reset();
}

bool TPramixFirmwareClass::IsBootloader(const TPramix_BaseDevice* /*device*/) const {
    // Only a USB device can be in bootloader mode, and only the USB device
    // object can tell; none can be selected in this build.
    return false;
}

bool TPramixFirmwareClass::IsOldBootloader(const TPramix_BaseDevice* device) const {
    return IsBootloader(device);
}

bool TPramixFirmwareClass::LoginNeeded() const {
    if (AsNetwork(FDevice.get()) == nullptr)
        return false;
    return !IsESP(*FDevice) || FFirmwareVersion > 100;
}

std::int32_t TPramixFirmwareClass::CheckRemoteAccess() {
    std::int32_t result = PramixFW::NoError;
    if (!FDevice)
        result = PramixFW::InvalidParameter;
    else if (AsNetwork(FDevice.get()) != nullptr && !IsESP(*FDevice) && FFirmwareVersion < 19)
        result = PramixFW::NetworkNotSupported;
    Log(FLogId, "CheckRemoteAccess " + ResultToText(result));
    return result;
}

std::int32_t TPramixFirmwareClass::OpenDevice(TPramix_BaseDevice* device, bool toolsMode,
                                              bool showMessages) {
    Separator();
    Log(FLogId,
        Prefix + "OpenDevice " + LabelOf(device) + " ToolsMode=" + (toolsMode ? "True" : "False"));
    std::int32_t result = PramixFW::NoError;
    if (device == nullptr) {
        result = PramixFW::DeviceMissing;
        FErrorText = ResultToText(result);
        ErrorOut(FErrorText, showMessages);
    } else {
        device->SetLowLevelLog(FLowLevelLog);
        device->SetContextTool(toolsMode);
        TPramix_NetworkDevice* network = AsNetwork(device);
        if (network != nullptr) {
            network->SetServerPort(FServerPort);
            Splash("Connecting to " + network->AddressText() + ". Please wait...");
        }
        std::string message;
        if (network == nullptr) {
            // USB devices are opened by the USB device object, which fills
            // the USB and system names.
            message = UsbNotAvailable;
        } else if (device->OpenPort(message)) {
            message.clear();
        } else if (message.empty()) {
            message = device->ErrorMessage();
        }
        if (!message.empty()) {
            FErrorText = message;
            ErrorOut(FErrorText, showMessages);
            result = PramixFW::OpenError;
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
            FServerPort = network->ServerPort();
        }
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
    if (network != nullptr && force)
        network->ForceClose();
    else
        device->ClosePort();
    Splash("");
}

void TPramixFirmwareClass::ClearDeviceOpen() {
    if (FDevice && FDevice->PortOpen()) {
        Log(FLogId, Prefix + "ClearDeviceOpen -> clear buffer");
        FDevice->ReceiveBuffer().Clear();
    }
}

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
