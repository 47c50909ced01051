// Device answers in log lines: the value of the ESP password item never
// appears in any dump of its frame, every other frame is shown in full, and
// answers without a sign of what they hold are shown by their length.

#include "device/AnswerLogText.h"

#include "CaseName.h"
#include "base/HexText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::string_literals;

const std::string Password = "\x5E\xC2\xE7\xA9"s;

tReport Stored(char kind, std::uint8_t number, const std::string& text) {
    tReport r = MakeTextReport(text);
    r.Type = 'x';
    r.Word6 = static_cast<std::uint16_t>(static_cast<std::uint8_t>(kind) | number << 8);
    return r;
}

// Every way a frame reaches a log line.
struct TDumpCase {
    const char* name;
    std::function<std::string(const tReport&)> dump;
};

class FrameInTheLog : public testing::TestWithParam<TDumpCase> {};

TEST_P(FrameInTheLog, HidesThePasswordItemsValue) {
    const std::string line = GetParam().dump(Stored('i', 1, Password));
    EXPECT_EQ(line.find(StrToHex(Password)), std::string::npos) << line;
    EXPECT_EQ(line.find(StrToHex("\xA9\xE7\xC2\x5E"s)), std::string::npos) << line;
    EXPECT_NE(line.find(PramixPasswordPlaceholder), std::string::npos) << line;
}

TEST_P(FrameInTheLog, ShowsEveryOtherItemsValue) {
    const std::string line = GetParam().dump(Stored('i', 2, Password));
    EXPECT_EQ(line.find(PramixPasswordPlaceholder), std::string::npos) << line;
    EXPECT_NE(line, GetParam().dump(Stored('i', 2, "\x01\x02\x03\x04"s)));
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, FrameInTheLog,
    testing::Values(
        TDumpCase{"compact", [](const tReport& r) { return DumpReportCompact(r); }},
        TDumpCase{"with_values", [](const tReport& r) { return DumpReportWithValues(r, true); }},
        TDumpCase{"frame_hex", [](const tReport& r) { return ReportLogHex(r); }},
        TDumpCase{"text_hex", [](const tReport& r) { return ReportTextLogHex(r); }},
        TDumpCase{"bytes_hex", [](const tReport& r) { return FrameLogHex(ReportBytes(r)); }},
        // Bytes that hold the frame and the start of the next one.
        TDumpCase{"bytes_with_more_hex",
                  [](const tReport& r) { return FrameLogHex(ReportBytes(r) + "PLV2"); }}),
    TCaseName());

TEST(FrameInTheLog, BytesThatAreNoFrameAreShownAsTheyAre) {
    EXPECT_EQ(FrameLogHex("\x01\x02"s), "0102");
    EXPECT_EQ(FrameLogHex(""), "");
}

TEST(AnswerInTheLog, IsShownByItsLength) {
    EXPECT_EQ(AnswerLengthText(80), "<80 bytes>");
}

} // namespace
