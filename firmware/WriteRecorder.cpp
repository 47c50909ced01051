#include "firmware/WriteRecorder.h"

#include "firmware/ESPAppVersion.h"
#include "firmware/ESPImage.h"
#include "firmware/FirmwareClass.h"
#include "firmware/FlashVariables.h"
#include "firmware/SessionLog.h"

#include "base/Sha256.h"
#include "net/NetworkDevice.h"
#include "usb/UsbUser.h"

#include <array>
#include <chrono>
#include <exception>

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The firmware the session's version information names.
std::string FirmwareText(const TPramixFirmwareClass& session) {
    if (session.FFirmwareVersion == 1)
        return "bootloader";
    return session.FFirmwareText;
}

// "1.15" as the session numbers ESP firmware (major * 100 + minor); -1 for
// a text of another form.
std::int32_t FirmwareNumberOf(const std::string& version) {
    const std::size_t dot = version.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == version.size() || dot > 6 ||
        version.size() - dot > 3)
        return -1;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    for (std::size_t i = 0; i < version.size(); ++i) {
        if (i == dot)
            continue;
        if (version[i] < '0' || version[i] > '9')
            return -1;
        std::int32_t& part = i < dot ? major : minor;
        part = part * 10 + (version[i] - '0');
    }
    return major * 100 + minor;
}

} // namespace

std::vector<std::string> ConfigItemNames(std::uint16_t changed) {
    static const std::array<const char*, 14> Names{
        "serial_number",    "password",      "ip_address",       "subnet_mask", "gateway",
        "hardware_feature", "can_rx_id",     "can_tx_id",        "nick_name",   "tcp_port",
        "customer_id",      "reserved_int9", "reserved_string1", "ppi"};
    std::vector<std::string> names;
    for (std::size_t bit = 0; bit < Names.size(); ++bit)
        if ((changed & (1u << bit)) != 0)
            names.emplace_back(Names[bit]);
    return names;
}

bool IsChangingCommand(const std::string& command) {
    if (command.size() < 2 || command[0] != '\x85')
        return false;
    switch (static_cast<unsigned char>(command[1])) {
    case 0x20: // write memory
    case 0x22: // write the configuration block
    case 0x24: // clear the NVS items
    case 0x25: // write an NVS item
    case 0x26: // write an image chunk
    case 0x27: // decrypt the image
    case 0x30: // program
    case 0x31: // switch to the factory partition
    case 0x32: // run the routine, switch the partition
    case 0x50: // reset
    case 0x51: // alternative reset
        return true;
    default:
        return false;
    }
}

TWriteRecorder::TWriteRecorder(TPramixFirmwareClass& session, TWriteOperation operation,
                               const std::string& fileName)
    : FSession(session), FActive(!session.FRecording) {
    if (!FActive)
        return;
    Start(operation);
    if (!fileName.empty())
        File(fileName);
    if (operation == TWriteOperation::Update && FSession.FDryRun)
        return;
    FObserver = FSession.FWriteObserver;
    if (FObserver)
        FObserver->Started(FSession.FOutcome);
}

void TWriteRecorder::Start(TWriteOperation operation) {
    FSession.FRecording = true;
    // The other operations clear it at their start themselves (after their
    // first checks); a reset must not take an earlier restart for its own.
    if (operation == TWriteOperation::Reset)
        FSession.FResetDone = false;
    FWritesAtStart = FSession.FChangingWrites;
    TWriteOutcome& outcome = FSession.FOutcome;
    outcome = TWriteOutcome{};
    outcome.Operation = operation;
    outcome.StartMs = NowMs();
    outcome.Label = FSession.FDeviceLabel;
    outcome.FirmwareBefore = FirmwareText(FSession);
    TPramix_BaseDevice* device = FSession.FDevice.get();
    if (device == nullptr)
        return;
    outcome.DeviceFamily = device->PeerType() == TPramix_PeerType::ptESP ? "ESP" : "ColdFire";
    outcome.SerialNumber = FSession.FSerialNumber;
    if (const auto* network = dynamic_cast<const TPramix_NetworkDevice*>(device)) {
        outcome.DeviceKind = "network";
        outcome.Address = network->IP();
    } else {
        outcome.DeviceKind = "usb";
        if (const auto* usb = dynamic_cast<const TPramix_UsbUser*>(device))
            outcome.Address = usb->Identity().SerialNumber;
        if (outcome.SerialNumber < 0)
            outcome.SerialNumber = device->GetSerialNumberValue();
    }
}

