// The progress meter: percent, rate and time left from progress events and
// byte counts at given times, and the line it shows for them.

#include "base/ProgressMeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The arguments of one Event call. Bytes is a running count and Ms a clock reading, not amounts
// per step: readings of 1000 and then 3000 mean that 2 s have passed. Value is a new position, a
// maximum or an increment, depending on Kind.
struct TStep {
    TProgressKind Kind;
    std::int32_t Value;
    const char* Text;
    std::uint64_t Bytes;
    std::uint64_t Ms;
};

// Line is the expected text. One test compares it with Line(), another with CountdownText().
struct TMeterCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::string Line;
};

// Builds a new meter for each call, so no case inherits the phase or the byte count of another. An
// empty list gives a meter that has seen no event.
TProgressMeter Fed(const std::vector<TStep>& steps) {
    TProgressMeter meter;
    for (const TStep& step : steps)
        meter.Event(step.Kind, step.Value, step.Text, step.Bytes, step.Ms);
    return meter;
}

// Percent and time left follow the steps, the rate follows the bytes. With 100 of 400 records and
// 1700 bytes after 2 s, the meter shows 25%, 850 Bytes/s and 6 s for the other 300 records.
// Percent and rate are cut off, but time left is rounded up: 2 of 3 steps in 1001 ms give 66% and
// about 0.5 s left, shown as 0:01.
TEST(ProgressMeter, ShowsPercentBytesRateAndTimeLeft) {
    // Bytes and time count from the event that sets the maximum: 4176 - 4096 = 80 bytes between
    // 1000 and 3000 ms give 40 Bytes/s. When the count falls below its start, as from 4096 to 80,
    // the new count itself is expected as the bytes of the phase; a plain unsigned subtraction
    // would wrap to a huge number.
    const TMeterCase cases[] = {
        {"nothing yet", {}, ""},
        {"a phase just begun", {{pkPosition, 0, "", 0, 0}, {pkMaximum, 100, "", 0, 0}}, "  0%"},
        // An ESP image: 1 MiB in bytes, a quarter sent in 2 s.
        {"bytes with rate and time left",
         {{pkPosition, 0, "", 0, 1000},
          {pkMaximum, 1048576, "bytes", 0, 1000},
          {pkAdvance, 262144, "", 262144, 3000}},
         " 25%  256.00 KB  128.00 KB/s  0:06 left"},
        // A ColdFire transfer steps by records; the bytes come from the session.
        {"records with their bytes",
         {{pkMaximum, 400, "", 0, 0}, {pkAdvance, 100, "", 1700, 2000}},
         " 25%  1.66 KB  850 Bytes/s  0:06 left"},
        {"no estimate within the first second",
         {{pkMaximum, 1000, "bytes", 0, 0}, {pkAdvance, 500, "", 500, 999}},
         " 50%  500 Bytes"},
        {"time left rounded up",
         {{pkMaximum, 3, "", 0, 0}, {pkAdvance, 2, "", 20, 1001}},
         " 66%  20 Bytes  19 Bytes/s  0:01 left"},
        {"hours",
         {{pkMaximum, 10000, "", 0, 0}, {pkAdvance, 1, "", 16, 1000}},
         "  0%  16 Bytes  16 Bytes/s  2:46:39 left"},
        {"a wait counted in seconds",
         {{pkMaximum, 60, "seconds", 1000, 0},
          {pkAdvance, 1, "", 1000, 1000},
          {pkAdvance, 1, "", 1000, 2000}},
         "  3%  2 of 60 seconds"},
        {"done",
         {{pkMaximum, 4, "", 0, 0}, {pkPosition, 4, "", 64, 1000}},
         "100%  64 Bytes  64 Bytes/s  0:00 left"},
        {"a position beyond the maximum stays at 100%",
         {{pkMaximum, 4, "seconds", 0, 0}, {pkAdvance, 9, "", 0, 0}},
         "100%  9 of 4 seconds"},
        {"ended by position 0",
         {{pkMaximum, 4, "", 0, 0}, {pkAdvance, 2, "", 8, 10}, {pkPosition, 0, "", 8, 20}},
         ""},
        // The bytes of an earlier phase (4 KiB of cleared RAM) are not this phase's.
        {"bytes of the phase only",
         {{pkMaximum, 64, "", 0, 0},
          {pkAdvance, 64, "", 4096, 500},
          {pkPosition, 0, "", 4096, 500},
          {pkMaximum, 10, "", 4096, 1000},
          {pkAdvance, 5, "", 4096 + 80, 3000}},
         " 50%  80 Bytes  40 Bytes/s  0:02 left"},
        // The transfer set its counter to 0 after announcing its phase.
        {"a counter started again",
         {{pkMaximum, 10, "", 4096, 1000}, {pkAdvance, 5, "", 80, 3000}},
         " 50%  80 Bytes  40 Bytes/s  0:02 left"},
    };
    for (const TMeterCase& c : cases) {
        // Adds the name of the case to a failure message, which would otherwise show only the
        // texts that differ.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Fed(c.Steps).Line(), c.Line);
    }
}

