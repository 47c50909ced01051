// What the main window shows of the selected device: the version labels, the
// configuration panel of its device type and the states of the controls that
// depend on the connection and the firmware version.

#include "ui/MainForm.h"

#include "ui/AddressText.h"

#include "base/HexText.h"
#include "firmware/FirmwareClass.h"
#include "firmware/HardFeature.h"
#include "net/NetworkDevice.h"
#include "ui/ChangeMark.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// An ESP host name that was never set, or still the factory's placeholder.
const std::string FactoryHostNamePrefix = "a0123456789";
// BuildEspIP gives the host name edit the same start text, so a change of the name belongs in both
// places.
const QString DefaultHostName = QStringLiteral("Pramix-PLV2");
constexpr std::int32_t DefaultBaudRate = 115200;
// The record keeps the frame format in the top bit of the CAN ID, which an ID of 29 bits leaves
// free.
constexpr std::uint32_t CANExtendedBit = 0x80000000U;
constexpr std::uint16_t VersionFeatureF = 0x4000;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Shows the ID without the format bit: 0x80000123 becomes "00000123". The cast comes first because
// the record holds the ID as a signed number, negative when the bit is set.
QString CANText(std::int32_t id) {
    return Text(IntToHex(static_cast<std::uint32_t>(id) & ~CANExtendedBit, 8));
}

// The other half of the stored value: true for 0x80000123, false for 0x00000123.
bool CANExtended(std::int32_t id) {
    return (static_cast<std::uint32_t>(id) & CANExtendedBit) != 0;
}

} // namespace

void TMainForm::ClearDeviceLabels() {
    for (QLabel* label : {FUi.LabelSerialNumber, FUi.LabelHWString, FUi.LabelFirmware,
                          FUi.LabelVersionIP, FUi.LabelFPGAcode, FUi.LabelMAC}) {
        label->setText(QStringLiteral("-"));
    }
}

void TMainForm::ShowVersionLabels() {
    const TPramixFirmwareClass& fw = *FFirmware;
    FUi.LabelSerialNumber->setText(Text(IntToHex(static_cast<std::uint32_t>(fw.FSerialNumber), 8)));
    FUi.LabelHWString->setText(Text(fw.FHardFeatureText));
    FUi.LabelFirmware->setText(Text(fw.FFirmwareText));
    FUi.LabelVersionIP->setText(Text(DottedDeviceAddress(fw.FDeviceIP)));
}

// Builds the text from the record, while ShowVersionLabels and ReadConfig put FHardFeatureText
// into the same label. The call made last decides what is seen.
void TMainForm::ShowHardwareLabel() {
    const TPramix_FlashVariables& record = FFirmware->FlashVariables();
    std::string text = IsESPDevice() ? HardFeatureTextESP(record) : HardFeatureTextCF(record);
    // Only features that the version names: "not set" (FFFF) has the bit too.
    if (VersionFeaturesKnown() && (FFirmware->FHardFeature & VersionFeatureF) != 0) {
        text += ", F";
    }
    FUi.LabelHWString->setText(Text(text));
}

// Decides by device type and version alone: the start condition appears from version 109 on, PPI
// from 114 on. ShowConfiguration then narrows the serial and CAN boxes by the record, so calling
// this afterwards would undo that choice.
void TMainForm::ShowConfigPanelOf(bool esp) {
    const std::int32_t version = FFirmware->FFirmwareVersion;
    FUi.CFgbIP->setVisible(!esp);
    FUi.CFgbNickName->setVisible(!esp);
    FUi.ESPgbIP->setVisible(esp);
    FUi.ESPgbSerial->setVisible(esp);
    FUi.ESPgbHard->setVisible(esp && version > 108);
    FUi.ESPgbPPI->setVisible(esp && version > 113);
    // ESP devices show the CAN box only when the record names the feature.
    FUi.gbCAN->setVisible(!esp);
}

