/*
 * Checks the byte swaps and the conversion between a 32-bit number and its four big-endian bytes,
 * with values whose top bit is set so that a sign extension would show.
 */
#include "base/ByteOrder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(ByteOrder, SwapsReverseTheBytes) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0x00FF), 0xFF00);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapBytes32(0xFF000001u), 0x010000FFu);
}

TEST(ByteOrder, LongToBytesBEPutsTheMostSignificantByteFirst) {
    EXPECT_EQ(LongToBytesBE(0x12345678u), "\x12\x34\x56\x78"s);
    EXPECT_EQ(LongToBytesBE(0xFF000080u), "\xFF\x00\x00\x80"s);
    EXPECT_EQ(LongToBytesBE(0).size(), 4u);
}

TEST(ByteOrder, BigEndianWordReadsBackWhatLongToBytesBEWrote) {
    // The extra bytes 0xAA and 0xBB show a read at the wrong offset.
    const std::string bytes = "\xAA"s + LongToBytesBE(0x80FF0102u) + "\xBB"s;
    EXPECT_EQ(BigEndianWord(bytes, 1), 0x80FF0102u);
    EXPECT_EQ(BigEndianWord("\xBF\xBF\xBF\xBF"s, 0), 0xBFBFBFBFu);
}

} // namespace
