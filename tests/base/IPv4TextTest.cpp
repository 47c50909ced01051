/*
 * Checks the conversions between dotted IPv4 text and its three binary forms, and the two
 * functions that only judge a text. The functions differ in how they answer bad text:
 * TextToIPValue throws, TextToIPNumber and TextToIPBytes give zero or an empty string when a dot
 * is missing, and the judging functions return false.
 */
#include "base/IPv4Text.h"
#include "base/StrToInt.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(IPv4Text, MemoryOrderValueKeepsTheFirstOctetInTheLowestByte) {
    // Read from the lowest byte: C0 is 192, A8 is 168, then 00 and 01.
    EXPECT_EQ(IPValueToText(0x0100A8C0u), "192.168.0.1");
    EXPECT_EQ(TextToIPValue("192.168.0.1"), 0x0100A8C0u);
    EXPECT_EQ(IPValueToText(0), "0.0.0.0");
    EXPECT_EQ(IPValueToText(0xFFFFFFFFu), "255.255.255.255");
}

TEST(IPv4Text, TextToIPValueKeepsTheLowByteOfEachPart) {
    // 256 is 0x100 and leaves 00, $FF is read as hexadecimal, and -1 leaves FF. From the highest
    // byte down this gives FF FF 01 00.
    EXPECT_EQ(TextToIPValue("256.1.$FF.-1"), 0xFFFF0100u);
}

TEST(IPv4Text, TextToIPValueRejectsShortOrNonNumericText) {
    EXPECT_THROW(TextToIPValue("1.2.3"), EConvertError);
    EXPECT_THROW(TextToIPValue(""), EConvertError);
    EXPECT_THROW(TextToIPValue("1.2.x.4"), EConvertError);
    EXPECT_THROW(TextToIPValue("1..3.4"), EConvertError);
}

TEST(IPv4Text, NumericOrderAndBytesFollowTheTextOrder) {
    EXPECT_EQ(TextToIPNumber("192.168.0.1"), 0xC0A80001u);
    EXPECT_EQ(TextToIPBytes("192.168.0.1"), "\xC0\xA8\x00\x01"s);
    EXPECT_EQ(IPBytesToText("\xC0\xA8\x00\x01"s), "192.168.0.1");
}

TEST(IPv4Text, MissingDotGivesZeroOrEmpty) {
    EXPECT_EQ(TextToIPNumber("192.168.0"), 0u);
    EXPECT_EQ(TextToIPBytes("192.168.0"), "");
    EXPECT_EQ(TextToIPNumber(""), 0u);
    // With all dots present, a part that is no number throws instead of giving zero.
    EXPECT_THROW(TextToIPNumber("a.b.c.d"), EConvertError);
}

TEST(IPv4Text, IPBytesToTextNeedsExactlyFourBytes) {
    EXPECT_EQ(IPBytesToText("\x01\x02\x03"s), "");
    EXPECT_EQ(IPBytesToText("\x01\x02\x03\x04\x05"s), "");
    EXPECT_EQ(IPBytesToText(""), "");
}

TEST(IPv4Text, IsByteTextAcceptsZeroTo255) {
    EXPECT_TRUE(IsByteText("0"));
    EXPECT_TRUE(IsByteText("255"));
    EXPECT_TRUE(IsByteText("010"));
    EXPECT_FALSE(IsByteText("256"));
    EXPECT_FALSE(IsByteText("-1"));
    EXPECT_FALSE(IsByteText(""));
    EXPECT_FALSE(IsByteText("1a"));
    // A number too large for 64 bits must be refused, not wrapped into the range.
    EXPECT_FALSE(IsByteText("99999999999999999999"));
}

struct TIPv4Case {
    const char* Text;
    bool Valid;
};

TEST(IPv4Text, IsValidIPv4) {
    // White space is accepted around the address but not inside it, and leading zeros are allowed.
    const TIPv4Case cases[] = {
        {"192.168.0.1", true},
        {"  192.168.0.1\t", true},
        {"\r\n10.0.0.255 ", true},
        {"010.1.1.1", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.0", false},
        {"192.168..1", false},
        {"1.2.3", false},
        {"1.2.3.4.", false},
        {".1.2.3.4", false},
        {"1.2.3.4.5", false},
        {"1.2.3.256", false},
        {"256.2.3.4", false},
        {"1.2.3.a", false},
        {"1.2 .3.4", false},
        {"1.2.3.-4", false},
        {" ", false},
        {"", false},
        {"...", false},
        {"1.2.3.99999999999999999999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Text + "\"");
        EXPECT_EQ(IsValidIPv4(c.Text), c.Valid);
    }
}

} // namespace
