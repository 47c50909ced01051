/*
 * Checks the conversion of bytes, doubles and integers into upper-case hexadecimal text, and the
 * copy between byte strings and byte vectors.
 */
#include "base/HexText.h"
#include "base/ByteString.h"

#include <bit>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(HexText, StrToHexUsesTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(StrToHex(""), "");
    // The s suffix keeps the length of the literal; without it the text would end at the zero
    // byte.
    EXPECT_EQ(StrToHex("\x00\xFF"s), "00FF");
    EXPECT_EQ(StrToHex("\xAB\x01\x7F\x80"s), "AB017F80");
}

TEST(HexText, BytesToHexMatchesStrToHex) {
    EXPECT_EQ(BytesToHex({}), "");
    EXPECT_EQ(BytesToHex({0x00, 0xFF, 0xAB, 0x1C}), "00FFAB1C");
}

TEST(HexText, HexDumpGroupsTwoTwoAndTheRest) {
    // Four bytes fill the first two groups, so nothing follows the second space.
    EXPECT_EQ(HexDumpGrouped("\x70\x01\x02\x03"s), "7001 0203 ");
    EXPECT_EQ(HexDumpGrouped("\x70\x01\x02\x03\xFE\xFF\x00"s), "7001 0203 FEFF00");
    // Too short for the layout: the groups it has, no crash.
    EXPECT_EQ(HexDumpGrouped("\xAB"s), "AB  ");
    EXPECT_EQ(HexDumpGrouped("\x01\x02\x03"s), "0102 03 ");
}

TEST(HexText, DoubleToHexShowsTheBytesInMemoryOrder) {
    const double value = 1.0; // 3FF0000000000000
    // The lowest byte comes first on a little-endian machine, which puts 3F last.
    const std::string expected =
        std::endian::native == std::endian::little ? "000000000000F03F" : "3FF0000000000000";
    EXPECT_EQ(DoubleToHex(value), expected);
    EXPECT_EQ(DoubleToHex(0.0), "0000000000000000");
}

TEST(HexText, IntToHexPadsToTheDigitsButNeverCuts) {
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0xBFBFBFBF, 8), "BFBFBFBF");
    // The digit count is only a minimum: five digits stay although two are asked for.
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
    EXPECT_EQ(IntToHex(0xFFFFFFFFFFFFFFFFull, 1), "FFFFFFFFFFFFFFFF");
}

TEST(ByteString, CopiesEveryByteUnchanged) {
    const std::string bytes = "\x00\x80\xFF\x0A"s;
    const std::vector<std::uint8_t> array = ToBytes(bytes);
    EXPECT_EQ(array, (std::vector<std::uint8_t>{0x00, 0x80, 0xFF, 0x0A}));
    EXPECT_EQ(ToByteString(array), bytes);
}

} // namespace
