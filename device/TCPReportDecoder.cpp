// Decoders of the two TCP report streams:
//   device stream:  0x01, the report length in decimal digits, 0x02, the report;
//   archive stream: one length byte, the report.
// A report that has not arrived completely stays in the buffer until it has.
#include "device/ReportDevice.h"

#include "base/HexText.h"
#include "base/StrToInt.h"

#include <algorithm>

namespace {

constexpr char TCPStart = '\x01';
constexpr char TCPLengthEnd = '\x02';
// The start, the length digits and the length end are found within these.
constexpr std::size_t TCPHeadWindow = 8;
constexpr std::size_t TCPPiece = 255;
constexpr std::size_t TCPResyncWindow = 0xFFFF;
// The longest report: a ColdFire frame's length reaches 3 + 256, and the report
// is that length without the length byte and the checksum. A longer claimed
// length is a broken stream, not a report to wait for.
constexpr std::size_t TCPMaxReport = 3 + 256 - 2;

} // namespace

Pramix_Result TPramix_ReportDevice::TCPGetReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    if (RunDueCommandStep(text, result))
        return result;
    result = [&]() -> Pramix_Result {
        text.clear();
        if (FMissingBF) {
            const std::uint32_t held = FDevice.ReceiveBuffer().Count();
            const std::string bytes = FDevice.PeekData(
                static_cast<std::uint32_t>(std::min<std::size_t>(held, TCPResyncWindow)));
            const std::size_t start = bytes.find(TCPStart);
            const std::size_t skip = start == std::string::npos ? bytes.size() : start;
            SkipBytes(skip);
            LogError(FLogID, FName + ".TCPGetReport.missingBF überlesen (" + std::to_string(skip) +
                                 "): " + StrToHex(bytes.substr(0, skip)));
            if (start == std::string::npos)
                return NoDataResult("TCPGetReport", text);
            FMissingBF = false;
        }
        const std::uint32_t held = FDevice.ReceiveBuffer().Count();
        const std::string head = FDevice.PeekData(
            static_cast<std::uint32_t>(std::min<std::size_t>(held, TCPHeadWindow)));
        if (head.size() < 3)
            return NoDataResult("TCPGetReport", text);
        const std::size_t i01 = head.find(TCPStart);
        const std::size_t i02 = head.find(TCPLengthEnd);
        if (i01 == 0 && i02 == std::string::npos && head.size() < TCPHeadWindow)
            return Pramix_No_Err; // the length is still arriving
        const auto formatError = [&](const std::string& logText) {
            LogError(FLogID, FName + ".TCPGetReport.FormatError " + logText);
            text = "GetReport: Format error, no TCP string: " + head;
            // Skip the broken start so that the search for the next one moves on.
            FDevice.Skip(1);
            FMissingBF = true;
            return Pramix_Err_BadFormat;
        };
        if (i01 != 0 || i02 == std::string::npos)
            return formatError("i01=" + std::to_string(static_cast<int>(i01)) +
                               ", i02=" + std::to_string(static_cast<int>(i02)) + ", s=" + head);
        const std::string digits = head.substr(1, i02 - 1);
        const bool allDigits =
            !digits.empty() &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!allDigits)
            return formatError("sub(len)=" + digits);
        const std::size_t length = static_cast<std::size_t>(StrToInt(digits));
        if (length > TCPMaxReport)
            return formatError("sub(len)=" + digits + " > " + std::to_string(TCPMaxReport));
        const std::size_t headLength = i02 + 1;
        if (held < headLength + length)
            return Pramix_No_Err; // the report is still arriving
        const std::string frameHead = FDevice.DeviceRead(static_cast<std::uint32_t>(headLength));
        std::string report;
        while (report.size() < length) {
            const std::size_t piece = std::min(TCPPiece, length - report.size());
            const std::string part = FDevice.DeviceRead(static_cast<std::uint32_t>(piece));
            if (part.empty()) {
                LogError(FLogID, FName + ".TCPGetReport.FormatError sub empty, subAnz=" +
                                     std::to_string(piece));
                text = "GetReport: Format error, not enough bytes: " + frameHead + report;
                FMissingBF = true;
                return Pramix_Err_BadFormat;
            }
            report += part;
        }
        CheckTimestamps(report, 0);
        LogRawReport(frameHead + report);
        FIgnoreNextFormatError = false;
        text = report;
        return Pramix_No_Err;
    }();
    FinishDecodingPass();
    return result;
}

Pramix_Result TPramix_ReportDevice::TCPArchiveGetReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    if (RunDueCommandStep(text, result))
        return result;
    result = [&]() -> Pramix_Result {
        text.clear();
        std::uint8_t length = 0;
        if (!FDevice.PeekByte(length))
            return NoDataResult("TCPArchiveGetReport", text);
        const std::string frame = FDevice.PeekData(length + 1u);
        if (frame.size() < length + 1u)
            return Pramix_No_Err; // the report is still arriving
        const std::string report = frame.substr(1);
        LogRawReport(frame);
        CheckTimestamps(report, 0);
        FDevice.Skip(static_cast<std::uint16_t>(length + 1));
        text = report;
        return Pramix_No_Err;
    }();
    FinishDecodingPass();
    return result;
}
