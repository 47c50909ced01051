// The update behind "Start Update": the configuration step, then the firmware
// or bootloader update or the switch to the factory firmware, and Cancel.

#include "ui/MainForm.h"

#include "firmware/FirmwareClass.h"
#include "firmware/FirmwareInspection.h"
#include "net/NetworkDevice.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>

namespace {

// Moves `name` to the front of `names`.
void MoveToFront(std::vector<std::string>& names, const std::string& name) {
    // Every occurrence is removed before the insert, so the name ends up in the list once: {a, b,
    // c} with c becomes {c, a, b}, and an absent name is simply added. `name` must not refer to an
    // element of `names`, since erasing moves the elements; the callers pass local strings.
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    names.insert(names.begin(), name);
}

} // namespace

void TMainForm::AsteriskLine() {
    Log(FMainLog, std::string(50, '*'));
}

void TMainForm::CancelBtnClick() {
    Log(FMainLog, "TMainForm.CancelBtnClick");
    // Past the point of no return the update runs to its end.
    if (FFirmware->ProgrammingStarted()) {
        AddMessage("Programming has started and cannot be canceled; waiting for the device",
                   mkInfo);
        return;
    }
    FCancelRequested = true;
    FFirmware->FCancel = true;
    // The command stops at its next check; until then the button says so
    // and cannot be pressed twice.
    FUi.CancelBtn->setText(TUiText::tr("Canceling…"));
    FUi.CancelBtn->setEnabled(false);
}

std::int32_t TMainForm::DoUpdate() {
    std::int32_t result = PramixFW::NoError;
    if (FUi.cbUpdateConfiguration->isChecked() || (FConfigCopy.Valid && FConfigCopy.Changed != 0)) {
        if (!UpdateConfiguration(result)) {
            return result;
        }
    }
    if (FUi.cbUpdateFirmware->isChecked() || FUi.cbUpdateBootloader->isChecked() ||
        FUi.cbSwitchFactory->isChecked()) {
        result = UpdateFirmware();
    }
    return result;
}

// The return value tells DoUpdate whether to go on, `result` carries the code. The two are
// separate: an error may still return true, and a successful configuration returns false when
// Cancel was pressed before the firmware step.
bool TMainForm::UpdateConfiguration(std::int32_t& result) {
    Log(FMainLog, "TMainForm.DoUpdate SetFlashVariables");
    const bool firmwareFollows =
        FUi.cbUpdateFirmware->isChecked() || FUi.cbUpdateBootloader->isChecked();
    // The first argument is true only when no firmware or bootloader update follows.
    result = FFirmware->SetFlashVariables(!firmwareFollows, FConfigCopy);
    std::string message;
    switch (result) {
    case PramixFW::NoError:
        message = "Firmware configuration set";
        if (dynamic_cast<const TPramix_NetworkDevice*>(FCurrentDevice.get()) != nullptr) {
            TakeNewNetworkAddress();
        }
        break;
    case PramixFW::FlashUnchanged:
        message = "Firmware configuration already set; remain unchanged";
        break;
    // Ends the command even when a firmware update was to follow, because the device did not come
    // back from its reset.
    case PramixFW::NoReset:
        AddMessage("Device reset failed. Please re-power Pramix device and then click ok.",
                   mkErrorBox);
        AsteriskLine();
        return false;
    default:
        AddMessage("Error during setting firmware configuration: " + ResultToText(result), mkError);
        AsteriskLine();
        break;
    }
    // Empty after an error, which the default case has already reported.
    if (!message.empty()) {
        AddMessage(message, mkInfoBold);
        AsteriskLine();
    }
    // A Cancel pressed during the configuration step, or a No to one of its
    // questions, ends the whole command: the firmware is not updated.
    if (firmwareFollows &&
        (FCancelRequested || result == PramixFW::Canceled || result == PramixFW::TooManyUser)) {
        Log(FMainLog, "TMainForm.DoUpdate firmware update not started: " +
                          std::string(FCancelRequested ? "canceled" : ResultToText(result)));
        AddMessage("Firmware update canceled", mkWarning);
        // The configuration may have succeeded before Cancel took effect, leaving NoError here;
        // the caller is to see a cancelled command instead.
        if (FCancelRequested) {
            result = PramixFW::Canceled;
        }
        return false;
    }
    return true;
}

