/*
 * Translates between the bytes of an ESP frame and tReport, and derives values, texts, header
 * words and log lines from it. ParseReport fills the structure and MakeTextReport builds one,
 * while ReportBytes turns it back into bytes. The readers go through HeldValues, which keeps them
 * inside the value array even after a failed parse. The layout of a frame depends on its Type and,
 * for measurement data, on the caller's flagVersion, which must match the device's format.
 */
#include "device/ESPReport.h"

#include "base/HexText.h"
#include "base/NumberFormat.h"
#include "device/AnswerLogText.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Status values of an 's' frame below this one are measurement header (mode) codes.
constexpr std::uint16_t FirstSpecialStatus = 240;

// Indexed by the low four bits of a measurement Type: 0x13 and 0x23 both mean 10 ms.
constexpr std::array<int, 16> RateTableMs = {1,   2,    5,    10,   20,    50,    100, 200,
                                             500, 1000, 2000, 5000, 10000, 20000, 0,   0};
// Bits 2 to 5 of a value's highest byte, which devices use for their own flags.
constexpr std::uint64_t DeviceFlagBits = std::uint64_t{0x3C} << 56;
// The top exponent bit of a double, set for magnitudes of 2 and above.
constexpr std::uint64_t HighByteBit6 = std::uint64_t{0x40} << 56;

// Takes the highest byte first, so 21 7F becomes 0x7F21. The caller ensures that the bytes exist
// and that count is at most 4; the cast prevents sign extension.
std::uint32_t ReadLittleEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

void AppendLittleEndian(std::string& bytes, std::uint32_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(value >> (8 * i));
}

// Values actually held by the report, whatever ValueCount says.
std::size_t HeldValues(const tReport& report) {
    // ParseReport leaves a rejected ValueCount in the report, so this limit is what keeps later
    // reads within Values.
    return std::min<std::size_t>(report.ValueCount, ReportMaxValues);
}

std::string HeldValueBytes(const tReport& report) {
    return {reinterpret_cast<const char*>(report.Values.data()),
            HeldValues(report) * ReportValueLength};
}

bool IsTimestampReport(const tReport& report) {
    return report.Type == 'r';
}

// The word at offset 8 is the 100 ms counter rather than Flags.
bool CarriesCounter(const tReport& report, bool flagVersion) {
    return IsTimestampReport(report) || (IsMeasurementReport(report) && !flagVersion);
}

bool ValuesPrintedAsHex(const tReport& report) {
    return report.Type == 't' || report.Type == '~' || report.Type == '}';
}

// The offset-6 word as the compact dump shows it.
std::string CompactWord6(const tReport& report) {
    switch (report.Type) {
    case 'x':
        // The low byte is the kind character and the high byte the number: 0x0543 prints as C5.
        return static_cast<char>(report.Word6 & 0xFF) + std::to_string(report.Word6 >> 8);
    case 'p':
        return "x" + IntToHex(report.Word6, 4);
    case 's':
        return "x" + IntToHex(report.Word6, 2);
    default:
        return std::to_string(report.Word6);
    }
}

std::string CompactValues(const tReport& report) {
    // Comes before any value is formatted, so that a password does not reach the log even as hex.
    if (ReportHoldsPassword(report))
        return PramixPasswordPlaceholder;
    const std::size_t count = HeldValues(report);
    std::string text;
    if (report.Type == '}') {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t bits = ReportValueBits(report, i);
            // Prints each value as two 32-bit words, the lower one first.
            text += (i == 0 ? "" : " ") + IntToHex(bits & 0xFFFFFFFF, 8) + " " +
                    IntToHex(bits >> 32, 8);
        }
        return text;
    }
    text = StrToHex(HeldValueBytes(report));
    // Types below 0x60 also get their values as decoded numbers after the hex bytes.
    if (report.Type < 0x60 && count > 0) {
        text += "  ";
        for (std::size_t i = 0; i < count; ++i)
            text += " " + FloatToStr(ReportMeasurementValue(report, i));
    }
    return text;
}

} // namespace

bool ParseReport(tReport& report, std::string_view bytes, bool headerOnly) {
    // After a failure with at least 16 bytes the header fields stay filled while Values are zero,
    // so a caller can still log the header.
    report = {};
    if (bytes.size() < ReportHeaderLength)
        return false;
    std::copy_n(bytes.begin(), report.Magic.size(), report.Magic.begin());
    report.Type = static_cast<std::uint8_t>(bytes[4]);
    report.ValueCount = static_cast<std::uint8_t>(bytes[5]);
    report.Word6 = static_cast<std::uint16_t>(ReadLittleEndian(bytes, 6, 2));
    report.Word8 = ReadLittleEndian(bytes, 8, 4);
    report.Packed = ReadLittleEndian(bytes, 12, 4);
    // The limit of 24 must be checked before the lengths are used: it bounds the memcpy below to
    // the size of Values.
    if (!HasReportMagic(report) || report.ValueCount > ReportMaxValues)
        return false;
    if (headerOnly)
        return true;
    if (bytes.size() < ReportLength(report))
        return false;
    std::memcpy(report.Values.data(), bytes.data() + ReportHeaderLength,
                ReportValuesLength(report));
    return true;
}

