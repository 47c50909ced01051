// The controls around the commands: the update check boxes, the firmware file
// selection, the change marking of the configuration panel and its key
// filters.

#include "ui/MainForm.h"

#include "base/HexText.h"
#include "firmware/FirmwareClass.h"
#include "firmware/HardFeature.h"
#include "ui/ChangeMark.h"
#include "ui/PanelKeyFilter.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace {
constexpr std::uint32_t CANExtendedBit = 0x80000000U;
// The kind of file the device takes comes first, and the dialog opens on it.
QString FirmwareFilter(bool esp) {
    const QString srecord = TUiText::tr("S-Record files (*.s19)");
    const QString image = TUiText::tr("ESP-Binary (*.bin)");
    return esp ? image + QStringLiteral(";;") + srecord : srecord + QStringLiteral(";;") + image;
}
} // namespace

void TMainForm::WireCommands() {
    connect(FUi.StartBtn, &QPushButton::clicked, this, &TMainForm::StartBtnClick);
    connect(FUi.CancelBtn, &QPushButton::clicked, this, &TMainForm::CancelBtnClick);
    connect(FUi.BrowseBtn, &QPushButton::clicked, this, &TMainForm::BrowseBtnClick);
    WireFileSummary();
    // Also on changes made by the window itself (a device that needs its
    // configuration written checks the box), so that Start follows the boxes.
    for (QCheckBox* box : {FUi.cbUpdateConfiguration, FUi.cbUpdateFirmware, FUi.cbUpdateBootloader,
                           FUi.cbSwitchFactory}) {
        connect(box, &QCheckBox::toggled, this, [this, box] { CheckBoxClick(box); });
    }
    connect(FUi.CbPPIuser, &QCheckBox::clicked, this, [this] { CheckBoxClick(FUi.CbPPIuser); });
    for (QCheckBox* box : {FUi.cbCANRxExtended, FUi.cbCANTxExtended}) {
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxCANClick(box); });
    }
    for (QRadioButton* button : {FUi.rbDynamicIP, FUi.rbStaticIP}) {
        connect(button, &QRadioButton::toggled, this, &TMainForm::RaioIPClick);
    }
    for (QComboBox* combo : {FUi.comboPPIInterval, FUi.cbHard}) {
        connect(combo, &QComboBox::activated, this, [this, combo] { ComboChange(combo); });
    }

    FKeyFilter = new TPanelKeyFilter(this, [this](QLineEdit* edit) { RestoreDeviceValue(edit); });
    const std::pair<QLineEdit*, EInputFilter> filtered[] = {
        {FUi.CFIpAddressEdit, EInputFilter::IPv4},     {FUi.CFSubnetmaskEdit, EInputFilter::IPv4},
        {FUi.CFGatewayEdit, EInputFilter::IPv4},       {FUi.ESPIpAddressEdit, EInputFilter::IPv4},
        {FUi.ESPSubnetmaskEdit, EInputFilter::IPv4},   {FUi.ESPGatewayEdit, EInputFilter::IPv4},
        {FUi.CANRxIDEdit, EInputFilter::Hex},          {FUi.CANTxIDEdit, EInputFilter::Hex},
        {FUi.HardFeature24_31Edit, EInputFilter::Hex}, {FUi.BaudRateEdit, EInputFilter::Digits},
        {FUi.NickNameEdit, EInputFilter::NickName},    {FUi.HostNameEdit, EInputFilter::HostName},
    };
    for (const auto& [edit, filter] : filtered) {
        FKeyFilter->Attach(edit, filter);
    }
    for (QLineEdit* edit : FUi.PanelConfig->findChildren<QLineEdit*>()) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { EditChange(edit); });
    }
}

void TMainForm::CheckBoxClick(QCheckBox* box) {
    Log(FMainLog, "TMainForm.CheckBoxClick " + box->objectName().toStdString());
    const bool fileNeeded =
        (FUi.cbUpdateFirmware->isChecked() && !FUi.cbSwitchFactory->isChecked()) ||
        FUi.cbUpdateBootloader->isChecked();
    FUi.FileNameComboBox->setEnabled(fileNeeded);
    FUi.BrowseBtn->setEnabled(fileNeeded);
    MarkChanged(FUi.FileNameComboBox, fileNeeded);
    if (box == FUi.CbPPIuser) {
        MarkChanged(FUi.CbPPIuser,
                    FUi.CbPPIuser->isChecked() != FFirmware->FlashVariables().PPIUserDependent());
    }
    if (box == FUi.cbUpdateBootloader && box->isChecked()) {
        FUi.cbUpdateFirmware->setChecked(false);
    } else if (box == FUi.cbUpdateFirmware && box->isChecked()) {
        FUi.cbUpdateBootloader->setChecked(false);
    }
    // The factory switch is a command of its own: Start asks before it runs.
    FUi.StartBtn->setEnabled(
        FUi.cbUpdateConfiguration->isChecked() || FUi.cbUpdateFirmware->isChecked() ||
        FUi.cbUpdateBootloader->isChecked() || FUi.cbSwitchFactory->isChecked());
}

