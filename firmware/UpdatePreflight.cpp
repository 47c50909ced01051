#include "firmware/UpdatePreflight.h"

#include "base/HexText.h"
#include "base/LogUnit.h"
#include "base/TextHelpers.h"
#include "firmware/FirmwareFileKind.h"
#include "firmware/HardFeature.h"
#include "firmware/HardFeatureFileName.h"
#include "firmware/NetworkSettingsCheck.h"
#include "firmware/SerialNumberCheck.h"
#include "net/PasswordScramble.h"

#include <filesystem>

namespace {

// Files built for this family fit every device of it.
const std::string FamilyPrefix = "PLV11";

const std::string LogPrefix = "TMainForm.StartBtnClick ";

std::string Hex4(std::uint32_t value) {
    return IntToHex(value, 4);
}

TPreflightStep Refusal(const std::string& text, std::int32_t result, bool file = false) {
    return {EPreflightStep::Refuse, text, result, file};
}

// The file's features against the record's; false when a refusal ends the
// steps.
bool CheckFileFeatures(TPramixFirmwareClass& session, const std::string& file, bool esp,
                       TUpdatePreflight& preflight) {
    const TLogID log = session.LogId();
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        preflight.Steps.push_back(
            Refusal("File " + file + " not found", PramixFW::FileNotFound, true));
        return false;
    }
    Log(log, LogPrefix + "Filename=" + file);
    const std::string wrongKind = WrongFileKindText(FirmwareFileKindOfFile(file), esp);
    if (!wrongKind.empty()) {
        LogError(log, LogPrefix + wrongKind + " Filename=" + file);
        preflight.Steps.push_back(Refusal(wrongKind, PramixFW::NotAFirmwareFile, true));
        return false;
    }
    TPramix_FlashVariables& record = preflight.Record;
    const std::string baseName = std::filesystem::path(file).filename().string();
    const std::uint16_t fromName = GetHardFeatureFromFileName(baseName, log);
    Log(log,
        LogPrefix + "Hardfeature: File=" + Hex4(fromName) + ", config=" + Hex4(record.HardFeature));
    if (record.HardFeature == PramixHardFeatureNotSet && fromName != PramixHardFeatureNotSet) {
        Log(log, LogPrefix + "Set HardFeature from filename " + Hex4(fromName));
        SetHardFeature(record, fromName);
        return true;
    }
    if (record.HardFeature == PramixHardFeatureNotSet) {
        // Names the device's version string, which tells where the features
        // should have come from.
        preflight.Steps.push_back(Refusal("Device Feature missing!\r\nDevice Version String: " +
                                              session.FVersionString + "\r\nPlease contact Pramix",
                                          PramixFW::InvalidParameter));
        return false;
    }
    if (baseName.rfind(FamilyPrefix, 0) != 0 && !esp && fromName != record.HardFeature) {
        const std::string text =
            "Selected firmware may not fit device features " + HardFeatureTextCF(record) + "!";
        LogWarning(log, LogPrefix + text + " Filename=" + file);
        preflight.Steps.push_back(
            {EPreflightStep::Ask, text + "\r\nContinue?", PramixFW::InvalidParameter, true});
    }
    return true;
}

bool CheckSerialNumber(TPramixFirmwareClass& session, bool esp, TUpdatePreflight& preflight) {
    const TPramix_FlashVariables& record = preflight.Record;
    const auto serial = static_cast<std::uint32_t>(record.SerialNumber);
    Log(session.LogId(), "TMainForm.CheckSerialNumber: " + IntToHex(serial, 8));
    const TSerialNumberCheck check =
        CheckSerialNumberRule(serial, static_cast<std::uint32_t>(session.FSerialNumber), !esp,
                              record.IsChanged(PramixChanged::SerialNumber));
    switch (check.Verdict) {
    case ESerialNumberVerdict::Ok:
        Log(session.LogId(), check.LogText);
        return true;
    case ESerialNumberVerdict::Ignore:
        LogWarning(session.LogId(), check.LogText);
        return true;
    case ESerialNumberVerdict::Refuse:
        break;
    }
    preflight.Steps.push_back(Refusal(check.Message, PramixFW::InvalidParameter));
    return false;
}

} // namespace

TUpdatePreflight CheckUpdatePreflight(TPramixFirmwareClass& session,
                                      const TPramix_FlashVariables& record,
                                      const TPreflightRequest& request) {
    TUpdatePreflight preflight;
    preflight.Record = record;
    const bool esp = session.Device() && session.Device()->PeerType() == TPramix_PeerType::ptESP;
    if (request.File && !CheckFileFeatures(session, *request.File, esp, preflight))
        return preflight;
    if (request.SerialNumberRule && !CheckSerialNumber(session, esp, preflight))
        return preflight;
    const std::int32_t access = session.CheckRemoteAccess();
    if (access != PramixFW::NoError) {
        preflight.Steps.push_back(Refusal("Action via network not supported", access));
        return preflight;
    }
    const std::vector<std::string> risks = request.WritesConfiguration
                                               ? NetworkSettingRisks(preflight.Record, esp)
                                               : std::vector<std::string>{};
    if (!risks.empty()) {
        const std::string question = NetworkRiskQuestion(risks);
        LogWarning(session.LogId(), LogPrefix + ReplaceLineBreaks(question, ' '));
        preflight.Steps.push_back(
            {EPreflightStep::Ask, question, PramixFW::InvalidParameter, false});
    }
    if (session.LoginNeeded()) {
        Log(session.LogId(), "TMainForm.CheckLogin: LoginNeeded");
        preflight.Steps.push_back({EPreflightStep::LogIn, "", PramixFW::NoError, false});
    }
    return preflight;
}

std::int32_t RunUpdatePreflight(TPramixFirmwareClass& session, const TUpdatePreflight& preflight,
                                const TPreflightAnswers& answers) {
    std::string password;
    for (const TPreflightStep& step : preflight.Steps) {
        switch (step.Kind) {
        case EPreflightStep::Ask:
            if (!answers.Ask(step))
                return step.Result;
            break;
        case EPreflightStep::Refuse:
            answers.Refuse(step);
            return step.Result;
        case EPreflightStep::LogIn: {
            const std::optional<std::uint32_t> given = answers.Password();
            if (!given) {
                answers.Refuse(
                    {EPreflightStep::LogIn, "Password missing", PramixFW::InvalidParameter});
                return PramixFW::InvalidParameter;
            }
            password = ScramblePassword(*given);
            break;
        }
        }
    }
    session.SetCryptPassword(password);
    return PramixFW::NoError;
}
