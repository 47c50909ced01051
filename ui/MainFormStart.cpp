// "Start Update": the checks before anything is sent to the device, then the
// update between DisableUI and EnableUI and the device list built anew.

#include "ui/MainForm.h"

#include "base/HexText.h"
#include "firmware/FirmwareClass.h"
#include "firmware/HardFeature.h"
#include "firmware/HardFeatureFileName.h"
#include "firmware/SerialNumberCheck.h"
#include "net/PasswordScramble.h"
#include "ui/FormLogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

namespace {

// Feature codes are logged with four hex digits here, serial numbers with eight in Hex8.
std::string Hex4(std::uint32_t value) {
    return IntToHex(value, 4);
}

std::string Hex8(std::int32_t value) {
    // The cast keeps the bit pattern, so a negative number such as -1 is passed on as FFFFFFFF.
    return IntToHex(static_cast<std::uint32_t>(value), 8);
}

// Files built for this family fit every device of it.
const std::string FamilyPrefix = "PLV11";

} // namespace

void TMainForm::StartBtnClick() {
    Log(FMainLog, "TMainForm.StartBtnClick");
    // The update sets this again when it succeeds; cleared here, so a value from an earlier start
    // cannot carry over.
    FForceRead = false;
    std::string configErrors;
    // configErrors is only filled here. CheckStartInputs looks at it when the configuration box is
    // ticked, so a bad entry in the panel does not block a plain firmware update.
    TPramix_FlashVariables record = GetConfig(configErrors);
    if (!CheckStartInputs(record, configErrors)) {
        return;
    }
    // Copied only after the checks, because CheckFirmwareFile may have put a hard feature into the
    // record. With the box clear, FConfigCopy keeps its earlier content, which DoUpdate still
    // sends if it is valid and marked changed.
    if (FUi.cbUpdateConfiguration->isChecked()) {
        FConfigCopy = record;
    }
    Log(FMainLog, "TMainForm.StartBtnClick -> DisableUI");
    DisableUI();
    // Cancel has to work while DoUpdate runs, so it is enabled after DisableUI.
    FUi.CancelBtn->setEnabled(true);
    // A request left from an earlier run would make UpdateConfiguration end this one before the
    // firmware step.
    FCancelRequested = false;
    // Preset to a failure: if DoUpdate throws, the value still differs from FlashUnchanged and the
    // device list is built anew below.
    std::int32_t result = PramixFW::InvalidParameter;
    try {
        Log(FMainLog, "TMainForm.StartBtnClick -> DoUpdate");
        result = DoUpdate();
        // The firmware object may hold another device after the update; the form has to follow it
        // before the list is rebuilt.
        if (FFirmware->Device() != FCurrentDevice) {
            Log(FMainLog, "TMainForm.StartBtnClick BaseDevice changed: old=" +
                              FUi.PortNameComboBox->currentText().toStdString() +
                              " new=" + FFirmware->DeviceLabel());
            FCurrentDevice = FFirmware->Device();
        }
    } catch (const std::exception& e) {
        // Nothing may leave a slot of the window: the failure is shown, and
        // the window is enabled and the device list built anew as after any
        // other failure.
        AddMessage(std::string("Update failed: ") + e.what(), mkErrorBox);
        AsteriskLine();
    }
    EnableUI();
    FUi.CancelBtn->setEnabled(false);
    // FlashUnchanged from a configuration step with nothing after it means the device was left as
    // it was, so the list stays. Every other result, failure and cancel included, rebuilds it.
    if (result != PramixFW::FlashUnchanged) {
        Log(FMainLog, "TMainForm.StartBtnClick enumerate again");
        Log(FMainLog, "TMainForm.StartBtnClick -> ListDevices");
        ListDevices();
    }
    for (QCheckBox* box :
         {FUi.cbUpdateConfiguration, FUi.cbUpdateFirmware, FUi.cbUpdateBootloader}) {
        box->setChecked(false);
    }
    Log(FMainLog, "TMainForm.StartBtnClick END");
}

// The first failed check ends the sequence. The login comes last, so a password is asked for only
// when nothing else stands in the way. The record is not const because CheckFirmwareFile may
// complete it.
bool TMainForm::CheckStartInputs(TPramix_FlashVariables& record, const std::string& configErrors) {
    if (FUi.cbUpdateConfiguration->isChecked()) {
        if (!configErrors.empty()) {
            AddMessage(configErrors, mkErrorBox);
            AsteriskLine();
            return false;
        }
        // An ESP device must have a name, so an empty one is refused; for other devices it is a
        // way to clear the nickname and needs only a Yes.
        if (record.NickName.empty()) {
            if (IsESPDevice()) {
                AddMessage("Host name missing", mkErrorBox);
                AsteriskLine();
                return false;
            }
            if (!Confirm("Do you really want to clear the nickname?")) {
                return false;
            }
        }
    }
    // Switching to the factory firmware needs no file: firmware and factory ticked without the
    // bootloader gives false. A ticked bootloader makes it true in any case.
    const bool fileNeeded =
        (FUi.cbUpdateFirmware->isChecked() && !FUi.cbSwitchFactory->isChecked()) ||
        FUi.cbUpdateBootloader->isChecked();
    if (fileNeeded && !CheckFirmwareFile(record)) {
        return false;
    }
    if (!CheckSerialNumber(record)) {
        return false;
    }
    if (FFirmware->CheckRemoteAccess() != PramixFW::NoError) {
        AddMessage("Action via network not supported", mkErrorBox);
        AsteriskLine();
        return false;
    }
    return CheckLogin() == PramixFW::NoError;
}