// Marks the field on any typing, without a comparison, so typing the old value again leaves the
// mark.
void TMainForm::EditChange(QLineEdit* edit) {
    MarkChanged(edit, true);
}

// The mark goes on the label beside the combo box, not on the box itself.
void TMainForm::ComboChange(QWidget* combo) {
    if (combo == FUi.comboPPIInterval) {
        MarkChanged(FUi.LabelPPIInterval, true);
    } else if (combo == FUi.cbHard) {
        MarkChanged(FUi.LabelHardSpecial, true);
    }
}

// Compares with the device record, so a second click that restores the device's state removes the
// mark. For an identifier of 0x80000123 the device is extended, and an unchecked box is marked.
void TMainForm::CheckBoxCANClick(QCheckBox* box) {
    const TPramix_FlashVariables& record = FFirmware->FlashVariables();
    const std::int32_t id = box == FUi.cbCANRxExtended ? record.CANRxID : record.CANTxID;
    // The identifier is signed and the tested bit is its sign bit, hence the cast before masking.
    const bool deviceExtended = (static_cast<std::uint32_t>(id) & CANExtendedBit) != 0;
    MarkChanged(box, box->isChecked() != deviceExtended);
}

void TMainForm::RaioIPClick() {
    const bool staticIP = FUi.rbStaticIP->isChecked();
    QRadioButton* button = staticIP ? FUi.rbStaticIP : FUi.rbDynamicIP;
    Log(FMainLog,
        "TMainForm.RaioIPClick Radio=" + button->objectName().toStdString() +
            " IsHardESPstaticIP=" + (HasStaticIP(FFirmware->FlashVariables()) ? "True" : "False"));
    EnableStaticIPEdits();
}

void TMainForm::EnableStaticIPEdits() {
    const bool staticIP = FUi.rbStaticIP->isChecked();
    auto* form = qobject_cast<QFormLayout*>(FUi.ESPgbIP->layout());
    for (QLineEdit* edit : {FUi.ESPIpAddressEdit, FUi.ESPSubnetmaskEdit, FUi.ESPGatewayEdit}) {
        edit->setEnabled(staticIP);
        if (QWidget* label = form->labelForField(edit)) {
            label->setEnabled(staticIP);
        }
    }
}

void TMainForm::BrowseBtnClick() {
    QFileDialog dialog(this, TUiText::tr("Open"), FFirmwareDirectory,
                       FirmwareFilter(IsESPDevice()));
    dialog.setObjectName(QStringLiteral("FirmwareOpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    ChooseFirmwareFile(dialog.selectedFiles().constFirst());
}

void TMainForm::ChooseFirmwareFile(const QString& file) {
    Log(FMainLog, "TMainForm.ChooseFirmwareFile " + file.toStdString());
    FFirmwareDirectory = QFileInfo(file).absolutePath();
    RememberFile(file.toStdString());
}

// Moves the file to the front without duplicates: choosing b in the list a, b, c gives b, a, c.
// The refilled combo box then selects it.
void TMainForm::RememberFile(const std::string& file) {
    FRecentFiles.erase(std::remove(FRecentFiles.begin(), FRecentFiles.end(), file),
                       FRecentFiles.end());
    FRecentFiles.insert(FRecentFiles.begin(), file);
    FillFileNameComboBox();
}

void TMainForm::FillFileNameComboBox() {
    FUi.FileNameComboBox->clear();
    for (const std::string& file : FRecentFiles) {
        FUi.FileNameComboBox->addItem(QString::fromStdString(file));
    }
    // The first entry is the file chosen last; -1 leaves nothing selected when there are no files.
    FUi.FileNameComboBox->setCurrentIndex(FRecentFiles.empty() ? -1 : 0);
}

std::string TMainForm::SelectedFile() const {
    return FUi.FileNameComboBox->currentText().toStdString();
}