// Five seconds without a step leave the phase running but give no pace to estimate from. In the
// second meter 10 bytes in 2 s make 5 per second, so the remaining 90 need 18 s.
TEST(ProgressMeter, GivesNoRateWithoutBytesAndNoTimeLeftWithoutProgress) {
    const TProgressMeter waiting =
        Fed({{pkMaximum, 60, "seconds", 0, 0}, {pkAdvance, 0, "", 0, 5000}});
    EXPECT_TRUE(waiting.Running());
    EXPECT_EQ(waiting.BytesPerSecond(), std::nullopt);
    EXPECT_EQ(waiting.SecondsLeft(), std::nullopt);
    const TProgressMeter moving =
        Fed({{pkMaximum, 100, "bytes", 0, 0}, {pkAdvance, 10, "", 10, 2000}});
    EXPECT_EQ(moving.BytesPerSecond(), 5u);
    EXPECT_EQ(moving.SecondsLeft(), 18u);
    EXPECT_EQ(moving.Percent(), 10);
}

TEST(ProgressMeter, RateAndTimeLeftTextsOnlyWhileAPhaseMovesBytes) {
    // Holds both texts separately, so that a case can tell which of the two is wrong.
    struct TTextCase {
        const char* Name;
        std::vector<TStep> Steps;
        std::string Rate;
        std::string Left;
    };
    // The 3000 lines show the two sources side by side: 49152 bytes in 4 s are 12288 per second,
    // or 12.00 KB/s, while 1000 lines in 4 s leave 8 s for the other 2000. In the wait the count
    // stays at 1000 from start to end, so no bytes belong to the phase and both texts are empty.
    const TTextCase cases[] = {
        {"nothing yet", {}, "", ""},
        {"an ESP image, a quarter in 2 s",
         {{pkMaximum, 1048576, "bytes", 0, 1000}, {pkAdvance, 262144, "", 262144, 3000}},
         "128.00 KB/s",
         "0:06 left"},
        {"ColdFire records with their bytes",
         {{pkMaximum, 3000, "lines", 0, 0}, {pkAdvance, 1000, "", 49152, 4000}},
         "12.00 KB/s",
         "0:08 left"},
        {"within the first second",
         {{pkMaximum, 1000, "bytes", 0, 0}, {pkAdvance, 500, "", 500, 999}},
         "",
         ""},
        // A wait may end before its maximum: no time left is promised.
        {"a wait without bytes",
         {{pkMaximum, 60, "seconds", 1000, 0}, {pkAdvance, 2, "", 1000, 2000}},
         "",
         ""},
        {"ended by position 0",
         {{pkMaximum, 4, "", 0, 0}, {pkAdvance, 2, "", 8, 2000}, {pkPosition, 0, "", 8, 2000}},
         "",
         ""},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgressMeter meter = Fed(c.Steps);
        EXPECT_EQ(meter.RateText(), c.Rate);
        EXPECT_EQ(meter.TimeLeftText(), c.Left);
    }
}

// A wait in "seconds" counts down from its maximum at once: 60 - 2 = 58. One without a unit needs
// a pace first: 2 of 30 pings in 2 s leave 28 s, but after only 500 ms the text is still empty.
// Once a phase has moved bytes it is a transfer and gives no countdown.
TEST(ProgressMeter, CountsAWaitDownButNotATransfer) {
    const TMeterCase cases[] = {
        {"nothing yet", {}, ""},
        {"a ready wait in seconds, from its start",
         {{pkMaximum, 60, "seconds", 1000, 0}},
         "1:00 left"},
        {"a ready wait, 2 of 60 seconds gone",
         {{pkMaximum, 60, "seconds", 1000, 0}, {pkAdvance, 2, "", 1000, 2000}},
         "0:58 left"},
        {"a restart wait of 30 pings, one a second so far",
         {{pkMaximum, 30, "", 0, 0}, {pkAdvance, 1, "", 0, 1000}, {pkAdvance, 1, "", 0, 2000}},
         "0:28 left"},
        {"a restart wait within its first second",
         {{pkMaximum, 30, "", 0, 0}, {pkAdvance, 1, "", 0, 500}},
         ""},
        {"a transfer shows its time left instead",
         {{pkMaximum, 1000, "bytes", 0, 0}, {pkAdvance, 500, "", 500, 2000}},
         ""},
        {"a wait ended by position 0",
         {{pkMaximum, 30, "", 0, 0}, {pkAdvance, 1, "", 0, 1000}, {pkPosition, 0, "", 0, 1000}},
         ""},
    };
    for (const TMeterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Fed(c.Steps).CountdownText(), c.Line);
    }
}

// The pairs around 3600 check the change of format. Minutes get a leading zero only after an hour:
// 61 gives 1:01, but 36061 = 10 * 3600 + 61 gives 10:01:01.
TEST(FormatDuration, ShowsMinutesAndHours) {
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0:00"},       {9, "0:09"},
                                                           {61, "1:01"},      {3599, "59:59"},
                                                           {3600, "1:00:00"}, {36061, "10:01:01"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

} // namespace
