// The configuration panel read into a configuration record: the window maps
// its controls and their "changed" marks to the panel's values; the checks
// and the record are the configuration input's.

#include "ui/MainForm.h"

#include "firmware/ConfigInput.h"
#include "firmware/FirmwareClass.h"
#include "firmware/HardFeature.h"
#include "ui/ChangeMark.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <map>

namespace {

// Pairs the text as typed with the edit's change mark; nothing is checked or trimmed here.
TConfigText EditValue(const QLineEdit* edit) {
    return {edit->text().toStdString(), IsMarkedChanged(edit)};
}

// The caller supplies the mark separately because for some combo boxes it sits on the label beside
// them.
template <typename T> TConfigChoice<T> Choice(T value, bool changed) {
    return {value, changed};
}

std::uint8_t Selection(const QComboBox* combo) {
    // A combo box without a selection has index -1, which the cast would turn into 255; it counts
    // as entry 0 instead.
    return static_cast<std::uint8_t>(std::max(combo->currentIndex(), 0));
}

} // namespace

// Collects the panel into a TConfigInput, lets ReadConfigInput check it against the device's
// current values, and translates the first bad field back into a control. The panel has two sets
// of address edits, and the device type decides which one is read.
TPramix_FlashVariables TMainForm::GetConfig(std::string& errorText) {
    const bool esp = IsESPDevice();
    QLineEdit* address = esp ? FUi.ESPIpAddressEdit : FUi.CFIpAddressEdit;
    QLineEdit* subnet = esp ? FUi.ESPSubnetmaskEdit : FUi.CFSubnetmaskEdit;
    QLineEdit* gateway = esp ? FUi.ESPGatewayEdit : FUi.CFGatewayEdit;
    const TPramix_FlashVariables& current = FFirmware->FlashVariables();

    TConfigInput input;
    input.IPAddress = EditValue(address);
    input.SubnetMask = EditValue(subnet);
    input.Gateway = EditValue(gateway);
    input.HostName = EditValue(FUi.HostNameEdit);
    const bool dynamic = FUi.rbDynamicIP->isChecked();
    // The radio button needs no mark, as its change follows from the device's state. Dynamic
    // chosen while HasStaticIP is true compares equal and counts as changed, as does static chosen
    // while it is false.
    input.IPDynamic = Choice(dynamic, dynamic == HasStaticIP(current));
    input.CANRxID = EditValue(FUi.CANRxIDEdit);
    input.CANRxExtended =
        Choice(FUi.cbCANRxExtended->isChecked(), IsMarkedChanged(FUi.cbCANRxExtended));
    input.CANTxID = EditValue(FUi.CANTxIDEdit);
    input.CANTxExtended =
        Choice(FUi.cbCANTxExtended->isChecked(), IsMarkedChanged(FUi.cbCANTxExtended));
    input.NickName = EditValue(FUi.NickNameEdit);
    input.BaudRate = EditValue(FUi.BaudRateEdit);
    input.PLVModeInterval = EditValue(FUi.HardFeature24_31Edit);
    input.RefErrorSelection =
        Choice(Selection(FUi.cbHard),
               !FUi.LabelHardSpecial->isHidden() && IsMarkedChanged(FUi.LabelHardSpecial));
    // With the group hidden, these three inputs keep the defaults of TConfigInput.
    if (!FUi.ESPgbPPI->isHidden()) {
        input.PPIUserDependent = Choice(FUi.CbPPIuser->isChecked(), IsMarkedChanged(FUi.CbPPIuser));
        input.PPIIntervalIndex =
            Choice(Selection(FUi.comboPPIInterval), IsMarkedChanged(FUi.LabelPPIInterval));
        input.PPIOffset = EditValue(FUi.PPIoffsetEdit);
    }

    TConfigInputResult result = ReadConfigInput(current, input, esp, FMainLog);
    errorText = result.Error;
    // Built anew on each call, since the three address entries depend on the device type.
    const std::map<EConfigField, QWidget*> controls = {
        {EConfigField::IPAddress, address},
        {EConfigField::SubnetMask, subnet},
        {EConfigField::Gateway, gateway},
        {EConfigField::HostName, FUi.HostNameEdit},
        {EConfigField::IPMode, FUi.rbDynamicIP},
        {EConfigField::CANRxID, FUi.CANRxIDEdit},
        {EConfigField::CANTxID, FUi.CANTxIDEdit},
        {EConfigField::NickName, FUi.NickNameEdit},
        {EConfigField::BaudRate, FUi.BaudRateEdit},
        {EConfigField::PLVModeInterval, FUi.HardFeature24_31Edit},
        {EConfigField::RefErrorSelection, FUi.cbHard},
        {EConfigField::PPIOffset, FUi.PPIoffsetEdit},
        {EConfigField::PPIInterval, FUi.comboPPIInterval},
    };
    const auto found = controls.find(result.FirstBadField);
    // A field without an entry in the map leaves the focus where it is.
    QWidget* bad = found != controls.end() ? found->second : nullptr;
    if (bad != nullptr) {
        bad->setFocus();
    }
    // The record is returned even when errorText is filled, so the caller has to look at the text
    // before using it.
    return result.Record;
}
