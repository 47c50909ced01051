/*
 * Translates a decoded frame into the older report form, a two-byte code followed by its payload
 * as bytes or text. ReportToLegacy picks the code from the frame type, for some types also from a
 * status or item number, and small helpers build the payload. An empty string means that the frame
 * gives no report; a frame that no case claims comes out as a 7F20 hex report.
 */
#include "device/ReportToLegacy.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "device/AnswerLogText.h"

namespace {

// Status values below this are passed on as a byte; from here on they are special conditions.
constexpr std::uint16_t StatusFirstSpecial = 240;
constexpr std::uint16_t StatusNoHeader = 255;
constexpr std::uint16_t StatusTooManyUsers = 254;
constexpr std::uint16_t StatusClosed = 253;
constexpr int HardFeatureItem = 5;

std::string ValueBytes(const tReport& frame) {
    const std::string bytes = ReportBytes(frame);
    // Cuts off the frame header, so only the bytes behind it reach the report.
    return bytes.substr(ReportHeaderLength);
}

// Scrambler setting x 16 plus, in the flag format, Flags bits 2 and 3 x 64.
char ModeByte(const tReport& frame, bool flagVersion) {
    // The setting goes into the upper half of the byte: 2 gives 0x20. With Flags 0x04 in the flag
    // format, 0x40 is added and the result is 0x60.
    std::uint8_t mode = static_cast<std::uint8_t>(ReportScrambler(frame, flagVersion) << 4);
    if (flagVersion)
        mode |= static_cast<std::uint8_t>((ReportFlags(frame) >> 2 & 0x3) << 6);
    return static_cast<char>(mode);
}

std::string LowWordsHex(const tReport& frame) {
    std::string text;
    // The division drops an incomplete value at the end. Only the low 32 bits of each value are
    // shown, while HalvesHex gives both halves, the low one first.
    for (std::size_t i = 0; i < ReportValuesLength(frame) / ReportValueLength; ++i)
        text += " " + IntToHex(ReportValueBits(frame, i) & 0xFFFFFFFF, 8);
    return text;
}

std::string HalvesHex(const tReport& frame) {
    std::string text;
    for (std::size_t i = 0; i < ReportValuesLength(frame) / ReportValueLength; ++i) {
        const std::uint64_t bits = ReportValueBits(frame, i);
        text += ";" + IntToHex(bits & 0xFFFFFFFF, 8) + ";" + IntToHex(bits >> 32, 8);
    }
    return text;
}

// A blob: the stored-data answer and slices; other blob numbers give no report.
std::string BlobReport(const tReport& frame) {
    // Number 0 is the stored-data answer, 1 to 4 are slices; an empty result tells the caller to
    // deliver nothing.
    const int number = ReportNVSNumber(frame);
    if (number == 0)
        return ReportCode(0x7901) + ReportText(frame);
    if (number >= 1 && number <= 4)
        return ReportCode(0x7902) + ReportText(frame);
    return {};
}

} // namespace

std::string ReportCode(std::uint16_t code) {
    // The high byte comes first, so 0x7901 becomes 'y' and 0x01, the pair that TakeColdFireVersion
    // looks for.
    return {static_cast<char>(code >> 8), static_cast<char>(code)};
}

std::string TimestampReport(std::uint32_t counter) {
    // The counter follows the code directly in big-endian order, where CheckTimestamps reads it.
    return ReportCode(TimestampReportCode) + LongToBytesBE(counter);
}

std::string ReportToLegacy(const tReport& frame, bool flagVersion) {
    // Measurements are handled before the switch because their type byte itself becomes the first
    // byte of the code, with the mode byte as the second.
    if (IsMeasurementReport(frame))
        return std::string{static_cast<char>(frame.Type), ModeByte(frame, flagVersion)} +
               ValueBytes(frame);
    const std::uint16_t status = ReportStatus(frame);
    switch (frame.Type) {
    case 'w':
        return ReportCode(0x7900) + ValueBytes(frame);
    case 'r':
        return TimestampReport(Report100msCounter(frame));
    case 'p':
        // The message number of the frame serves as the report code without any mapping.
        return ReportCode(ReportMessage(frame)) + ReportText(frame);
    case 'x':
        if (ReportNVSKind(frame) == 'b')
            return BlobReport(frame);
        if (ReportNVSKind(frame) == 'i' && ReportNVSNumber(frame) == HardFeatureItem)
            return ReportCode(0x7019) + ReportText(frame);
        break; // every other stored item: 7F20
    case 's':
        // An ordinary status takes one byte, followed by the mode byte: status 7 gives 70 20 07
        // and the mode.
        if (status < StatusFirstSpecial)
            return ReportCode(0x7020) + static_cast<char>(status) + ModeByte(frame, flagVersion);
        if (status == StatusNoHeader)
            return ReportCode(0x7022);
        if (status == StatusTooManyUsers)
            return ReportCode(TooManyUsersReportCode) + "Too many users";
        if (status == StatusClosed)
            return ReportCode(0x7EFE);
        // Special values without a report of their own, such as 240, leave the switch and become a
        // 7F20 report.
        break;
    case 't':
        return ReportCode(0x7100) + LowWordsHex(frame);
    case '}':
        return ReportCode(0x7EFF) + HalvesHex(frame);
    default:
        break;
    }
    // Hexadecimal of the frame after its magic; the password item's value is
    // never spelled out in a report that may be shown or logged.
    return ReportCode(0x7F20) + ReportLogHex(frame).substr(2 * ReportMagic.size());
}