bool TMainForm::CheckFirmwareFile(TPramix_FlashVariables& record) {
    const std::string name = SelectedFile();
    const QFileInfo file(QString::fromStdString(name));
    // isFile is false for a folder too, so a path that exists but names a directory is also
    // refused.
    if (name.empty() || !file.isFile()) {
        AddMessage("File " + name + " not found", mkErrorBox);
        AsteriskLine();
        FUi.FileNameComboBox->setFocus();
        return false;
    }
    Log(FMainLog, "TMainForm.StartBtnClick Filename=" + name);
    const std::string baseName = file.fileName().toStdString();
    const std::uint16_t fromName = GetHardFeatureFromFileName(baseName, FMainLog);
    Log(FMainLog, "TMainForm.StartBtnClick Hardfeature: File=" + Hex4(fromName) +
                      ", config=" + Hex4(record.HardFeature));
    // A device without a feature takes the one in the file name. The comparison further down would
    // then find both equal, so the method can return at once.
    if (record.HardFeature == PramixHardFeatureNotSet && fromName != PramixHardFeatureNotSet) {
        Log(FMainLog, "TMainForm.StartBtnClick Set HardFeature from filename " + Hex4(fromName));
        SetHardFeature(record, fromName);
        return true;
    }
    if (record.HardFeature == PramixHardFeatureNotSet) {
        // Names the device's version string, which tells where the features
        // should have come from.
        AddMessage("Device Feature missing!\r\nDevice Version String: " +
                       FFirmware->FVersionString + "\r\nPlease contact Pramix",
                   mkErrorBox);
        AsteriskLine();
        return false;
    }
    // rfind with position 0 matches only at the start: "PLV11_a.bin" gives 0 and skips the
    // question, "x_PLV11.bin" does not. A file name without a feature also leads to the question,
    // since the record's feature is set by now.
    if (baseName.rfind(FamilyPrefix, 0) != 0 && !IsESPDevice() && fromName != record.HardFeature) {
        const std::string text =
            "Selected firmware may not fit device features " + HardFeatureTextCF(record) + "!";
        LogWarning(FMainLog, "TMainForm.StartBtnClick " + text + " Filename=" + name);
        if (!Confirm(text + "\r\nContinue?")) {
            FUi.FileNameComboBox->setFocus();
            return false;
        }
    }
    return true;
}

// Runs whichever boxes are ticked. The decision is made by CheckSerialNumberRule from the record's
// number, the device's number, the device type and the change mark; this method only turns the
// verdict into log, message and return value.
bool TMainForm::CheckSerialNumber(const TPramix_FlashVariables& record) {
    Log(FMainLog, "TMainForm.CheckSerialNumber: " + Hex8(record.SerialNumber));
    const TSerialNumberCheck check =
        CheckSerialNumberRule(static_cast<std::uint32_t>(record.SerialNumber),
                              static_cast<std::uint32_t>(FFirmware->FSerialNumber), !IsESPDevice(),
                              record.IsChanged(PramixChanged::SerialNumber));
    switch (check.Verdict) {
    case ESerialNumberVerdict::Ok:
        Log(FMainLog, check.LogText);
        return true;
    case ESerialNumberVerdict::Ignore:
        LogWarning(FMainLog, check.LogText);
        return true;
    // Leaves the switch for the refusal below, which is also where a verdict without a case of its
    // own would end up.
    case ESerialNumberVerdict::Refuse:
        break;
    }
    AddMessage(check.Message, mkErrorBox);
    AsteriskLine();
    return false;
}

std::int32_t TMainForm::CheckLogin() {
    if (FFirmware->LoginNeeded()) {
        Log(FMainLog, "TMainForm.CheckLogin: LoginNeeded");
        // The dialog opens only when no password is held, so one entered earlier serves later
        // starts as well.
        if (!FLoginPassword && FLogin->exec() == QDialog::Accepted) {
            FLoginPassword = FLogin->Password();
        }
        if (!FLoginPassword) {
            AddMessage("Password missing", mkErrorBox);
            AsteriskLine();
            return PramixFW::InvalidParameter;
        }
    } else {
        // A device without login drops the held password, so the next one that needs a login asks
        // afresh.
        FLoginPassword.reset();
    }
    // Reached on both paths: without a login the empty string is handed over in place of an
    // earlier password.
    FFirmware->SetCryptPassword(FLoginPassword ? ScramblePassword(*FLoginPassword) : std::string());
    return PramixFW::NoError;
}

// Closing the box with Escape counts as No, because Qt takes the No button as the escape button
// here.
bool TMainForm::Confirm(const std::string& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Qt's default would render a text that looks like HTML as markup; file and device texts are
    // to appear as they are.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

// Blocks until the user clicks Ok, which UpdateFirmware uses to wait for the device to be
// repowered.
void TMainForm::Inform(const std::string& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
