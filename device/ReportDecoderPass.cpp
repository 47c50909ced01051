// What the report decoders share: the command step that a decoding pass may
// have to run first, the end of a pass, the answer when no data are there, and
// what the ColdFire-family decoders do with a version report.
#include "device/ReportDevice.h"

#include "base/HexText.h"

#include <algorithm>

// This is what makes commands and reports alternate: while FCmdStepDone is false the pass is spent
// on the command step, and the decoder should return `result` without reading data. When it
// returns false, `text` and `result` are untouched.
bool TPramix_ReportDevice::RunDueCommandStep(std::string& text, Pramix_Result& result) {
    if (FCmdStepDone)
        return false;
    result = ProcessCommand(text);
    return true;
}

void TPramix_ReportDevice::FinishDecodingPass() {
    // The step is armed only when a command waits, so with an empty queue passes go on decoding
    // without a break. Each pass arms one step, and a step takes at most one command.
    if (!FCmdList.empty())
        FCmdStepDone = false;
}

// An empty `text` together with Pramix_No_Err means that there is simply nothing to read yet.
// Asking also clears the device's error, so it is reported once.
Pramix_Result TPramix_ReportDevice::NoDataResult(const char* decoder, std::string& text) {
    text.clear();
    const Pramix_Result result = CheckDeviceError(text);
    if (result != Pramix_No_Err)
        LogError(FLogID, FName + "." + decoder + ".DeviceError(" + Pramix_ResultToStr(result) +
                             ")=" + text);
    return result;
}

void TPramix_ReportDevice::LogRawReport(const std::string& raw) {
    if (FRawLogging && LogIsOpen(FLogID))
        Log(FLogID, FName + std::string(15, ' ') + StrToHex(raw));
}

bool TPramix_ReportDevice::SkipBytes(std::size_t n) {
    while (n > 0) {
        // Skip takes a 16-bit count, so larger amounts are split: 100000 bytes become 65535 and
        // then 34465. If a later piece fails, the earlier ones are already gone.
        const auto piece = static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
        if (!FDevice.Skip(piece))
            return false;
        n -= piece;
    }
    return true;
}

bool TPramix_ReportDevice::TakeColdFireVersion(const char* decoder, const std::string& report) {
    std::uint8_t id = 0;
    // The user id is taken before the duplicate check below, so a repeated version report can
    // still update it.
    if (ExtractUserID(report, id))
        FDevice.SetCFUserID(id);
    if (!IsVersionReport(report)) {
        // The two bytes are report code 7901; its arrival ends the command delay, so the next
        // queued command may go out.
        if (report.size() >= 2 && report[0] == 'y' && report[1] == '\x01') {
            Log(FLogID, FName + "." + decoder + " 7901 -> reset cmd delay");
            FDevice.SetDelayNextCmdMs(TPramix_CommandDelay::None);
        }
        return true;
    }
    // SendCommand resets this flag for each version command it accepts, so the answer to a new
    // request is not dropped as a repetition.
    if (FVersionReceived) {
        Log(FLogID, FName + "." + decoder + " Ignore multiple version string: " + StrToHex(report));
        return false;
    }
    // Without a firmware number the report is still delivered, and FVersionReceived stays false so
    // that a later version report is parsed.
    if (!ExtractFirmware(report))
        return true;
    FDevice.SetFirmwareVersionNumber(FVersion.FirmwareNumber);
    FDevice.SetFFPGAVersion(FVersion.FPGAVersion);
    // -1 means that no serial number is known; the device then keeps the value it has.
    if (FVersion.SerialNumber != -1)
        FDevice.SetSerialNumberValue(FVersion.SerialNumber);
    Log(FLogID, FName + "." + decoder +
                    " FirmwareVersion=" + std::to_string(FVersion.FirmwareNumber) +
                    ", Feature=" + IntToHex(FVersion.Feature, 4) + ", Date=" + FVersion.Date +
                    ", FPGAVersion=" + FVersion.FPGAVersion);
    FVersionReceived = true;
    return true;
}

bool TPramix_ReportDevice::ExtractUserID(const std::string& text, std::uint8_t& id) {
    if (!FindVersionUserID(text, id))
        return false;
    Log(FLogID, FName + ".ExtractUserID: " + std::to_string(id));
    return true;
}

bool TPramix_ReportDevice::ExtractFirmware(const std::string& report) {
    const bool found = ParseColdFireVersion(report, FVersion, {FLogID, FName});
    // The feature value goes to the device only after a successful parse; ESPExtractFirmware later
    // hands the device's value to its own parser.
    if (found)
        FDevice.SetHardFeature(FVersion.Feature);
    return found;
}

bool TPramix_ReportDevice::ExtractFirmwareVersionDateTextReport(const std::string& line) {
    return ParseTextFileVersion(line, FVersion, {FLogID, FName});
}

bool TPramix_ReportDevice::ESPExtractFirmware(const std::string& report) {
    return ParseESPVersion(report, FDevice.HardFeature(), FVersion, {FLogID, FName});
}
