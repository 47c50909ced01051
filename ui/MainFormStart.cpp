// "Start Update": the checks before anything is sent to the device, then the
// update between DisableUI and EnableUI and the device list built anew.

#include "ui/MainForm.h"

#include "firmware/FirmwareClass.h"
#include "firmware/UpdatePreflight.h"
#include "ui/FormLogin.h"
#include "ui/FormSplash.h"
#include "ui/MessageTexts.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

void TMainForm::StartBtnClick() {
    Log(FMainLog, "TMainForm.StartBtnClick");
    FForceRead = false;
    std::string configErrors;
    TPramix_FlashVariables record = GetConfig(configErrors);
    if (!CheckStartInputs(record, configErrors)) {
        return;
    }
    if (FUi.cbUpdateConfiguration->isChecked()) {
        FConfigCopy = record;
    }
    Log(FMainLog, "TMainForm.StartBtnClick -> DisableUI");
    DisableUI();
    const std::int64_t outcomeBefore = FFirmware->Outcome().StartMs;
    FUi.CancelBtn->setEnabled(true);
    FCancelRequested = false;
    std::int32_t result = PramixFW::InvalidParameter;
    try {
        Log(FMainLog, "TMainForm.StartBtnClick -> DoUpdate");
        result = DoUpdate();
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
    if (result != PramixFW::FlashUnchanged) {
        Log(FMainLog, "TMainForm.StartBtnClick enumerate again");
        Log(FMainLog, "TMainForm.StartBtnClick -> ListDevices");
        ListDevices();
    }
    for (QCheckBox* box :
         {FUi.cbUpdateConfiguration, FUi.cbUpdateFirmware, FUi.cbUpdateBootloader}) {
        box->setChecked(false);
    }
    ShowOutcome(outcomeBefore);
    Log(FMainLog, "TMainForm.StartBtnClick END");
}

bool TMainForm::CheckStartInputs(TPramix_FlashVariables& record, const std::string& configErrors) {
    if (FUi.cbUpdateConfiguration->isChecked()) {
        if (!configErrors.empty()) {
            AddMessage(configErrors, mkErrorBox);
            AsteriskLine();
            return false;
        }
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
    const bool fileNeeded =
        (FUi.cbUpdateFirmware->isChecked() && !FUi.cbSwitchFactory->isChecked()) ||
        FUi.cbUpdateBootloader->isChecked();
    TPreflightRequest request;
    request.WritesConfiguration = FUi.cbUpdateConfiguration->isChecked();
    if (fileNeeded)
        request.File = SelectedFile();
    const TUpdatePreflight preflight = CheckUpdatePreflight(*FFirmware, record, request);
    TPreflightAnswers answers;
    answers.Ask = [this](const TPreflightStep& question) {
        if (Confirm(question.Text))
            return true;
        if (question.ConcernsFile)
            FUi.FileNameComboBox->setFocus();
        return false;
    };
    answers.Refuse = [this](const TPreflightStep& refusal) {
        AddMessage(refusal.Text, mkErrorBox);
        AsteriskLine();
        if (refusal.ConcernsFile)
            FUi.FileNameComboBox->setFocus();
    };
    answers.Password = [this]() {
        if (!FLoginPassword && FLogin->exec() == QDialog::Accepted)
            FLoginPassword = FLogin->Password();
        return FLoginPassword;
    };
    if (RunUpdatePreflight(*FFirmware, preflight, answers) != PramixFW::NoError)
        return false;
    if (!FFirmware->LoginNeeded())
        FLoginPassword.reset();
    record = preflight.Record;
    return true;
}

bool TMainForm::Confirm(const std::string& text) {
    FSplash->HideSplash();
    QMessageBox box(QMessageBox::Question, TUiText::tr("Confirm"), TranslatedLines(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void TMainForm::Inform(const std::string& text) {
    FSplash->HideSplash();
    QMessageBox box(QMessageBox::Information, TUiText::tr("Information"), TranslatedLines(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