TWriteRecorder::~TWriteRecorder() {
    if (!FActive || FCompleted)
        return;
    // Left by an exception: the record says so, the device is not touched.
    const std::int32_t result =
        FSession.FLastResult != PramixFW::NoError ? FSession.FLastResult : PramixFW::WriteError;
    FSession.FOutcome.DeviceState = "not known: the operation ended with an error";
    Close(result, ResultToText(result) + " (the operation ended with an error)");
}

void TWriteRecorder::File(const std::string& fileName) {
    TWriteOutcome& outcome = FSession.FOutcome;
    outcome.FileName = fileName;
    std::string error;
    if (const auto digest = FileSha256(fileName, error)) {
        outcome.FileSize = digest->Size;
        outcome.FileSha256 = digest->Sha256;
    }
    // What an ESP device reports once it runs a plain image.
    if (outcome.DeviceFamily == "ESP" && !IsEncryptedESPImageName(fileName)) {
        const TPramixESPImage image = LoadESPImage(fileName);
        if (image.Result == PramixFW::NoError)
            outcome.FileFirmware = ESPAppVersion(image.Bytes);
    }
}

std::int32_t TWriteRecorder::Complete(std::int32_t result) {
    if (!FActive)
        return result;
    FCompleted = true;
    TWriteOutcome& outcome = FSession.FOutcome;
    outcome.ResetDone = outcome.ResetDone || FSession.FResetDone;
    if (FSession.FResetDone)
        ReadFirmwareAfter();
    result = JudgeFirmwareAfter(result);
    JudgeVerification(result);
    const bool dryRun = outcome.Operation == TWriteOperation::Update && FSession.FDryRun;
    if (result == PramixFW::FlashUnchanged || dryRun)
        outcome.Changed = false;
    else if (FSession.FChangingWrites != FWritesAtStart || FSession.FBytesTransmitted > 0)
        outcome.Changed = true;
    if (outcome.DeviceState.empty())
        outcome.DeviceState = DeviceStateText(result);
    // A ColdFire update that nothing could prove is no plain success. (An ESP
    // device reports itself ready once it has programmed the image; only the
    // comparison of its version may not be possible.)
    if (result == PramixFW::NoError && outcome.Operation == TWriteOperation::Update &&
        outcome.DeviceFamily != "ESP" && outcome.Verification == TVerification::NotPossible &&
        outcome.ResultText.empty())
        outcome.ResultText = "Programmed, not verified: " + outcome.VerificationNote;
    Close(result, outcome.ResultText.empty() ? ResultToText(result) : outcome.ResultText);
    return result;
}

void TWriteRecorder::Close(std::int32_t result, const std::string& resultText) {
    TWriteOutcome& outcome = FSession.FOutcome;
    outcome.Result = result;
    outcome.ResultText = resultText;
    outcome.EndMs = NowMs();
    FSession.FRecording = false;
    Log(FSession.FLogId,
        SessionLogPrefix + "Outcome " + OperationName(outcome.Operation) +
            " result=" + std::to_string(result) + " before=" + outcome.FirmwareBefore + " after=" +
            outcome.FirmwareAfter + " verification=" + VerificationName(outcome.Verification) +
            " changed=" + (outcome.Changed ? "True" : "False") + " state=" + outcome.DeviceState);
    if (FObserver)
        FObserver->Completed(outcome);
}

