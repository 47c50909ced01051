// Decoders of recorded streams: a binary file holds either USB frames or
// serial-line frames (found out by trying), a text file one report per line.
#include "device/ReportDevice.h"

#include "base/HexText.h"

#include <algorithm>

namespace {

// A text line longer than this is no report line.
constexpr std::size_t MaxTextLine = 4096;

} // namespace

// Settles the recording's format and stores the matching decoder in FGetReport, so calls made
// through that pointer skip the probe from then on. A due command step takes precedence and
// returns its own result before either format is tried.
Pramix_Result TPramix_ReportDevice::FileGetBinReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    if (RunDueCommandStep(text, result))
        return result;
    Log(FLogID, FName + ".FileGetBinReport: Binärdaten von USB oder seriell?");
    for (int attempt = 0; attempt < 2; ++attempt) {
        result = USBGetReport(text);
        if (result == Pramix_No_Err) {
            Log(FLogID, FName + ".FileGetBinReport: Umschalten auf USB-Binärdaten");
            FGetReport = &TPramix_ReportDevice::USBGetReport;
            return result;
        }
    }
    // Serial is the remaining choice and is not tested: FGetReport stays on the serial decoder
    // whatever the call below returns. Reading is restarted before that call, after the USB
    // attempts.
    Log(FLogID, FName + ".FileGetBinReport: Umschalten auf serielle Binärdaten");
    FGetReport = &TPramix_ReportDevice::SerialGetReport;
    FDevice.RestartReading();
    return SerialGetReport(text);
}

// Handles at most one line per call. It peeks at the buffered bytes and removes only what it has
// dealt with, so an unfinished line stays buffered for the next call.
Pramix_Result TPramix_ReportDevice::FileGetTextReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    if (RunDueCommandStep(text, result))
        return result;
    // The lambda gives its several returns one common exit, so FinishDecodingPass runs after each
    // of them; only the due command step above bypasses it.
    result = [&]() -> Pramix_Result {
        text.clear();
        const std::uint32_t held = FDevice.ReceiveBuffer().Count();
        const std::string bytes =
            FDevice.PeekData(static_cast<std::uint32_t>(std::min<std::size_t>(held, MaxTextLine)));
        const std::size_t end = bytes.find('\n');
        if (FSkippingLongLine) {
            // The rest of an over-long line goes too, up to and including its end.
            if (bytes.empty())
                return NoDataResult("FileGetTextReport", text);
            // For a 5000-character line the first pass drops 4096 bytes; once the rest is
            // buffered, the newline is at index 904, so 905 bytes go and the flag clears.
            const std::size_t rest = end == std::string::npos ? bytes.size() : end + 1;
            SkipBytes(rest);
            FSkippingLongLine = end == std::string::npos;
            LogError(FLogID, FName + ".FileGetTextReport: line too long, skipped " +
                                 std::to_string(rest) + " more bytes");
            return Pramix_No_Err;
        }
        if (end == std::string::npos) {
            // A full window without a newline cannot be completed by waiting, because the peek
            // never exceeds MaxTextLine.
            if (bytes.size() < MaxTextLine)
                return NoDataResult("FileGetTextReport", text); // the line is still arriving
            SkipBytes(bytes.size());
            FSkippingLongLine = true;
            LogError(FLogID, FName + ".FileGetTextReport: line too long, skipped " +
                                 std::to_string(bytes.size()) + " bytes");
            text = "FileGetTextReport: line too long";
            return Pramix_Err_BadFormat;
        }
        SkipBytes(end + 1);
        std::string line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("7001VERSION")) {
            if (ExtractFirmwareVersionDateTextReport(line)) {
                FDevice.SetFirmwareVersionNumber(FVersion.FirmwareNumber);
                if (FVersion.SerialNumber != -1)
                    FDevice.SetSerialNumberValue(FVersion.SerialNumber);
                Log(FLogID, FName + ".FileGetTextReport FirmwareVersion=" +
                                std::to_string(FVersion.FirmwareNumber) + ", Feature=" +
                                IntToHex(FVersion.Feature, 4) + ", Date=" + FVersion.Date);
            }
        } else {
            CheckTimestampsTextReport(line);
        }
        LogRawReport(line);
        text = line;
        return Pramix_No_Err;
    }();
    FinishDecodingPass();
    return result;
}
