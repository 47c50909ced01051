/*
 * Checks how report frames are parsed, read, built and printed, using frames assembled byte by
 * byte so that the wire layout is spelled out apart from the code under test. A test lists its
 * fields in FrameFields, Frame turns them into a 16-byte header followed by eight bytes per value,
 * and Parsed sends that through ParseReport before an accessor or dump function looks at the
 * result. The text tests go the other way, from MakeTextReport to payload bytes and back to text.
 * The tests share no state.
 */
#include "device/ESPReport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Shifts instead of copying memory, so the host's byte order plays no part: 0x4E1F with count 2
// gives 1F 4E. Count must not exceed 8, since a shift by 64 is undefined.
std::string LittleEndian(std::uint64_t value, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// Many tests fill this by position, so reordering the members can move values into other wire
// fields. Magic stands last so that it can be left out.
struct FrameFields {
    std::uint8_t Type = 0;
    std::uint8_t ValueCount = 0;
    std::uint16_t Word6 = 0;
    std::uint32_t Word8 = 0;
    std::uint32_t Packed = 0;
    std::vector<std::uint64_t> Values{};
    std::string Magic = "PLV2";
};

// The wire bytes of a frame; ValueCount is taken as given, the values as listed.
std::string Frame(const FrameFields& f) {
    std::string bytes = f.Magic + static_cast<char>(f.Type) + static_cast<char>(f.ValueCount) +
                        LittleEndian(f.Word6, 2) + LittleEndian(f.Word8, 4) +
                        LittleEndian(f.Packed, 4);
    // Values.size() drives the loop, not ValueCount, which lets a test announce 25 values and send
    // none.
    for (const std::uint64_t value : f.Values)
        bytes += LittleEndian(value, 8);
    return bytes;
}

// ASSERT_TRUE compiles only in functions returning void, hence EXPECT_TRUE: a rejected frame marks
// the test failed, but its report is still returned.
tReport Parsed(const FrameFields& f) {
    tReport report;
    EXPECT_TRUE(ParseReport(report, Frame(f), false));
    return report;
}

std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Takes the values as they lie in memory, which is wire order on a little-endian host. The
// explicit length keeps zero bytes.
std::string ValueBytes(const tReport& report) {
    return {reinterpret_cast<const char*>(report.Values.data()), 8u * report.ValueCount};
}

TEST(ESPReportParse, ReadsTheLittleEndianHeaderAndTheValues) {
    // The extra "next" must be ignored: the frame ends where ValueCount puts it, at 16 + 2 * 8 =
    // 32 bytes.
    const std::string bytes =
        Frame({0x13, 2, 0x4E1F, 0x11223344, 0xA5E2ABCD, {0x0102030405060708, 0x1112131415161718}}) +
        "next";
    tReport report;
    ASSERT_TRUE(ParseReport(report, bytes, false));
    EXPECT_TRUE(HasReportMagic(report));
    EXPECT_EQ(report.Type, 0x13);
    EXPECT_EQ(report.ValueCount, 2);
    EXPECT_EQ(ReportFPGAtime(report), 19999);
    EXPECT_EQ(ReportFlags(report), 0x11223344u);
    // Packed 0xA5E2ABCD holds the pointer in its low 18 bits, then two scrambler bits, four user
    // bits and the checksum. The user is stored less one, so 0xE reads as 15.
    EXPECT_EQ(ReportBufferPtr(report), 0x2ABCDu);
    EXPECT_EQ(ReportScramblerBits(report), 0);
    EXPECT_EQ(ReportUserID(report), 15);
    EXPECT_EQ(ReportCheckSum(report), 0xA5);
    EXPECT_EQ(ReportLength(report), 32u);
    EXPECT_EQ(ReportValueBits(report, 0), 0x0102030405060708u);
    EXPECT_EQ(ReportValueBits(report, 1), 0x1112131415161718u);
    EXPECT_EQ(ReportValueBits(report, 2), 0u);
    EXPECT_EQ(ReportBytes(report), bytes.substr(0, 32));
}

TEST(ESPReportParse, AcceptsAndRejectsFrames) {
    struct Case {
        const char* name;
        std::string bytes;
        bool headerOnly;
        bool accepted;
    };
    const std::string full24 = Frame({0x05, 24, 0, 0, 0, std::vector<std::uint64_t>(24, 7)});
    const std::string three = Frame({'t', 3, 0, 0, 0, {1, 2, 3}});
    // The limit of 24 values holds even when only the header is read, so 25 is refused there
    // although no values are needed. Three values make 40 bytes: 39 are too few for a full parse,
    // while the first 16 are enough for the header.
    const std::vector<Case> cases = {
        {"largest frame", full24, false, true},
        {"largest frame is 208 bytes", full24.substr(0, 207), false, false},
        {"25 values", Frame({0x05, 25, 0, 0, 0, std::vector<std::uint64_t>(25, 7)}), false, false},
        {"25 values, header only", Frame({0x05, 25}), true, false},
        {"255 values, header only", Frame({0x05, 255}), true, false},
        {"header only without values", three.substr(0, 16), true, true},
        {"values missing", three.substr(0, 39), false, false},
        {"15 bytes", three.substr(0, 15), true, false},
        {"empty", "", false, false},
        {"wrong magic", Frame({.Type = 'p', .Magic = "PLV1"}), true, false},
        {"no values", Frame({.Type = 's', .Word6 = 254}), false, true},
    };
    for (const auto& c : cases) {
        tReport report;
        EXPECT_EQ(ParseReport(report, c.bytes, c.headerOnly), c.accepted) << c.name;
    }
}

// The second parse must leave neither the old ones nor 0x1234 in value 0. ValueCount stays 1, so
// it tells what the frame announced, not what was read.
TEST(ESPReportParse, HeaderOnlyLeavesTheValuesEmptyAndAReusedReportIsCleared) {
    tReport report;
    ASSERT_TRUE(ParseReport(report, Frame({'t', 1, 0, 0, 0, {0xFFFFFFFFFFFFFFFF}}), false));
    ASSERT_TRUE(ParseReport(report, Frame({'t', 1, 0, 0, 0, {0x1234}}), true));
    EXPECT_EQ(report.ValueCount, 1);
    EXPECT_EQ(ReportValueBits(report, 0), 0u);
}

TEST(ESPReportMagic, SecondMagicEightBytesIn) {
    // Exactly 16 bytes long: cut to 15, it still holds the magic at offset 8 but is refused.
    const std::string shifted = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + "PLV2xxxx";
    EXPECT_TRUE(IsReportMagicAt8(shifted));
    EXPECT_FALSE(IsReportMagicAt8(shifted.substr(0, 15)));
    EXPECT_FALSE(IsReportMagicAt8(Frame({})));
}

TEST(ESPReportMagic, FindsTheFirstValueThatStartsAFrame) {
    const std::uint64_t magic = 0x0000'0000'3256'4C50; // "PLV2" in the low four bytes
    // The result counts from 1, leaving 0 for no match. Shifted by eight bits, the magic starts
    // one byte into the value and is not found.
    EXPECT_EQ(FindEmbeddedReport(Parsed({0x05, 3, 0, 0, 0, {1, magic, magic}})), 2);
    EXPECT_EQ(FindEmbeddedReport(Parsed({0x05, 1, 0, 0, 0, {magic}})), 1);
    EXPECT_EQ(FindEmbeddedReport(Parsed({0x05, 2, 0, 0, 0, {magic << 8, 0}})), 0);
    EXPECT_EQ(FindEmbeddedReport(Parsed({0x05})), 0);
}

TEST(ESPTextReport, PaddedToWholeValues) {
    struct Case {
        std::string text;
        std::uint8_t valueCount;
        std::string payload;
    };
    // The payload is a length byte, the text and zeros up to a multiple of eight: 1 + 7 bytes fit
    // one value, 1 + 8 need two. The literals are split after the length because a hex escape
    // would swallow following hex digits such as "abc".
    const std::vector<Case> cases = {
        {"abc", 1,
         std::string("\x03"
                     "abc\0\0\0\0",
                     8)},
        {"1234567", 1,
         "\x07"
         "1234567"},
        {"12345678", 2,
         std::string("\x08"
                     "12345678\0\0\0\0\0\0\0",
                     16)},
        {"", 1, std::string(8, '\0')},
    };
    for (const auto& c : cases) {
        const tReport report = MakeTextReport(c.text);
        EXPECT_TRUE(HasReportMagic(report));
        EXPECT_EQ(report.Type, 'p');
        EXPECT_EQ(report.ValueCount, c.valueCount) << c.text;
        EXPECT_EQ(ReportMessage(report), 0x7F21);
        EXPECT_EQ(report.Word8, 0u);
        EXPECT_EQ(report.Packed, 0u);
        EXPECT_EQ(ValueBytes(report), c.payload) << c.text;
        EXPECT_EQ(ReportText(report), c.text);
    }
}

TEST(ESPTextReport, LongTextIsCutToTheLargestFrameAndStaysParseable) {
    const std::string text(300, 'T');
    const tReport report = MakeTextReport(text);
    EXPECT_EQ(report.ValueCount, 24);
    const std::string bytes = ReportBytes(report);
    EXPECT_EQ(bytes.size(), ReportMaxLength);
    tReport parsed;
    ASSERT_TRUE(ParseReport(parsed, bytes, false));
    // 24 values hold 192 bytes, and the length byte takes one of them.
    EXPECT_EQ(ReportText(parsed), text.substr(0, 191));
}

TEST(ESPReportText, DependsOnTheType) {
    const std::uint64_t hello = 0x00'6F'6C'6C'65'48'05; // length 5, "Hello", one zero byte
    const std::uint64_t raw = 0x4847464544434241;       // "ABCDEFGH"
    struct Case {
        const char* name;
        FrameFields frame;
        std::string text;
    };
    // A type gives no text, text led by a length byte, or the whole payload. With raw | 0xFF the
    // length 255 replaces the A and is cut to the seven bytes that follow it.
    const std::vector<Case> cases = {
        {"measurement", {0x05, 1, 0, 0, 0, {hello}}, ""},
        {"highest measurement type", {0x6F, 1, 0, 0, 0, {hello}}, ""},
        {"raw data 'w'", {'w', 1, 0, 0, 0, {hello}}, ""},
        {"message 'p'", {'p', 1, 0, 0, 0, {hello}}, "Hello"},
        {"stored item 'x'", {'x', 1, 0, 0, 0, {hello}}, "Hello"},
        {"text 'q'", {'q', 1, 0, 0, 0, {hello}}, "Hello"},
        {"text as it stands 'v'", {'v', 2, 0, 0, 0, {raw, raw}}, "ABCDEFGHABCDEFGH"},
        {"raw pairs '}'", {'}', 1, 0, 0, 0, {raw}}, "ABCDEFGH"},
        {"length beyond the payload", {'p', 1, 0, 0, 0, {raw | 0xFF}}, "BCDEFGH"},
        {"no payload", {'p'}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportText(Parsed(c.frame)), c.text) << c.name;
}

TEST(ESPReportStream, NextBufferPtrIsTakenModulo0x80000) {
    // The pointer advances in units of four bytes, four for the header and two per value: 0x3FFFE
    // + 4 + 3 * 2 = 0x40008. That is more than the 18-bit field can hold and is not folded back
    // into it.
    const std::uint32_t packed = PackReportWord(0x3FFFE, 0, 1, 0);
    EXPECT_EQ(NextBufferPtr(Parsed({0x05, 3, 0, 0, packed, {0, 0, 0}})), 0x40008u);
    EXPECT_EQ(NextBufferPtr(Parsed({'r', 0, 0, 0, PackReportWord(0x100, 0, 1, 0)})), 0x104u);
}

TEST(ESPReportStream, PackedWordFields) {
    const tReport report = Parsed({.Type = 's', .Packed = PackReportWord(0x2ABCD, 2, 16, 0xA5)});
    // The byte 0xFA packs user 16 as 15, scrambler 2 and the top two bits of the pointer.
    EXPECT_EQ(report.Packed, 0xA5FAABCDu);
    EXPECT_EQ(ReportBufferPtr(report), 0x2ABCDu);
    EXPECT_EQ(ReportScramblerBits(report), 2);
    EXPECT_EQ(ReportUserID(report), 16);
    EXPECT_EQ(ReportCheckSum(report), 0xA5);
    EXPECT_EQ(ReportUserID(Parsed({.Type = 's'})), 1);
}

TEST(ESPReportStream, RateTableForMeasurementTypes) {
    // The low four bits of the type are the index, so 0x13 and 0x63 both give 10. The entries of 0
    // are distinct from the -1 expected from 0x70 on.
    const std::vector<int> rates = {1,   2,    5,    10,   20,    50,    100, 200,
                                    500, 1000, 2000, 5000, 10000, 20000, 0,   0};
    for (std::uint8_t type = 0; type < 0x70; ++type)
        EXPECT_EQ(ReportRateMs(Parsed({.Type = type})), rates[type & 0xF]) << int(type);
    for (const std::uint8_t type : {0x70, 0x72, 0x7E, 0xFF})
        EXPECT_EQ(ReportRateMs(Parsed({.Type = type})), -1) << int(type);
}

TEST(ESPReportStream, StoredItemReaders) {
    const tReport item = Parsed({.Type = 'x', .Word6 = 'b' | (3 << 8)});
    EXPECT_EQ(ReportNVSKind(item), 'b');
    EXPECT_EQ(ReportNVSNumber(item), 3);
    const tReport message = Parsed({.Type = 'p', .Word6 = 'b' | (3 << 8)});
    EXPECT_EQ(ReportNVSKind(message), -1);
    EXPECT_EQ(ReportNVSNumber(message), -1);
}

TEST(ESPReportStream, ScramblerAndLegacyHeaderByFlagFormat) {
    // Flags: scrambler 1 in bits 0-1, mode 3 in bits 2-3; packed Scrambler 2.
    const std::uint32_t packed = PackReportWord(0, 2, 1, 0);
    // Word8 0x0D is binary 1101. Without the flag format the scrambler 2 comes from Packed and
    // gives header 0x1320; with it, the low four flag bits take that digit and give 0x13D0.
    const tReport measurement = Parsed({.Type = 0x13, .Word8 = 0x0D, .Packed = packed});
    EXPECT_EQ(ReportScrambler(measurement, false), 2);
    EXPECT_EQ(ReportScrambler(measurement, true), 1);
    EXPECT_EQ(LegacyReportHeader(measurement, false), 0x1320);
    EXPECT_EQ(LegacyReportHeader(measurement, true), 0x13D0);

    const tReport status = Parsed({.Type = 's', .Word6 = 5, .Word8 = 0x0D, .Packed = packed});
    EXPECT_EQ(ReportScrambler(status, true), 2);
    EXPECT_EQ(LegacyReportHeader(status, true), 0xFFFF);
    EXPECT_EQ(LegacyReportHeader(Parsed({.Type = 0x70}), false), 0xFFFF);
}

// Below type 0x20, four exponent bits, mask 0x3C in the highest byte, carry device flags on the
// wire. The exponent bit above them, 0x40, is set for magnitudes from 2 on and tells what they
// were: 0x2B lacks it, so they are set, giving 0x3F; 0xD4 has it, so they are cleared, giving
// 0xC0.
TEST(ESPReportValues, DeviceFlagBitsAreReplacedBelowType0x20) {
    struct Case {
        const char* name;
        std::uint8_t type;
        std::uint64_t wire;
        std::uint64_t restored;
    };
    const std::uint64_t mantissa = Bits(1.5) & 0x00FFFFFFFFFFFFFF;
    const std::vector<Case> cases = {
        {"below 2: flags cleared, bits set again", 0x05, 0x03ull << 56 | mantissa, Bits(1.5)},
        {"below 2: flags partly set", 0x1F, 0x2Bull << 56 | mantissa, Bits(1.5)},
        {"negative below 2", 0x00, 0x83ull << 56 | mantissa, Bits(-1.5)},
        {"from 2 on: flags set, bits cleared", 0x10, 0x7Cull << 56 | (Bits(3.0) & 0xFFFFFFFFFFFFFF),
         Bits(3.0)},
        {"negative from 2 on", 0x10, 0xD4ull << 56 | (Bits(-3.0) & 0xFFFFFFFFFFFFFF), Bits(-3.0)},
        {"type 0x20 is taken as it stands", 0x20, 0x03ull << 56 | mantissa,
         0x03ull << 56 | mantissa},
        {"type 0x5F is taken as it stands", 0x5F, Bits(2.5), Bits(2.5)},
    };
    for (const auto& c : cases) {
        const tReport report = Parsed({c.type, 1, 0, 0, 0, {c.wire}});
        EXPECT_EQ(Bits(ReportMeasurementValue(report, 0)), c.restored) << c.name;
    }
}

TEST(ESPReportDump, HeaderLineByType) {
    const std::uint32_t packed = PackReportWord(0x2ABCD, 2, 3, 0xA5);
    // UserID is printed as stored, one less than the 3 packed above.
    const std::string tail = " CheckSum: 0xA5 UserID: 0x2 Scrambler: 0x2 BufferPtr: 0x2ABCD";
    struct Case {
        const char* name;
        FrameFields frame;
        bool flagVersion;
        std::string line;
    };
    // For 's' the value of Word6 chooses between Header and Status. Type 'r' prints Word8 as a
    // counter even in the flag format, while for 0x05 the format decides: 1234 or 0x000004D2.
    const std::vector<Case> cases = {
        {"message",
         {'p', 0, 0x7001, 0x12, packed},
         false,
         "Magic: PLV2 Type: 0x70 ValueCount: 0 Message: 0x7001 Flags: 0x00000012"},
        {"measurement header",
         {'s', 0, 0x05, 0, packed},
         false,
         "Magic: PLV2 Type: 0x73 ValueCount: 0 Header: 0x0005 Flags: 0x00000000"},
        {"status",
         {'s', 0, 0xFE, 0, packed},
         true,
         "Magic: PLV2 Type: 0x73 ValueCount: 0 Status: 0x00FE Flags: 0x00000000"},
        {"stored item",
         {'x', 0, 'i' | (5 << 8), 0, packed},
         false,
         "Magic: PLV2 Type: 0x78 ValueCount: 0 NVS i 5 Flags: 0x00000000"},
        {"timestamp",
         {'r', 0, 500, 77, packed},
         true,
         "Magic: PLV2 Type: 0x72 ValueCount: 0 FPGAtime: 500 100msCounter: 77"},
        {"measurement, counter format",
         {0x05, 0, 19999, 1234, packed},
         false,
         "Magic: PLV2 Type: 0x05 ValueCount: 0 FPGAtime: 19999 100msCounter: 1234"},
        {"measurement, flag format",
         {0x05, 0, 19999, 1234, packed},
         true,
         "Magic: PLV2 Type: 0x05 ValueCount: 0 FPGAtime: 19999 Flags: 0x000004D2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpReportHeader(Parsed(c.frame), c.flagVersion), c.line + tail) << c.name;
}

TEST(ESPReportDump, ValuesAsHexOrFloat) {
    const std::string head = "Magic: PLV2 Type: 0x74 ValueCount: 2 FPGAtime: 0 Flags: 0x00000000"
                             " CheckSum: 0x00 UserID: 0x0 Scrambler: 0x0 BufferPtr: 0x00000";
    EXPECT_EQ(DumpReportWithValues(Parsed({'t', 2, 0, 0, 0, {0x0102030405060708, ~0ull}}), true),
              head + " Values: 0x0102030405060708; 0xFFFFFFFFFFFFFFFF");
    const tReport measurement = Parsed({0x25, 2, 0, 0, 0, {Bits(1.5), Bits(-2.25)}});
    const std::string dump = DumpReportWithValues(measurement, true);
    EXPECT_EQ(dump.substr(dump.find(" Values: ")), " Values: 0x1.5; 0x-2.25");
    EXPECT_EQ(DumpReportWithValues(Parsed({0x25}), true),
              DumpReportHeader(Parsed({0x25}), true) + " Values: ");
}

TEST(ESPReportDump, CompactLines) {
    struct Case {
        const char* name;
        tReport report;
        std::string line;
    };
    const std::uint64_t flagged = 0x03F8000000000000; // 1.5 with the device flag bits cleared
    // Value bytes are printed in wire order with the device flags left as received, so
    // 0x03F8000000000000 becomes 000000000000F803 and the restored 1.5 follows separately. Type
    // '}' prints each value as two 32-bit halves, the low one first.
    const std::vector<Case> cases = {
        {"text message", MakeTextReport("abc"),
         "504C5632 70 01 x7F21 00000000 00 0 0 00000 0361626300000000"},
        {"measurement with restored floats",
         Parsed({0x05, 2, 100, 0x10, PackReportWord(0x123, 1, 2, 0x7E), {flagged, Bits(-4.0)}}),
         "504C5632 05 02   100 00000010 7E 1 1 00123 000000000000F803"
         "00000000000010C0   1.5 -4"},
        {"raw pairs", Parsed({'}', 2, 7, 0, 0, {0x1111111122222222, 0x33333333AAAAAAAA}}),
         "504C5632 7D 02     7 00000000 00 0 0 00000 22222222 11111111 AAAAAAAA 33333333"},
        {"status", Parsed({'s', 0, 0xFE, 0, 0}), "504C5632 73 00   xFE 00000000 00 0 0 00000 "},
        {"stored item", Parsed({'x', 0, 'b', 0, 0}), "504C5632 78 00    b0 00000000 00 0 0 00000 "},
        {"type 0x60 has no floats", Parsed({0x60, 1, 0, 0, 0, {Bits(1.0)}}),
         "504C5632 60 01     0 00000000 00 0 0 00000 000000000000F03F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpReportCompact(c.report), c.line) << c.name;
}

TEST(ESPReportDump, CompactLineStandsUnderItsColumnTitles) {
    // The inputs fill their columns; a shorter number such as 100 is padded on the left and would
    // put a blank under its title.
    const std::string line =
        DumpReportCompact(Parsed({0x05, 1, 19999, 0x10, PackReportWord(0x123, 1, 2, 0x7E), {0}}));
    for (const char* title : {" t ", " c ", " FPGA", " Flags", " U ", " S ", " Ptr", " Values"}) {
        const std::size_t column = ReportCompactDumpTitle.find(title) + 1;
        ASSERT_LT(column, line.size()) << title;
        EXPECT_EQ(line[column - 1], ' ') << title;
        EXPECT_NE(line[column], ' ') << title;
    }
}

TEST(ESPReportDump, CompactLineOfABadFrameIsItsHex) {
    tReport report;
    ASSERT_FALSE(
        ParseReport(report, Frame({.Type = 'p', .ValueCount = 30, .Magic = "XLV2"}), true));
    // The header with ValueCount 30, and the 24 values a report can hold (none were read).
    EXPECT_EQ(DumpReportCompact(report), "584C5632701E" + std::string(20 + 2 * 8 * 24, '0'));
}

} // namespace