void TWriteRecorder::ReadFirmwareAfter() {
    TPramix_BaseDevice* device = FSession.FDevice.get();
    if (device == nullptr)
        return;
    TWriteOutcome& outcome = FSession.FOutcome;
    if (FSession.IsBootloader(device)) {
        outcome.FirmwareAfter = "bootloader";
        return;
    }
    Log(FSession.FLogId, SessionLogPrefix + "Outcome read the firmware after the restart");
    // Opened here without a message box: a device that cannot be read now
    // is named in the outcome, not shown as an error of the operation.
    const bool opened = !device->PortOpen();
    if (opened && FSession.OpenDevice(device, false, false) != PramixFW::NoError) {
        FAfterError = FSession.FErrorText;
        return;
    }
    std::string error;
    const std::int32_t read = FSession.GetDeviceFirmwareVersion_intern(device, error);
    if (opened && device->PortOpen())
        FSession.CloseDevice(device, false);
    if (read == PramixFW::NoError)
        outcome.FirmwareAfter = FirmwareText(FSession);
    else
        FAfterError = error.empty() ? ResultToText(read) : error;
}

std::int32_t TWriteRecorder::JudgeFirmwareAfter(std::int32_t result) {
    TWriteOutcome& outcome = FSession.FOutcome;
    if (outcome.Operation != TWriteOperation::Update || result != PramixFW::NoError ||
        outcome.FileFirmware.empty() || outcome.FirmwareAfter.empty())
        return result;
    const std::int32_t file = FirmwareNumberOf(outcome.FileFirmware);
    const std::int32_t after = FSession.FFirmwareVersion;
    if (file < 0 || after < 0)
        return result;
    if (after == file) {
        if (outcome.Verification == TVerification::None && FSession.FVerify)
            outcome.Verification = TVerification::Version;
        return result;
    }
    if (outcome.FirmwareAfter != outcome.FirmwareBefore) {
        FVersionNote = "the device reports " + outcome.FirmwareAfter + ", the image names " +
                       outcome.FileFirmware;
        return result;
    }
    const std::string text = "the device came back with its old firmware " +
                             outcome.FirmwareBefore + " instead of the image's " +
                             outcome.FileFirmware;
    LogError(FSession.FLogId, SessionLogPrefix + "DoUpdate " + text);
    FSession.Message("Programming failed: " + text, mkErrorBox);
    outcome.ResultText = ResultToText(PramixFW::ProgrammingFailed) + ": " + text;
    return PramixFW::ProgrammingFailed;
}

void TWriteRecorder::JudgeVerification(std::int32_t result) {
    TWriteOutcome& outcome = FSession.FOutcome;
    // A step that knew better has said it already.
    if (outcome.Verification != TVerification::None ||
        outcome.Operation != TWriteOperation::Update || FSession.FDryRun)
        return;
    if (!FSession.FVerify) {
        outcome.Verification = TVerification::Off;
        return;
    }
    if (FSession.FVerified) {
        outcome.Verification = TVerification::ReadBack;
        return;
    }
    if (result != PramixFW::NoError)
        return;
    outcome.Verification = TVerification::NotPossible;
    if (outcome.DeviceFamily != "ESP")
        outcome.VerificationNote = "the flash was not read back";
    else if (outcome.FileFirmware.empty())
        outcome.VerificationNote = "the image names no version to compare the device's with";
    else if (!FVersionNote.empty())
        outcome.VerificationNote = FVersionNote;
    else if (outcome.FirmwareAfter.empty())
        outcome.VerificationNote = "the device's firmware could not be read after the restart";
    else
        outcome.VerificationNote =
            "the image's version " + outcome.FileFirmware + " is not of the form major.minor";
}

std::string TWriteRecorder::DeviceStateText(std::int32_t result) const {
    const TWriteOutcome& outcome = FSession.FOutcome;
    if (outcome.FirmwareAfter == "bootloader")
        return "in its bootloader";
    if (!outcome.FirmwareAfter.empty())
        return "running firmware " + outcome.FirmwareAfter;
    if (FSession.FResetDone)
        return "restarted; its firmware could not be read" +
               (FAfterError.empty() ? std::string() : ": " + FAfterError);
    if (!outcome.Changed)
        return outcome.FirmwareBefore.empty()
                   ? "unchanged"
                   : "unchanged, running firmware " + outcome.FirmwareBefore;
    if (result == PramixFW::NoError)
        return "written, not restarted";
    return "not known: the operation failed after it had written to the device";
}
