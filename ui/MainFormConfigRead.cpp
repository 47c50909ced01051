// Reading the configuration of the selected device again, and what the
// window does when the device does not name its hardware features.

#include "ui/MainForm.h"

#include "base/HexText.h"
#include "firmware/FirmwareClass.h"
#include "firmware/HardFeature.h"
#include "net/NetworkDevice.h"
#include "ui/FormHardFeature.h"

#include <QLabel>
#include <exception>

namespace {
const std::string Stars50(50, '*');
// Features of the version string above this are not a valid code.
constexpr std::uint16_t VersionFeatureLimit = 0x8000;
} // namespace

// The remote access check comes before ReadConfig, so a refused read leaves the panel as it is and
// only adds a message.
void TMainForm::ReadConfigBtnClick() {
    Log(FMainLog, "TMainForm.ReadConfigBtnClick");
    if (FFirmware->CheckRemoteAccess() != PramixFW::NoError) {
        AddMessage("Reading configuration via network not supported", mkErrorBox);
        Log(FMainLog, Stars50);
        return;
    }
    ReadConfig();
}

// The result starts as ReadError, so a read that ends in a std::exception is handled below like
// one that returned an error. EnableUI runs in both cases.
void TMainForm::ReadConfig() {
    // Emptied before the read, so that after a failure the fields do not show values of an earlier
    // read.
    ClearConfigPanel();
    std::int32_t result = PramixFW::ReadError;
    DisableUI();
    try {
        result = FFirmware->ReadConfiguration();
    } catch (const std::exception& e) {
        AddMessage(std::string("Reading the configuration failed: ") + e.what(), mkErrorBox);
    }
    EnableUI();
    TPramix_FlashVariables& record = FFirmware->FlashVariables();
    if (result == PramixFW::NoError) {
        FUi.LabelHWString->setText(QString::fromStdString(FFirmware->FHardFeatureText));
        // A read can succeed and still give a record that is not valid; the panel then stays
        // empty. SetConfigValid has to come before ShowConfiguration, because it unchecks the
        // update box that ShowConfiguration may check.
        SetConfigValid(record.Valid);
        if (record.Valid) {
            ShowConfiguration();
        }
    }
    CheckHardFeature("ReadConfig", result, "");
}

// Fills in a missing feature word, first from the version, then by asking the user. The user is
// asked only when the rest of the record is valid; otherwise messages are all that follows.
void TMainForm::CheckHardFeature(const char* operation, std::int32_t result,
                                 const std::string& errorText) {
    TPramix_FlashVariables& record = FFirmware->FlashVariables();
    if (record.HardFeature != PramixHardFeatureNotSet) {
        return;
    }
    const std::string name = std::string("TMainForm.") + operation;
    const std::uint16_t fromVersion = FFirmware->FHardFeature;
    if (VersionFeaturesKnown()) {
        Log(FMainLog, name + " HardFeature aus Version übernehmen " + IntToHex(fromVersion, 4));
        SetHardFeature(record, fromVersion);
        return;
    }
    // Empty for other results, so it can be put in front of each text below without a further
    // test.
    const std::string clockError =
        result == PramixFW::ReferenceClockError ? errorText + "\r\n" : std::string();
    if (record.Valid) {
        const std::string versionString =
            FFirmware->FVersionString.empty() ? "unknown" : FFirmware->FVersionString;
        const std::string warning =
            "WARNING: Device Feature missing!\r\nDevice Version String: " + versionString;
        std::uint16_t chosen = 0;
        if (AskHardFeature(clockError + warning, chosen)) {
            Log(FMainLog, name + " HardFeature from user input " + IntToHex(chosen, 4));
            SetHardFeature(record, chosen);
        } else {
            AddMessage(clockError + warning + "\r\nPlease contact Pramix", mkError);
            Log(FMainLog, Stars50);
        }
        return;
    }
    std::string text = clockError + "Unknown hardware configuration!";
    if (!IsESPDevice()) {
        text += "\r\nPlease read configuration from device.";
    }
    AddMessage(text, mkErrorBox);
    // A network device whose read failed is connected anew at the next
    // refresh, which may get past a passing fault.
    if (result == PramixFW::HardwareFault &&
        dynamic_cast<const TPramix_NetworkDevice*>(FCurrentDevice.get()) != nullptr) {
        AddMessage("Please retry: click refresh button", mkWarning);
    }
    Log(FMainLog, Stars50);
}

// Codes from 0x0001 to 0x7FFF pass. Zero and codes from 0x8000 up, such as 0xFFFF, do not.
bool TMainForm::VersionFeaturesKnown() const {
    return FFirmware->FHardFeature != 0 && FFirmware->FHardFeature < VersionFeatureLimit;
}

// The dialog is modal, so the call returns when it is closed. On cancel the caller's value is left
// untouched.
bool TMainForm::AskHardFeature(const std::string& text, std::uint16_t& features) {
    FHardFeature->Prepare(QString::fromStdString(text));
    if (FHardFeature->exec() != QDialog::Accepted) {
        return false;
    }
    features = FHardFeature->ChosenFeatures();
    return true;
}