void TMainForm::TakeNewNetworkAddress() {
    const std::string newHost = FFirmware->FHostName;
    const std::string newIP = FFirmware->FLastIP;
    // Read before the box is cleared below, after which the old selection would be lost.
    const std::string entry = FUi.PortNameComboBox->currentText().toStdString();
    Log(FMainLog, "TMainForm.DoUpdate remote newHost=" + newHost + ", newIP=" + newIP +
                      ", selected=" + entry);
    FForceRead = true;
    // Stands as it is when the device reported neither a name nor an address; otherwise the last
    // line replaces it.
    FForceReadEntry = entry;
    if (newHost.empty() && newIP.empty()) {
        return;
    }
    // The setting is keyed by host name, so the old key has to go before FCurrentHost changes, or
    // a renamed device would leave its former name behind.
    if (!FCurrentHost.empty()) {
        Log(FMainLog, "TMainForm.DoUpdate remote delete setting " + FCurrentHost);
        FSettings.DeleteKeys({FCurrentHost});
    }
    Log(FMainLog, "TMainForm.DoUpdate remote -> Auswahlbox löschen");
    FUi.PortNameComboBox->clear();
    FUsbEntries.clear();
    if (!newHost.empty()) {
        FCurrentHost = newHost;
        FIpInput->SetIpInput(QString::fromStdString(newHost));
        MoveToFront(FHostList, newHost);
    }
    if (!newIP.empty()) {
        FCurrentIP = newIP;
        // Also empties FCurrentHost when only an address is known, so that the entry below becomes
        // "IP: ..." and not the old host. With a host "lab" it becomes "Host: lab", whether or not
        // an address is known.
        FCurrentHost = newHost;
        FIpInput->SetIpInput(QString::fromStdString(newIP));
        MoveToFront(FIPList, newIP);
    }
    if (!newHost.empty() && !newIP.empty()) {
        Log(FMainLog, "TMainForm.DoUpdate remote new setting " + newHost + "=" + newIP);
        FSettings.WriteString(newHost, newIP);
    }
    // The entry the rebuilt list selects for the device under its new name.
    FForceReadEntry = FCurrentHost.empty() ? "IP: " + FCurrentIP : "Host: " + FCurrentHost;
}

bool TMainForm::ForceESPImage(const std::string& file) {
    if (!FCurrentDevice || FCurrentDevice->PeerType() != TPramix_PeerType::ptESP)
        return false;
    const std::string question =
        ESPForceQuestion(file, InspectFirmwareFile(file), FFirmware->FFirmwareVersion);
    return !question.empty() && Confirm(question);
}

std::int32_t TMainForm::UpdateFirmware() {
    std::int32_t result = PramixFW::NoError;
    if (FUi.cbSwitchFactory->isChecked()) {
        if (!Confirm("Switch " + FFirmware->DeviceLabel() +
                     " back to its factory firmware? The update firmware stays on the device "
                     "but no longer runs.")) {
            Log(FMainLog, "TMainForm.DoUpdate factory switch not confirmed");
            AddMessage("Switch back to factory firmware canceled", mkWarning);
            return PramixFW::Canceled;
        }
        result = FFirmware->SwitchFactoryPartition();
    } else {
        const std::string file = SelectedFile();
        RememberFile(file);
        Log(FMainLog, "TMainForm.DoUpdate FirmwareUpdate File=" + file);
        FFirmware->FForce = ForceESPImage(file);
        result = FFirmware->DoUpdate(file, FUi.cbUpdateBootloader->isChecked(),
                                     FFirmware->FlashVariables().SerialNumber);
        if (result == PramixFW::FlashUnchanged && !FFirmware->FForce &&
            Confirm("The device already holds this firmware. Write it anyway?")) {
            Log(FMainLog, "TMainForm.DoUpdate unchanged -> write anyway");
            FFirmware->FForce = true;
            result = FFirmware->DoUpdate(file, FUi.cbUpdateBootloader->isChecked(),
                                         FFirmware->FlashVariables().SerialNumber);
        }
        FFirmware->FForce = false;
    }
    if (result == PramixFW::FlashUnchanged) {
        Log(FMainLog, "TMainForm.DoUpdate unchanged: nothing written");
        AddMessage("The device already holds this firmware: nothing was written", mkInfoBold);
        AsteriskLine();
    } else if (result == PramixFW::NoError) {
        FForceRead = true;
        FForceReadEntry = FUi.PortNameComboBox->currentText().toStdString();
        Log(FMainLog, "TMainForm.DoUpdate Firmware update was successful");
        AddMessage("Firmware update was successful", mkInfoBold);
        AsteriskLine();
    } else if (result == PramixFW::RepowerNeeded) {
        const std::string text =
            "Bootloader updated!\r\nPlease first repower device and then click ok.";
        Log(FMainLog, "TMainForm.DoUpdate " + text);
        Inform(text);
    } else if (result == PramixFW::Canceled) {
        // A cancel is the user's choice, not an error.
        AddMessage("Firmware update canceled", mkWarning);
        AsteriskLine();
    } else {
        AddMessage("Error during firmware update: " + ResultToText(result), mkError);
        AsteriskLine();
    }
    return result;
}
