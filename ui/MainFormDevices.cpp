// The device list of the main window: listing the USB devices, remembered
// hosts and addresses, selecting an entry and connecting to the device.

#include "ui/MainForm.h"

#include "base/HexText.h"
#include "firmware/FirmwareClass.h"
#include "firmware/HardFeature.h"
#include "net/NetworkDevice.h"
#include "usb/UsbDevice.h"

#include <QComboBox>
#include <algorithm>
#include <exception>
#include <optional>

namespace {

const std::string Stars50(50, '*');
const std::string NetworkEntry = "Network";
// SelectNetworkEntry cuts this prefix off by its size to get the name back, so "Host: pump" yields
// "pump". The lookup code in ui/MainFormHosts.cpp finds entries by a prefix constant of its own;
// both must stay equal, or pending hosts are no longer greyed or removed.
const std::string HostPrefix = "Host: ";
const std::string IPPrefix = "IP: ";

// rfind with position 0 can match only at the very start, so the rest of the text is not searched.
// A text shorter than the prefix gives false.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Gives null for a null pointer as well as for a device of another kind, so callers may pass the
// content of an empty FCurrentDevice. AsNetwork works the same way.
const TPramix_UsbDevice* AsUsb(const TPramix_BaseDevice* device) {
    return dynamic_cast<const TPramix_UsbDevice*>(device);
}

const TPramix_NetworkDevice* AsNetwork(const TPramix_BaseDevice* device) {
    return dynamic_cast<const TPramix_NetworkDevice*>(device);
}

// The label of a network device: the text of its list entry.
std::string NetworkLabel(const TPramix_NetworkDevice& device) {
    TPramix_DeviceLabelFacts facts;
    facts.IsNetwork = true;
    facts.HostName = device.HostName();
    facts.IPAddress = device.IP();
    return DeviceLabel(&facts);
}

// The cast keeps the bit pattern of a negative serial number: -1 is formatted as 0xFFFFFFFF.
std::string SerialText(std::int32_t serial) {
    return IntToHex(static_cast<std::uint32_t>(serial), 8);
}

} // namespace