// Empties the settings but not the change marks, which ShowConfiguration resets.
void TMainForm::ClearConfigPanel() {
    for (QLineEdit* edit : {FUi.CFIpAddressEdit, FUi.CFSubnetmaskEdit, FUi.CFGatewayEdit,
                            FUi.ESPIpAddressEdit, FUi.ESPSubnetmaskEdit, FUi.ESPGatewayEdit,
                            FUi.HostNameEdit, FUi.CANRxIDEdit, FUi.CANTxIDEdit, FUi.NickNameEdit,
                            FUi.BaudRateEdit, FUi.HardFeature24_31Edit, FUi.PPIoffsetEdit}) {
        edit->clear();
    }
    FUi.rbDynamicIP->setChecked(true);
    for (QCheckBox* box : {FUi.cbCANRxExtended, FUi.cbCANTxExtended, FUi.CbPPIuser}) {
        box->setChecked(false);
    }
    // No entry is selected, since index 0 would already show a setting, "RefError=off" or "no
    // PPI".
    FUi.cbHard->setCurrentIndex(-1);
    FUi.comboPPIInterval->setCurrentIndex(-1);
}

void TMainForm::ShowConfiguration() {
    TPramix_FlashVariables& record = FFirmware->FlashVariables();
    const bool esp = IsESPDevice();
    for (QWidget* widget : FUi.PanelConfig->findChildren<QLineEdit*>()) {
        MarkChanged(widget, false);
    }
    for (QWidget* widget :
         {static_cast<QWidget*>(FUi.LabelHardSpecial), static_cast<QWidget*>(FUi.LabelPPIInterval),
          static_cast<QWidget*>(FUi.CbPPIuser), static_cast<QWidget*>(FUi.cbCANRxExtended),
          static_cast<QWidget*>(FUi.cbCANTxExtended)}) {
        MarkChanged(widget, false);
    }

    QLineEdit* address = esp ? FUi.ESPIpAddressEdit : FUi.CFIpAddressEdit;
    QLineEdit* subnet = esp ? FUi.ESPSubnetmaskEdit : FUi.CFSubnetmaskEdit;
    QLineEdit* gateway = esp ? FUi.ESPGatewayEdit : FUi.CFGatewayEdit;
    address->setText(Text(record.IPAddress));
    subnet->setText(Text(record.SubnetMask));
    gateway->setText(Text(record.Gateway));
    FUi.CANRxIDEdit->setText(CANText(record.CANRxID));
    FUi.cbCANRxExtended->setChecked(CANExtended(record.CANRxID));
    FUi.CANTxIDEdit->setText(CANText(record.CANTxID));
    FUi.cbCANTxExtended->setChecked(CANExtended(record.CANTxID));

    if (!esp) {
        FUi.NickNameEdit->setText(Text(record.NickName));
    } else {
        FUi.HostNameEdit->setText(Text(record.NickName));
        (HasStaticIP(record) ? FUi.rbStaticIP : FUi.rbDynamicIP)->setChecked(true);
        // A button that was checked already sends no toggle.
        EnableStaticIPEdits();
        if (record.NickName.empty() || record.NickName.rfind(FactoryHostNamePrefix, 0) == 0) {
            Log(FMainLog, "TMainForm.DisplayUpdateConfigESP old=" + record.NickName +
                              "new=" + DefaultHostName.toStdString());
            FUi.HostNameEdit->setText(DefaultHostName);
            MarkChanged(FUi.HostNameEdit, true);
            FUi.cbUpdateConfiguration->setChecked(true);
        }
        FUi.ESPgbSerial->setVisible(HasSerial(record));
        if (HasSerial(record)) {
            std::int32_t baudRate = record.BaudRate();
            if (baudRate == 0) {
                baudRate = DefaultBaudRate;
                Log(FMainLog, "TMainForm.DisplayUpdateConfigESP BaudRate old=0 new=" +
                                  std::to_string(DefaultBaudRate));
                MarkChanged(FUi.BaudRateEdit, true);
                FUi.cbUpdateConfiguration->setChecked(true);
            }
            FUi.BaudRateEdit->setText(QString::number(baudRate));
        }
        FUi.gbCAN->setVisible(HasCAN(record));
        FUi.HardFeature24_31Edit->setText(Text(IntToHex(PLVModeByte(record), 2)));
        FUi.cbHard->setCurrentIndex(RefErrorSetting(record));
    }

    FUi.CbPPIuser->setChecked(record.PPIUserDependent());
    FUi.comboPPIInterval->setCurrentIndex(record.PPIIntervalIndex());
    FUi.PPIoffsetEdit->setText(QString::number(record.PPIOffsetMs()));
}

