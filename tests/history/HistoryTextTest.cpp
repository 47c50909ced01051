// The history's dates and columns: the dates --since takes, and what an open
// row shows.

#include "history/HistoryText.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct TDateCase {
    // Becomes the suffix of the test's name, so it must be unique and use only letters, digits or
    // underscores.
    const char* name;
    const char* text;
    // nullopt means that the text must be refused.
    std::optional<std::int64_t> ms; // in UTC
};

// The expected times are in UTC while the parser reads local time, so each case runs with TZ set
// to UTC and gets the old zone back afterwards.
class HistoryDates : public testing::TestWithParam<TDateCase> {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        FSaved = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ.
        tzset();
    }
    void TearDown() override {
        if (FSaved)
            setenv("TZ", FSaved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // nullopt when TZ was not set, which differs from an empty TZ: TearDown then removes the
    // variable.
    std::optional<std::string> FSaved;
};

TEST_P(HistoryDates, AreLocalDatesWithAnOptionalTime) {
    EXPECT_EQ(ParseHistoryDate(GetParam().text), GetParam().ms);
}

constexpr std::int64_t Day = 86400000;
// Midnight UTC. 19:05 adds 68700 s, and 2028-02-29 is 365 + 57 = 422 days later.
constexpr std::int64_t Jan3rd2027 = 1798934400000;

INSTANTIATE_TEST_SUITE_P(
    , HistoryDates,
    testing::Values(TDateCase{"ADate", "2027-01-03", Jan3rd2027},
                    TDateCase{"WithMinutes", "2027-01-03 19:05", Jan3rd2027 + 68700000},
                    TDateCase{"WithSecondsAfterT", "2027-01-03T19:05:09", Jan3rd2027 + 68709000},
                    TDateCase{"TheLastOfFebruary", "2028-02-29", Jan3rd2027 + 422 * Day},
                    TDateCase{"ADayTheMonthHasNot", "2027-02-30", std::nullopt},
                    TDateCase{"AMonth13", "2027-13-01", std::nullopt},
                    TDateCase{"AnHour24", "2027-01-03 24:00", std::nullopt},
                    TDateCase{"HoursWithoutMinutes", "2027-01-03 19", std::nullopt},
                    TDateCase{"TextAfterTheDate", "2027-01-03x", std::nullopt},
                    TDateCase{"TextAfterTheTime", "2027-01-03 19:05:09 UTC", std::nullopt},
                    TDateCase{"AnotherSeparator", "2027-01-03_19:05", std::nullopt},
                    TDateCase{"Empty", "", std::nullopt},
                    TDateCase{"NotADate", "yesterday", std::nullopt}),
    [](const testing::TestParamInfo<TDateCase>& info) { return info.param.name; });

// The reference points into the vector, so the caller must keep that alive. An unknown key throws,
// which fails the test.
const THistoryColumn& Column(const std::vector<THistoryColumn>& columns, const std::string& key) {
    for (const THistoryColumn& column : columns)
        if (column.Key == key)
            return column;
    throw std::runtime_error("no column " + key);
}

TEST(HistoryColumns, AnOpenRowHasNoEndDurationOrResult) {
    THistoryRow row;
    row.State = THistoryState::Interrupted;
    row.Outcome.StartMs = Jan3rd2027;
    // Filled in on purpose: the columns must stay empty because the row is open, not because there
    // is nothing to show.
    row.Outcome.Result = 0;
    row.Outcome.ResultText = "No error";
    const std::vector<THistoryColumn> columns = HistoryColumns(row);
    EXPECT_EQ(Column(columns, "state").Text, "interrupted");
    EXPECT_FALSE(Column(columns, "start").Text.empty());
    // The key is printed because the columns share one check.
    for (const char* key : {"end", "duration_ms", "result", "result_text"})
        EXPECT_TRUE(Column(columns, key).Text.empty()) << key;
}

TEST(HistoryColumns, ACompletedRowShowsItsResultAndDuration) {
    // State keeps its default, which must read as "done".
    THistoryRow row;
    row.Outcome.StartMs = Jan3rd2027;
    row.Outcome.EndMs = Jan3rd2027 + 1500;
    row.Outcome.Result = 2;
    row.Outcome.ResultText = "unchanged";
    row.Outcome.SerialNumber = 0x00ABCDEF;
    const std::vector<THistoryColumn> columns = HistoryColumns(row);
    EXPECT_EQ(Column(columns, "state").Text, "done");
    EXPECT_EQ(Column(columns, "duration_ms").Value, 1500);
    EXPECT_EQ(Column(columns, "result").Value, 2);
    EXPECT_EQ(Column(columns, "result_text").Text, "unchanged");
    // Eight upper-case hex digits, with the leading zeros kept.
    EXPECT_EQ(Column(columns, "serial_number").Text, "00ABCDEF");
}

} // namespace