void TMainForm::ListDevices() {
    QComboBox* list = FUi.PortNameComboBox;
    // After a write the entry of the written device, at its new address or
    // host name when the write changed them; otherwise the entry shown.
    const std::string selected = FForceRead && !FForceReadEntry.empty()
                                     ? FForceReadEntry
                                     : list->currentText().toStdString();
    std::optional<std::int32_t> oldSerial;
    if (FCurrentDevice) {
        Log(FMainLog,
            "TMainForm.ListDevices selected=" + selected + " old=" + FFirmware->DeviceLabel());
        if (const TPramix_UsbDevice* usb = AsUsb(FCurrentDevice.get())) {
            oldSerial = usb->Identity().SerialNumberValue(FMainLog);
            Log(FMainLog, "TMainForm.ListDevices oldSerialUSB=" + SerialText(*oldSerial));
        } else {
            Log(FMainLog, "TMainForm.ListDevices free old device");
        }
        FCurrentDevice.reset();
    } else {
        Log(FMainLog, "TMainForm.ListDevices selected=" + selected);
    }

    list->clear();
    FUsbEntries.clear();
    int index = -1;
    std::string errorText;
    int invalid = 0;
    std::size_t count = 0;
    try {
        count = FFirmware->EnumUsbDevices();
    } catch (const std::exception& e) {
        // Without a USB context the network entries stay usable.
        AddMessage(std::string("USB devices cannot be listed: ") + e.what(), mkError);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<TPramix_BaseDevice> device = FFirmware->GetUsbItem(i);
        const auto* usb = AsUsb(device.get());
        const std::string name = usb != nullptr ? usb->GetDeviceLabel() : std::string();
        if (usb == nullptr || !usb->IsValidState()) {
            const std::string text = "USB state of Pramix Device " + name + " is invalid.";
            LogError(FMainLog, "TMainForm.ListDevices " + text);
            errorText += text + "\r\n";
            ++invalid;
            continue;
        }
        const std::string entry = UsbListLabel(name);
        list->addItem(QString::fromStdString(entry));
        FUsbEntries.push_back(device);
        Log(FMainLog, "TMainForm.ListDevices add " + name);
        if (selected.empty() || selected == entry ||
            (oldSerial && usb->Identity().SerialNumberValue(FMainLog) == *oldSerial)) {
            index = list->count() - 1;
            Log(FMainLog, "TMainForm.ListDevices select " + entry);
        }
    }
    if (count == 0) {
        Log(FMainLog, "TMainForm.ListDevices no USB devices found");
    }
    if (index == -1 && !FUsbEntries.empty()) {
        index = 0;
        Log(FMainLog, "TMainForm.ListDevices select first USB");
    }
    if (!errorText.empty()) {
        errorText += invalid == 1 ? "Please re-power Pramix Device and click Refresh button"
                                  : "Please re-power Pramix Devices and click Refresh button";
        AddMessage(errorText, mkErrorBox);
        Log(FMainLog, Stars50);
    }

    list->addItem(QString::fromStdString(NetworkEntry));
    const auto addRemembered = [&](const std::vector<std::string>& names, const std::string& prefix,
                                   const std::string& current) {
        for (const std::string& name : names) {
            const std::string entry = prefix + name;
            list->addItem(QString::fromStdString(entry));
            Log(FMainLog, "TMainForm.ListDevices add " + entry);
            if (entry == selected || (index == -1 && entry == prefix + current)) {
                index = list->count() - 1;
                Log(FMainLog, "TMainForm.ListDevices select " + entry);
            }
        }
    };
    addRemembered(FHostList, HostPrefix, FCurrentHost);
    for (const std::string& host : FPendingHosts) {
        ShowHostEntryState(host);
    }
    addRemembered(FIPList, IPPrefix, FCurrentIP);
    if (index == -1) {
        index = 0;
        Log(FMainLog, "TMainForm.ListDevices select Network");
    }

    list->setCurrentIndex(index);
    list->setMaxVisibleItems(list->count());
    Log(FMainLog, "TMainForm.ListDevices -> PortNameComboBoxChange");
    PortNameComboBoxChange();
    Log(FMainLog, "TMainForm.ListDevices END");
}

// Choosing the selected entry again does nothing, so the device is not read a second time.
// FSelectedIndex must therefore follow each move of the selected entry, as SelectRemembered and
// HostAnswered take care of.
void TMainForm::PortNameComboBoxActivated(int index) {
    if (index != FSelectedIndex) {
        PortNameComboBoxChange();
    } else if (FUi.PortNameComboBox->count() == 1) {
        // A lone "Network" entry chosen again asks for the address again.
        Log(FMainLog, "TMainForm.PortNameComboBoxClick -> PortNameComboBoxChange");
        PortNameComboBoxChange();
    }
}

void TMainForm::PortNameComboBoxChange() {
    Log(FMainLog, "TMainForm.PortNameComboBoxChange -> SelectDevice");
    SelectDevice();
}

