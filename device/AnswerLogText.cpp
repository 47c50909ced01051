/*
 * Writes received frames as hexadecimal log text, with the stored password replaced by a
 * placeholder. ReportHoldsPassword decides this for whole reports, their text and raw bytes alike.
 */
#include "device/AnswerLogText.h"

#include "base/HexText.h"

#include <algorithm>

namespace {
constexpr int PasswordItem = 1;
}

std::string AnswerLengthText(std::size_t count) {
    return "<" + std::to_string(count) + " bytes>";
}

bool ReportHoldsPassword(const tReport& report) {
    return ReportNVSKind(report) == 'i' && ReportNVSNumber(report) == PasswordItem;
}

std::string ReportLogHex(const tReport& report) {
    const std::string bytes = ReportBytes(report);
    if (!ReportHoldsPassword(report))
        return StrToHex(bytes);
    // The header stays readable, so the log still shows which item arrived.
    return StrToHex(bytes.substr(0, ReportHeaderLength)) + PramixPasswordPlaceholder;
}

std::string ReportTextLogHex(const tReport& report) {
    return ReportHoldsPassword(report) ? PramixPasswordPlaceholder : StrToHex(ReportText(report));
}

std::string FrameLogHex(std::string_view bytes) {
    tReport report;
    // Bytes that do not parse as a frame fall through to the full dump below.
    if (ParseReport(report, bytes, true) && ReportHoldsPassword(report)) {
        const std::size_t header = std::min(bytes.size(), ReportHeaderLength);
        // Bytes beyond the frame's own length are not part of the password item and are still
        // dumped.
        return StrToHex(std::string(bytes.substr(0, header))) + PramixPasswordPlaceholder +
               (bytes.size() > ReportLength(report)
                    ? StrToHex(std::string(bytes.substr(ReportLength(report))))
                    : std::string());
    }
    return StrToHex(std::string(bytes));
}
