/*
 * Checks the bytes of outgoing stream frames and the text made from incoming reports. A frame is
 * an escape count, a length byte, the escaped data, an escaped checksum and a closing BF. The
 * counter and USB error messages are expected in this same framing. Reports are built by small
 * helpers, then formatted either by their code or as a list of doubles, including reports that are
 * cut short.
 */
#include "base/StreamMessage.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

std::vector<int> BytesOf(const std::string& bytes) {
    std::vector<int> values;
    // Going through uint8_t keeps bytes from 80 upwards positive where char is signed; BF would
    // otherwise become -65 and match no expected value.
    for (const char c : bytes)
        values.push_back(static_cast<std::uint8_t>(c));
    return values;
}

// A report block: identifier, code (big-endian), count, payload.
std::string Report(std::uint16_t code, std::uint8_t count, const std::string& payload) {
    // The s suffix makes the first operand a std::string, so the additions append characters
    // instead of moving a pointer. The code goes out high byte first: 0x7015 becomes 70 15.
    return "\xFB\xFB\xFB\xFC"s + static_cast<char>(code >> 8) + static_cast<char>(code) +
           static_cast<char>(count) + payload;
}

std::string DoubleBytes(double value) {
    std::string bytes(sizeof value, '\0');
    // Copies the double in the byte order of the machine running the test.
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

struct TFrameCase {
    const char* Name;
    std::string Data;
    std::vector<int> Frame;
};

TEST(FrameStreamMessage, FramesEscapesAndChecksums) {
    // Bytes BC to BF are sent as BC followed by the byte plus 4, so BF becomes BC C3. The first
    // frame byte counts these escapes, the checksum's included. The second is the unescaped data
    // length plus 2. The checksum brings the data sum to zero modulo 256: BB + C0 leaves 7B, so 85
    // is sent.
    const TFrameCase cases[] = {
        {"empty", "", {0x00, 0x02, 0x00, 0xBF}},
        {"data byte BF", "\xBF"s, {0x01, 0x03, 0xBC, 0xC3, 0x41, 0xBF}},
        {"checksum BF", "A", {0x01, 0x03, 0x41, 0xBC, 0xC3, 0xBF}},
        // 41 + BF + 42 leaves 42, so the checksum is BE and is escaped as well.
        {"data byte and checksum escaped",
         "\x41\xBF\x42"s,
         {0x02, 0x05, 0x41, 0xBC, 0xC3, 0x42, 0xBC, 0xC2, 0xBF}},
        {"all four escaped bytes",
         "\xBC\xBD\xBE\xBF"s,
         {0x04, 0x06, 0xBC, 0xC0, 0xBC, 0xC1, 0xBC, 0xC2, 0xBC, 0xC3, 0x0A, 0xBF}},
        {"neighbours stay", "\xBB\xC0"s, {0x00, 0x04, 0xBB, 0xC0, 0x85, 0xBF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(BytesOf(FrameStreamMessage(c.Data)), c.Frame);
    }
}

TEST(FrameStreamMessage, LengthByteIsTakenModulo256AndNotEscaped) {
    // 186 data bytes give the length byte BC, which the reader takes as it stands.
    const std::string frame = FrameStreamMessage(std::string(186, '\0'));
    // The size is escape count, length, 186 data bytes, checksum and end byte; zero data sum to
    // zero, so nothing is escaped.
    ASSERT_EQ(frame.size(), 1u + 1 + 186 + 1 + 1);
    EXPECT_EQ(BytesOf(frame.substr(0, 3)), (std::vector<int>{0x00, 0xBC, 0x00}));
    EXPECT_EQ(BytesOf(frame.substr(frame.size() - 2)), (std::vector<int>{0x00, 0xBF}));

    const std::string longFrame = FrameStreamMessage(std::string(300, '\x01'));
    // 302 modulo 256 is 46, so the length byte alone cannot tell this frame from one with 44 data
    // bytes.
    EXPECT_EQ(static_cast<std::uint8_t>(longFrame[1]), (300 + 2) % 256);
    EXPECT_EQ(static_cast<std::uint8_t>(longFrame.back()), 0xBF);
}

TEST(MakeCounterMessage, SendsTheLowThreeBytesMostSignificantFirst) {
    EXPECT_EQ(BytesOf(MakeCounterMessage(0x00123456u)),
              (std::vector<int>{0x00, 0x07, 'p', '!', 0x12, 0x34, 0x56, 0xD3, 0xBF}));
    // Bits 24 to 31 are not sent.
    EXPECT_EQ(MakeCounterMessage(0xAB123456u), MakeCounterMessage(0x00123456u));
    // The length stays 07 although two bytes are escaped, because it counts the five data bytes
    // before escaping, plus 2.
    EXPECT_EQ(BytesOf(MakeCounterMessage(0x00BFBC01u)),
              (std::vector<int>{0x02, 0x07, 'p', '!', 0xBC, 0xC3, 0xBC, 0xC0, 0x01, 0xF3, 0xBF}));
}

TEST(MakeUsbReadErrorMessage, FramesTheErrorText) {
    const std::string text = "Read error on USB. USB frames lost";
    const std::string frame = MakeUsbReadErrorMessage();
    ASSERT_EQ(frame.size(), 1 + 1 + 2 + text.size() + 1 + 1);
    EXPECT_EQ(frame[0], '\0');
    EXPECT_EQ(static_cast<std::uint8_t>(frame[1]), 2 + 2 + text.size());
    EXPECT_EQ(frame.substr(2, 2 + text.size()), "\x7F!" + text);
    unsigned sum = 0;
    // Starts after the two header bytes and stops before the end byte, so the checksum is in the
    // sum. This works on the raw frame because its escape count was found to be zero.
    for (std::size_t i = 2; i < frame.size() - 1; ++i)
        sum += static_cast<std::uint8_t>(frame[i]);
    EXPECT_EQ(sum % 256, 0u);
    EXPECT_EQ(static_cast<std::uint8_t>(frame.back()), 0xBF);
}

TEST(ReportMessageText, FormatsThePayloadByCode) {
    struct TCase {
        // The member has the same name as the helper function, but the initialisers below are
        // outside the struct's scope and still call the function.
        std::string Report;
        const char* Text;
    };
    // The code picks the form: 7001 puts the text directly after the code, 7015 reads four bytes
    // as an unsigned big-endian number (00 01 E2 40 is 123456), and the others here give hex
    // limited to the count.
    const TCase cases[] = {
        {Report(0x7001, 5, "V5.09"), "7001V5.09"},
        {Report(0x7015, 4, "\x00\x01\xE2\x40"s), "7015; 123456"},
        {Report(0x7015, 4, "\xFF\xFF\xFF\xFF\x01"s), "7015; 4294967295"},
        {Report(0x7020, 2, "\x12\xAB\xCD"s), "7020; 12AB"},
        {Report(0x7F51, 2, "\x01\xBF"s), "7F51; 01BF"},
        {Report(0x0A10, 0, ""), "0A10; "},
        // Missing bytes read as zero; a report without a code is no crash.
        {Report(0x7015, 2, "\x01\x02"s), "7015; 16908288"},
        {"\xFB\xFB"s, "0000; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ReportMessageText(c.Report), c.Text);
    }
}

TEST(ReportValuesText, ListsEachValueAfterTheCode) {
    const std::string values = DoubleBytes(1.5) + DoubleBytes(-0.25) + DoubleBytes(1e20);
    EXPECT_EQ(ReportValuesText(Report(0x0010, 3, values)), "0010; 1.5; -0.25; 1E20");
    // A count of zero wins over the bytes that follow, and no separator is written.
    EXPECT_EQ(ReportValuesText(Report(0x00FF, 0, values)), "00FF");
    // The count claims more values than the report holds: only whole ones are shown.
    EXPECT_EQ(ReportValuesText(Report(0x0010, 5, values + "\x01\x02"s)), "0010; 1.5; -0.25; 1E20");
    EXPECT_EQ(ReportValuesText(""), "0000");
}

} // namespace