// Turns the current list position into a device, hands it to FFirmware and has CheckNewDevice read
// it. A null device is a valid result and leads to the disconnected state.
void TMainForm::SelectDevice() {
    const int index = FUi.PortNameComboBox->currentIndex();
    const std::string text = FUi.PortNameComboBox->currentText().toStdString();
    FSelectedIndex = index;
    const std::string oldLabel = FCurrentDevice ? FFirmware->DeviceLabel() : std::string();
    Log(FMainLog, "TMainForm.SelectDevice old=" + oldLabel + " new=" + text);

    std::shared_ptr<TPramix_BaseDevice> device;
    if (index >= 0 && static_cast<std::size_t>(index) < FUsbEntries.size()) {
        device = FUsbEntries[static_cast<std::size_t>(index)];
        Log(FMainLog, "TMainForm.SelectDevice usb=" + AsUsb(device.get())->GetDeviceLabel());
    } else {
        // Sets FCurrentHost and FCurrentIP, from which the next call builds the device, so the
        // order matters. If the address dialog is cancelled, both keep their values and the former
        // address is used again.
        SelectNetworkEntry(text);
        device = NetworkDeviceForCurrentAddress();
    }

    // Replaced only now, because NetworkDeviceForCurrentAddress compares the wanted address with
    // the device held so far.
    FCurrentDevice = device;
    FFirmware->SetBaseDevice(FCurrentDevice);
    // What was taken from or asked for the previous device does not carry over.
    FConfigCopy.Reset();
    FLoginPassword.reset();
    UpdateVersionControls();
    Log(FMainLog, "TMainForm.SelectDevice -> CheckNewDevice");
    CheckNewDevice();
}

void TMainForm::SelectNetworkEntry(const std::string& text) {
    if (text == NetworkEntry) {
        AskNetworkAddress();
    } else if (StartsWith(text, HostPrefix)) {
        FCurrentHost = text.substr(HostPrefix.size());
        Log(FMainLog,
            "TMainForm.SelectDevice selected host=" + FCurrentHost + " old IP=" + FCurrentIP);
        // The settings hold the address under the host name itself. A host without a stored
        // address gives an empty text, and then no device is made.
        FCurrentIP = FSettings.ReadString(FCurrentHost, "");
        Log(FMainLog, "TMainForm.SelectDevice selected new IP=" + FCurrentIP);
    } else if (StartsWith(text, IPPrefix)) {
        // An empty host name makes NetworkDeviceForCurrentAddress identify the device by its
        // address.
        FCurrentHost.clear();
        FCurrentIP = text.substr(IPPrefix.size());
    }
}

// Returns null without an address, the present device if its label already names the wanted host
// or address, and otherwise a new one.
std::shared_ptr<TPramix_BaseDevice> TMainForm::NetworkDeviceForCurrentAddress() {
    const auto* previous = AsNetwork(FCurrentDevice.get());
    if (FCurrentIP.empty()) {
        return nullptr;
    }
    const std::string wanted =
        FCurrentHost.empty() ? IPPrefix + FCurrentIP : HostPrefix + FCurrentHost;
    if (previous != nullptr && NetworkLabel(*previous) == wanted) {
        return FCurrentDevice;
    }
    if (previous != nullptr) {
        Log(FMainLog,
            "TMainForm.SelectDevice free previous network device " + NetworkLabel(*previous));
    }
    return std::make_shared<TPramix_NetworkDevice>(FMainLog, 1, FCurrentIP, FCurrentHost);
}