// FConnected must be set before SetConfigValid at the end reads it. After this call the
// configuration counts as not valid, so its update box stays disabled until a record has been
// read.
void TMainForm::SetConnectState(bool connected, bool bootloaderAllowed) {
    FConnected = connected;
    FBootloaderAllowed = bootloaderAllowed;
    FUi.gbChangeConfig->setEnabled(connected);
    FUi.gbFile->setEnabled(connected);
    FUi.gbUpdate->setEnabled(connected);
    // Only hides these controls; UpdateVersionControls decides when they are shown.
    if (!connected) {
        FUi.LabelWarningRead->hide();
        FUi.ReadConfigBtn->hide();
        FUi.LabelWarningStart->hide();
    }
    for (QCheckBox* box : {FUi.cbUpdateConfiguration, FUi.cbUpdateFirmware, FUi.cbUpdateBootloader,
                           FUi.cbSwitchFactory}) {
        box->setChecked(false);
    }
    // Without a device the two boxes keep their visibility, as there is no type to choose by.
    if (FCurrentDevice) {
        FUi.cbSwitchFactory->setVisible(IsESPDevice());
        FUi.cbUpdateBootloader->setVisible(!IsESPDevice());
    }
    // A selected device that is not a network device counts as USB. The bootloader can be updated
    // over USB only, so both conditions must hold.
    const bool usb = FCurrentDevice != nullptr &&
                     dynamic_cast<const TPramix_NetworkDevice*>(FCurrentDevice.get()) == nullptr;
    FUi.cbUpdateBootloader->setEnabled(bootloaderAllowed && usb);
    SetConfigValid(false);
}

// Unchecks the update box even when the record is valid, so code that wants it checked has to do
// so after this call.
void TMainForm::SetConfigValid(bool valid) {
    FConfigValid = valid;
    FUi.cbUpdateConfiguration->setEnabled(FConnected && valid);
    FUi.cbUpdateConfiguration->setChecked(false);
}

// For a ColdFire device running its application, version 18 shows all three controls, versions 19
// to 44 only the start warning, and 45 none. Without a device the test stops at the first operand
// and everything is hidden.
void TMainForm::UpdateVersionControls() {
    const bool coldFireApplication = FCurrentDevice &&
                                     FCurrentDevice->PeerType() == TPramix_PeerType::ptColdfire &&
                                     !FFirmware->IsBootloader(FCurrentDevice.get());
    const std::int32_t version = FFirmware->FFirmwareVersion;
    FUi.LabelWarningRead->setVisible(coldFireApplication && version < 19);
    FUi.ReadConfigBtn->setVisible(coldFireApplication && version < 19);
    FUi.LabelWarningStart->setVisible(coldFireApplication && version < 45);
}

// Puts the device's value back into one edit and removes its change mark. Edits of both device
// types that share a record field share a branch; an edit that matches no branch is emptied.
void TMainForm::RestoreDeviceValue(QLineEdit* edit) {
    const TPramix_FlashVariables& record = FFirmware->FlashVariables();
    QString value;
    QCheckBox* extendedBox = nullptr;
    std::int32_t canID = 0;
    if (edit == FUi.CFIpAddressEdit || edit == FUi.ESPIpAddressEdit) {
        value = Text(record.IPAddress);
    } else if (edit == FUi.CFSubnetmaskEdit || edit == FUi.ESPSubnetmaskEdit) {
        value = Text(record.SubnetMask);
    } else if (edit == FUi.CFGatewayEdit || edit == FUi.ESPGatewayEdit) {
        value = Text(record.Gateway);
    } else if (edit == FUi.CANRxIDEdit || edit == FUi.CANTxIDEdit) {
        const bool receive = edit == FUi.CANRxIDEdit;
        // One stored value feeds both the edit and its format check box, so the box has to be
        // restored together with the edit.
        canID = receive ? record.CANRxID : record.CANTxID;
        value = CANText(canID);
        extendedBox = receive ? FUi.cbCANRxExtended : FUi.cbCANTxExtended;
    } else if (edit == FUi.HardFeature24_31Edit) {
        value = Text(IntToHex(PLVModeByte(record), 2));
    } else if (edit == FUi.BaudRateEdit) {
        // Shows the stored rate as it is, without the default that ShowConfiguration puts in for
        // 0.
        value = QString::number(record.BaudRate());
    } else if (edit == FUi.NickNameEdit || edit == FUi.HostNameEdit) {
        value = Text(record.NickName);
    }
    edit->setText(value);
    MarkChanged(edit, false);
    if (extendedBox != nullptr) {
        extendedBox->setChecked(CANExtended(canID));
        MarkChanged(extendedBox, false);
    }
}
