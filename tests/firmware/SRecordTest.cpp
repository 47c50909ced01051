/*
 * Tests the parser for single S-record lines, field by field. One parameterized test compares the
 * whole result, first for the record types and then for faulty lines, where the fields read before
 * the fault must keep their values. Two separate tests fix what the parser lets through: a wrong
 * checksum and text after the record.
 */
#include "firmware/SRecord.h"

#include "base/HexText.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

// A line and the whole record expected from it. Fields the parser does not reach before a fault
// are expected as 0 or empty, so a type of 0 can mean a header or an unknown type; the error tells
// them apart.
struct TParseCase {
    std::string name;
    std::string line;
    std::uint8_t type;
    std::uint8_t count;
    std::uint32_t address;
    std::string dataHex;
    std::uint8_t checksum;
    std::string error;
};

class SRecordParse : public ::testing::TestWithParam<TParseCase> {};

TEST_P(SRecordParse, ReportsTheFieldsItRead) {
    const TParseCase& c = GetParam();
    const TSRecord record = Parse(c.line);
    EXPECT_EQ(record.error, c.error);
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.count, c.count);
    EXPECT_EQ(record.address, c.address);
    // The data is compared as upper-case hex, so a line with lower-case digits still expects
    // "4E75".
    EXPECT_EQ(StrToHex(record.data), c.dataHex);
    EXPECT_EQ(record.checksum, c.checksum);
}

// Sixteen bytes that add up to $78. With the count $13 (2 address bytes, 16 data bytes and the
// checksum) the sum is $8B, and its complement gives the $74 used below.
const std::string Data16 = "000102030405060708090A0B0C0D0E0F";

// The count covers address, data and checksum: $06 in the S2 line is 3 + 2 + 1. S5 carries its
// record count in the address field, and the bytes of an S0 header are checked but not returned as
// data. Hex digits may be lower case, the leading S may not.
INSTANTIATE_TEST_SUITE_P(
    RecordTypes, SRecordParse,
    ::testing::Values(
        TParseCase{"S0_empty_header", "S0030000FC", 0, 3, 0, "", 0xFC, ""},
        TParseCase{"S0_header_text_is_not_data", "S00600004844521B", 0, 6, 0, "", 0x1B, ""},
        TParseCase{"S1_bootloader_record_16_bytes", "S1130000" + Data16 + "74", 1, 0x13, 0, Data16,
                   0x74, ""},
        TParseCase{"S1_without_data", "S1031234B6", 1, 3, 0x1234, "", 0xB6, ""},
        TParseCase{"S2_24_bit_address", "S2060123450A0B7B", 2, 6, 0x012345, "0A0B", 0x7B, ""},
        TParseCase{"S3_32_bit_address", "S3072000F7004E751E", 3, 7, 0x2000F700, "4E75", 0x1E, ""},
        TParseCase{"S3_lower_case_digits", "s3", 0, 0, 0, "", 0, "No S-Record: unknown type=s3"},
        TParseCase{"S3_lower_case_hex", "S3072000f7004e751e", 3, 7, 0x2000F700, "4E75", 0x1E, ""},
        TParseCase{"S5_record_count", "S5030003F9", 5, 3, 3, "", 0xF9, ""},
        TParseCase{"S7_start_32_bit", "S7052000FBF0EF", 7, 5, 0x2000FBF0, "", 0xEF, ""},
        TParseCase{"S8_start_24_bit", "S804004000BB", 8, 4, 0x004000, "", 0xBB, ""},
        TParseCase{"S9_start_16_bit", "S9030000FC", 9, 3, 0, "", 0xFC, ""}),
    TCaseName());