bool IsReportMagicAt8(std::string_view bytes) {
    // The length test comes first because substr throws when its start lies beyond the end.
    return bytes.size() >= ReportHeaderLength && bytes.substr(8, ReportMagic.size()) == ReportMagic;
}

bool HasReportMagic(const tReport& report) {
    return std::string_view(report.Magic.data(), report.Magic.size()) == ReportMagic;
}

int FindEmbeddedReport(const tReport& report) {
    // Looks only at value boundaries, so a magic in the middle of a value is not found. The result
    // counts from 1 because 0 means none.
    for (std::size_t i = 0; i < HeldValues(report); ++i) {
        const auto* value = reinterpret_cast<const char*>(&report.Values[i * ReportValueLength]);
        if (std::string_view(value, ReportMagic.size()) == ReportMagic)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

tReport MakeTextReport(std::string_view text) {
    // One of the 192 value bytes is needed for the length byte, which leaves 191 for the text.
    const std::size_t length = std::min(text.size(), ReportMaxValues * ReportValueLength - 1);
    tReport report;
    std::copy(ReportMagic.begin(), ReportMagic.end(), report.Magic.begin());
    report.Type = 'p';
    // Rounds length byte plus text up to whole values: 7 characters need one value, 8 need two,
    // and an empty text still needs one.
    report.ValueCount = static_cast<std::uint8_t>((length + ReportValueLength) / ReportValueLength);
    report.Word6 = TextReportMessage;
    report.Values[0] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, report.Values.begin() + 1);
    return report;
}

std::uint32_t PackReportWord(std::uint32_t bufferPtr, std::uint8_t scrambler, std::uint8_t userID,
                             std::uint8_t checkSum) {
    // Each field is masked so that it cannot spill into its neighbour. UserID 1 to 16 is stored as
    // 0 to 15; 0 wraps to 15 and reads back as 16.
    return (bufferPtr & 0x3FFFF) | std::uint32_t{scrambler & 0x3u} << 18 |
           std::uint32_t{(userID - 1u) & 0xFu} << 20 | std::uint32_t{checkSum} << 24;
}

std::string ReportBytes(const tReport& report) {
    std::string bytes(report.Magic.data(), report.Magic.size());
    bytes += static_cast<char>(report.Type);
    bytes += static_cast<char>(report.ValueCount);
    AppendLittleEndian(bytes, report.Word6, 2);
    AppendLittleEndian(bytes, report.Word8, 4);
    AppendLittleEndian(bytes, report.Packed, 4);
    return bytes + HeldValueBytes(report);
}

int ReportNVSKind(const tReport& report) {
    return report.Type == 'x' ? report.Word6 & 0xFF : -1;
}

int ReportNVSNumber(const tReport& report) {
    return report.Type == 'x' ? report.Word6 >> 8 : -1;
}

std::uint8_t ReportScrambler(const tReport& report, bool flagVersion) {
    // Only measurement data in the flag format keep the setting in Flags; other frames use the
    // packed word whatever flagVersion says.
    if (flagVersion && IsMeasurementReport(report))
        return ReportFlags(report) & 0x3;
    return ReportScramblerBits(report);
}

int MeasurementRateMs(std::uint8_t rateIndex) {
    return RateTableMs[rateIndex & 0xF];
}

int ReportRateMs(const tReport& report) {
    return IsMeasurementReport(report) ? MeasurementRateMs(report.Type) : -1;
}

std::uint32_t NextBufferPtr(const tReport& report) {
    return (ReportBufferPtr(report) + 2u * report.ValueCount + 4u) % 0x80000u;
}

std::uint64_t ReportValueBits(const tReport& report, std::size_t index) {
    if (index >= HeldValues(report))
        return 0;
    std::uint64_t bits = 0;
    for (std::size_t i = ReportValueLength; i-- > 0;)
        bits = (bits << 8) | report.Values[index * ReportValueLength + i];
    return bits;
}

double ReportMeasurementValue(const tReport& report, std::size_t index) {
    std::uint64_t bits = ReportValueBits(report, index);
    // The flags cover four exponent bits. Normal doubles from 2^-63 to just below 2 have these
    // bits set and bit 6 clear; those from 2 to just below 2^65 have the reverse, so bit 6 is
    // enough to restore them. A highest byte of 0x03 becomes 0x3F, as in 1.0, while 0x40, as in
    // 2.0, stays. An all-zero value of these types therefore reads as 2^-63.
    if (report.Type < 0x20) {
        bits &= ~DeviceFlagBits;
        if ((bits & HighByteBit6) == 0)
            bits |= DeviceFlagBits;
    }
    return std::bit_cast<double>(bits);
}

std::string ReportText(const tReport& report) {
    if (IsMeasurementReport(report) || report.Type == 'w')
        return {};
    const std::string payload = HeldValueBytes(report);
    // These two types have no length byte, so zero bytes at the end stay in the text.
    if (report.Type == 'v' || report.Type == '}')
        return payload;
    // Without a value there is no length byte to read, and size() - 1 below would wrap round.
    if (payload.empty())
        return {};
    // The length byte is not relied on: 200 in a frame with one value gives 7 characters.
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::uint8_t>(payload[0]), payload.size() - 1);
    return payload.substr(1, length);
}