// Clears the display, reads the selected device and shows what was read. Without a device, or if
// it cannot be opened, it stops early and leaves the display cleared and the state disconnected.
void TMainForm::CheckNewDevice() {
    Log(FMainLog, "TMainForm.CheckNewDevice clear display");
    ClearDeviceLabels();
    ClearConfigPanel();
    if (!FCurrentDevice) {
        Log(FMainLog, "TMainForm.CheckNewDevice no device");
        SetConnectState(false, false);
        return;
    }
    const std::string entry = FUi.PortNameComboBox->currentText().toStdString();
    Log(FMainLog, "TMainForm.CheckNewDevice Version und ggf. Flash einlesen von " + entry);
    // After an update the configuration of the updated device is read again.
    const bool force = FForceRead && entry == FForceReadEntry;
    std::string errorText;
    // Preset so that an exception during the read ends in the same branch as a device that could
    // not be opened.
    std::int32_t result = PramixFW::OpenError;
    // Only Cancel stays usable while the device is read: another selection
    // or a refresh would replace the device under the running read.
    DisableUI();
    try {
        result = FFirmware->GetDeviceFirmwareVersionAndFlash(force, errorText);
    } catch (const std::exception& e) {
        AddMessage(std::string("Reading the device failed: ") + e.what(), mkErrorBox);
    }
    // The handler above does not leave the method, so the controls come back after a failed read
    // too.
    EnableUI();
    if (result == PramixFW::OpenError) {
        Log(FMainLog, "TMainForm.CheckNewDevice open failed -> no device");
        SetConnectState(false, false);
        return;
    }

    TPramix_FlashVariables& record = FFirmware->FlashVariables();
    // The record has no item that forbids a bootloader update: a device whose
    // configuration could be read may get one.
    SetConnectState(true, record.Valid);
    // A fault does not end the method: the device counts as connected, and record.Valid decides
    // whether a configuration is shown.
    if (result == PramixFW::HardwareFault) {
        LogError(FMainLog, "TMainForm.CheckNewDevice read config failed");
    }
    ShowConfigPanelOf(IsESPDevice());
    if (!FFirmware->FVersionString.empty()) {
        ShowVersionLabels();
    }
    SetConfigValid(record.Valid);
    if (record.Valid) {
        Log(FMainLog, "TMainForm.CheckNewDevice Flash eingelesen von " + entry);
        ShowConfiguration();
    }
    // SelectDevice made this call before the device was read; it is repeated now that the version
    // and the record are known.
    UpdateVersionControls();

    if (result == PramixFW::WriteError) {
        const std::string text = "Can not write to device!\r\n"
                                 "Please re-power Pramix Device and click Refresh button";
        LogError(FMainLog, "TMainForm.CheckNewDevice " + text);
        AddMessage(text, mkErrorBox);
        Log(FMainLog, Stars50);
    } else {
        CheckHardFeature("CheckNewDevice", result, errorText);
    }
    ShowHardwareLabel();
}

bool TMainForm::IsESPDevice() const {
    return FCurrentDevice && FCurrentDevice->PeerType() == TPramix_PeerType::ptESP;
}

// Offers the current host, or the address if there is no host, for editing. Cancel returns before
// anything is changed.
void TMainForm::AskNetworkAddress() {
    FIpInput->SetIpInput(QString::fromStdString(FCurrentHost.empty() ? FCurrentIP : FCurrentHost));
    if (FIpInput->exec() != QDialog::Accepted) {
        return;
    }
    FCurrentHost = FIpInput->DeviceHost();
    FCurrentIP = FIpInput->DeviceIP();
    if (!FCurrentHost.empty()) {
        SelectRemembered(FHostList, HostPrefix, FCurrentHost);
        // Where the host is looked for when its entry is chosen again; this
        // address is newer than a start-up lookup still running.
        FSettings.WriteString(FCurrentHost, FCurrentIP);
        // Takes the host out of FPendingHosts, so HostAnswered ignores a late answer and can
        // neither overwrite this address nor drop the host. The entry must already be in the list
        // for its grey colour to be removed.
        EndHostLookup(FCurrentHost);
    } else {
        SelectRemembered(FIPList, IPPrefix, FCurrentIP);
    }
}

// Adds the name to the given list and to the combo box if it is new, and selects its entry in
// either case, so a name entered twice appears once.
void TMainForm::SelectRemembered(std::vector<std::string>& names, const std::string& prefix,
                                 const std::string& name) {
    QComboBox* list = FUi.PortNameComboBox;
    const QString entry = QString::fromStdString(prefix + name);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
        list->addItem(entry);
        list->setMaxVisibleItems(list->count());
        // Leaves out the two characters ": " of the prefix, so the log reads "Host=pump".
        Log(FMainLog,
            "TMainForm.SelectDevice add " + prefix.substr(0, prefix.size() - 2) + "=" + name);
    }
    // findText compares the whole text and its case by default, so names that differ only in case
    // remain separate entries.
    const int index = list->findText(entry);
    list->setCurrentIndex(index);
    FSelectedIndex = index;
    Log(FMainLog,
        "TMainForm.SelectDevice index=" + std::to_string(index) + " -> " + entry.toStdString());
}
