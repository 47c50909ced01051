#pragma once
// The report frame `tReport` of ESP-based devices: a 16-byte little-endian
// header followed by ValueCount values of 8 bytes each.
//
//   offset 0  Magic "PLV2"
//          4  Type (below 0x70 measurement data, else 'p', 'q', 'r', 's', 't', 'v',
//             'w', 'x', '}', '~')
//          5  ValueCount, at most 24
//          6  16-bit word: Message ('p'), Header/Status ('s'), NVS kind and number
//             ('x'), else FPGAtime (milliseconds within a 20-second cycle)
//          8  32-bit word: 100msCounter ('r', and measurement data without the flag
//             format) or Flags
//         12  packed word: BufferPtr (bits 0-17), Scrambler (18-19), UserID - 1
//             (20-23), CheckSum (24-31)
//         16  Values
//
// Every reader accepts any tReport: a ValueCount above 24 (left by a failed
// parse) never makes it read past the 24 values a report holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t ReportHeaderLength = 16;
constexpr std::size_t ReportValueLength = 8;
constexpr std::size_t ReportMaxValues = 24;
constexpr std::size_t ReportMaxLength = ReportHeaderLength + ReportMaxValues * ReportValueLength;
constexpr std::string_view ReportMagic = "PLV2";
// Types from this one on are not measurement data.
constexpr std::uint8_t ReportFirstNonMeasurementType = 0x70;
// Message code of the frames made by MakeTextReport.
constexpr std::uint16_t TextReportMessage = 0x7F21;

struct tReport {
    std::array<char, 4> Magic{};
    std::uint8_t Type = 0;
    std::uint8_t ValueCount = 0;
    std::uint16_t Word6 = 0;  // Message / Header / Status / NVS / FPGAtime, by Type
    std::uint32_t Word8 = 0;  // Flags or 100msCounter
    std::uint32_t Packed = 0; // BufferPtr, Scrambler, UserID - 1, CheckSum
    std::array<std::uint8_t, ReportMaxValues * ReportValueLength> Values{};
};

inline std::size_t ReportValuesLength(const tReport& r) {
    return ReportValueLength * r.ValueCount;
}
inline std::size_t ReportLength(const tReport& r) {
    return ReportHeaderLength + ReportValuesLength(r);
}

// Reads the frame at the start of `bytes` into `report` (which is cleared first).
// False with fewer than 16 bytes, a wrong magic or a ValueCount above 24; with
// `headerOnly` true from there on, else only when the values are all present too.
// `bytes` is not consumed: the caller removes ReportLength bytes itself.
bool ParseReport(tReport& report, std::string_view bytes, bool headerOnly);
// At least 16 bytes and a magic at offset 8 (a frame that starts 8 bytes in).
bool IsReportMagicAt8(std::string_view bytes);
bool HasReportMagic(const tReport& report);
// The number (1 to ValueCount) of the first value that starts with the magic, or 0.
int FindEmbeddedReport(const tReport& report);

// Message frame 'p' with code 0x7F21 carrying `text` (length byte, text, zero
// bytes up to a multiple of 8). A text longer than 191 characters is cut to fit
// the 24 values of a frame.
tReport MakeTextReport(std::string_view text);
// The packed word at offset 12.
std::uint32_t PackReportWord(std::uint32_t bufferPtr, std::uint8_t scrambler, std::uint8_t userID,
                             std::uint8_t checkSum);
// The frame as it travels: header and min(ValueCount, 24) values.
std::string ReportBytes(const tReport& report);

inline bool IsMeasurementReport(const tReport& r) {
    return r.Type < ReportFirstNonMeasurementType;
}
inline std::uint16_t ReportMessage(const tReport& r) {
    return r.Word6;
}
inline std::uint16_t ReportStatus(const tReport& r) {
    return r.Word6;
}
inline std::uint16_t ReportFPGAtime(const tReport& r) {
    return r.Word6;
}
inline std::uint32_t ReportFlags(const tReport& r) {
    return r.Word8;
}
inline std::uint32_t Report100msCounter(const tReport& r) {
    return r.Word8;
}
inline std::uint32_t ReportBufferPtr(const tReport& r) {
    return r.Packed & 0x3FFFF;
}
// The Scrambler bits of the packed word.
inline std::uint8_t ReportScramblerBits(const tReport& r) {
    return (r.Packed >> 18) & 0x3;
}
// The connection (1 to 16) the report belongs to.
inline std::uint8_t ReportUserID(const tReport& r) {
    return ((r.Packed >> 20) & 0xF) + 1;
}
inline std::uint8_t ReportCheckSum(const tReport& r) {
    return r.Packed >> 24;
}
// Item kind character of a stored-item frame 'x'; -1 for other frames.
int ReportNVSKind(const tReport& report);
// Item number of a stored-item frame 'x'; -1 for other frames.
int ReportNVSNumber(const tReport& report);

// The scrambler setting: Flags bits 0-1 of measurement data in the flag format,
// else the packed Scrambler bits.
std::uint8_t ReportScrambler(const tReport& report, bool flagVersion);
// Entry `rateIndex` (low 4 bits) of the rate table 1, 2, 5, ..., 20000, 0, 0 ms.
int MeasurementRateMs(std::uint8_t rateIndex);
// Measurement interval in ms of a measurement frame (0 for the two unused
// rates), -1 for other frames.
int ReportRateMs(const tReport& report);
// BufferPtr that the next frame of the stream carries.
std::uint32_t NextBufferPtr(const tReport& report);

// Value `index` (0-based) as a little-endian 64-bit word; 0 beyond the values.
std::uint64_t ReportValueBits(const tReport& report, std::size_t index);
// Value `index` (0-based) as a float. Measurement types below 0x20 carry device
// flags in bits 2-5 of the value's highest byte; they are replaced by the
// exponent bits the float had (set when bit 6 of that byte is clear).
double ReportMeasurementValue(const tReport& report, std::size_t index);
// Text carried by the frame: none for measurement data and 'w'; all value bytes
// for 'v' and '}'; else the length-prefixed text of the values.
std::string ReportText(const tReport& report);

// The device's report header word: Type, scrambler setting and (flag format)
// Flags bits 2-3 for measurement data; 0xFFFF for other frames.
std::uint16_t LegacyReportHeader(const tReport& report, bool flagVersion);

// One-line description of the header for the log.
std::string DumpReportHeader(const tReport& report, bool flagVersion);
// DumpReportHeader followed by " Values: " and the values.
std::string DumpReportWithValues(const tReport& report, bool flagVersion);
// One line of the stream log, under the column titles ReportCompactDumpTitle.
std::string DumpReportCompact(const tReport& report);
constexpr std::string_view ReportCompactDumpTitle =
    "Magic    t  c  FPGA  Flags   Chk U S Ptr   Values";