std::uint16_t LegacyReportHeader(const tReport& report, bool flagVersion) {
    if (!IsMeasurementReport(report))
        return 0xFFFF;
    // Type 0x13 with Flags 0x6 in the flag format has scrambler 2, giving 0x1320; Flags bits 2-3
    // hold 1 and add 0x40, so the result is 0x1360. Measurement types stay below 0x70, so no such
    // header equals 0xFFFF.
    std::uint32_t header =
        std::uint32_t{report.Type} << 8 | std::uint32_t{ReportScrambler(report, flagVersion)} << 4;
    if (flagVersion)
        header |= ((ReportFlags(report) >> 2) & 0x3) << 6;
    return static_cast<std::uint16_t>(header);
}

std::string DumpReportHeader(const tReport& report, bool flagVersion) {
    std::string text = "Magic: " + std::string(report.Magic.data(), report.Magic.size()) +
                       " Type: 0x" + IntToHex(report.Type, 2) +
                       " ValueCount: " + std::to_string(report.ValueCount);
    if (report.Type == 'p')
        text += " Message: 0x" + IntToHex(report.Word6, 4);
    else if (report.Type == 's')
        text += (report.Word6 < FirstSpecialStatus ? " Header: 0x" : " Status: 0x") +
                IntToHex(report.Word6, 4);
    else if (report.Type == 'x')
        text += " NVS " + std::string(1, static_cast<char>(ReportNVSKind(report))) + " " +
                std::to_string(ReportNVSNumber(report));
    else
        text += " FPGAtime: " + std::to_string(report.Word6);
    if (CarriesCounter(report, flagVersion))
        text += " 100msCounter: " + std::to_string(report.Word8);
    else
        text += " Flags: 0x" + IntToHex(report.Word8, 8);
    // UserID is shown as stored, so connection 1 appears as 0. Scrambler is likewise the packed
    // field, which can differ from ReportScrambler in the flag format.
    return text + " CheckSum: 0x" + IntToHex(ReportCheckSum(report), 2) + " UserID: 0x" +
           IntToHex(ReportUserID(report) - 1, 1) + " Scrambler: 0x" +
           IntToHex(ReportScramblerBits(report), 1) + " BufferPtr: 0x" +
           IntToHex(ReportBufferPtr(report), 5);
}

std::string DumpReportWithValues(const tReport& report, bool flagVersion) {
    std::string text = DumpReportHeader(report, flagVersion) + " Values: ";
    if (ReportHoldsPassword(report))
        return text + PramixPasswordPlaceholder;
    for (std::size_t i = 0; i < HeldValues(report); ++i) {
        text += i == 0 ? "0x" : "; 0x";
        text += ValuesPrintedAsHex(report) ? IntToHex(ReportValueBits(report, i), 16)
                                           : FloatToStr(ReportMeasurementValue(report, i));
    }
    return text;
}

std::string DumpReportCompact(const tReport& report) {
    // Without the magic the fields cannot be relied on, so the frame is logged through
    // ReportLogHex instead.
    if (!HasReportMagic(report))
        return ReportLogHex(report);
    std::string word6 = CompactWord6(report);
    // Pads to the five-character column. The test is needed because the unsigned subtraction would
    // wrap for a longer text.
    if (word6.size() < 5)
        word6.insert(0, 5 - word6.size(), ' ');
    return StrToHex(std::string(report.Magic.data(), report.Magic.size())) + " " +
           IntToHex(report.Type, 2) + " " + IntToHex(report.ValueCount, 2) + " " + word6 + " " +
           IntToHex(report.Word8, 8) + " " + IntToHex(ReportCheckSum(report), 2) + " " +
           IntToHex(ReportUserID(report) - 1, 1) + " " + IntToHex(ReportScramblerBits(report), 1) +
           " " + IntToHex(ReportBufferPtr(report), 5) + " " + CompactValues(report);
}