// Positions count from 1: the count stands at 3, the address at 5 and the data of an S1 line at 9.
// After two good data bytes the fault is therefore at 9 + 2 * 2 = 13, and AABB stays in the
// record. A sign or an 0X prefix, which the usual C conversions accept, is a fault here. Lines
// holding a zero byte need an explicit length, or the string would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Faults, SRecordParse,
    ::testing::Values(
        TParseCase{"empty_line", "", 0, 0, 0, "", 0, "Null string"},
        TParseCase{"S4_rejected", "S4030000FC", 0, 0, 0, "", 0, "No S-Record: unknown type=S4"},
        TParseCase{"S6_rejected", "S6030000FC", 0, 0, 0, "", 0, "No S-Record: unknown type=S6"},
        TParseCase{"not_an_S", "X1030000FC", 0, 0, 0, "", 0, "No S-Record: unknown type=X1"},
        TParseCase{"lone_S", "S", 0, 0, 0, "", 0, "No S-Record: unknown type=S"},
        // Bytes of a file that are not text are named in hex.
        TParseCase{"binary_type", std::string("\0\0\x01\x02", 4), 0, 0, 0, "", 0,
                   "No S-Record: unknown type=\\x00\\x00"},
        TParseCase{"escape_in_count", "S1\x1B[0000FC", 1, 0, 0, "", 0,
                   "No hex value ($\\x1B[) on position 3"},
        TParseCase{"binary_address", std::string("S105\0\xFF\n\r", 8), 1, 5, 0, "", 0,
                   "No address value (\\x00\\xFF\\x0A\\x0D) on position 5"},
        TParseCase{"binary_data", "S1050000A\x07", 1, 5, 0, "", 0,
                   "No hex value (A\\x07) on position 9"},
        TParseCase{"bad_count", "S1G50000FC", 1, 0, 0, "", 0, "No hex value ($G5) on position 3"},
        TParseCase{"count_missing", "S1", 1, 0, 0, "", 0, "No hex value ($) on position 3"},
        TParseCase{"count_with_sign", "S1+3", 1, 0, 0, "", 0, "No hex value ($+3) on position 3"},
        TParseCase{"bad_address", "S1050X00AABB", 1, 5, 0, "", 0,
                   "No address value (0X00) on position 5"},
        TParseCase{"short_address", "S30520", 3, 5, 0, "", 0,
                   "No address value (20) on position 5"},
        TParseCase{"bad_third_data_byte", "S1060000AABBZZ00", 1, 6, 0, "AABB", 0,
                   "No hex value (ZZ) on position 13"},
        TParseCase{"data_cut_short", "S1060000AABB", 1, 6, 0, "AABB", 0,
                   "No hex value () on position 13"},
        TParseCase{"odd_character_at_end", "S1060000AABBC", 1, 6, 0, "AABB", 0,
                   "No hex value (C) on position 13"},
        TParseCase{"checksum_missing", "S1040000AA", 1, 4, 0, "AA", 0,
                   "No hex value () on position 11"},
        TParseCase{"bad_checksum_digits", "S1040000AAQ1", 1, 4, 0, "AA", 0,
                   "No hex value (Q1) on position 11"},
        TParseCase{"bad_hex_in_header", "S0050000GG00", 0, 5, 0, "", 0,
                   "No hex value (GG) on position 9"}),
    TCaseName());

// $05+$AA+$BB is $16A, so the correct checksum would be $95. The result must carry the $00 from
// the line, so that a caller can compare the two.
TEST(SRecordParse, AcceptsAWrongChecksumAndReportsTheField) {
    // The parser only reads; the whole-file check compares the checksum.
    const TSRecord record = Parse("S1050000AABB00");
    EXPECT_EQ(record.error, "");
    EXPECT_EQ(record.checksum, 0x00);
    EXPECT_EQ(StrToHex(record.data), "AABB");
}

// Count 3 ends the record after ten characters and the rest is not looked at. Finding a line that
// is too long is left to the whole-file check, which compares the count with the length.
TEST(SRecordParse, IgnoresCharactersAfterTheChecksum) {
    const TSRecord record = Parse("S9030000FC trailing");
    EXPECT_EQ(record.error, "");
    EXPECT_EQ(record.checksum, 0xFC);
}

} // namespace
