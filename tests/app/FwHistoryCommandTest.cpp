// pramix-fw history on a database the test fills: the rows newest first as
// text and as answers with the keys every answer carries, the device filter,
// the count of interrupted runs, and the refusals of its options.

#include "app/FwCommandLine.h"
#include "app/FwJsonOutput.h"
#include "common/TempDir.h"
#include "history/HistoryDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>

using testing::HasSubstr;

namespace {

// Drives RunFwCommandLine in this process against a database file of its own and checks both its
// streams and its exit status. SetUp fills that file through THistoryDatabase, and the command
// finds it through an environment variable, so the path is the link between the two. Run then
// leaves its output in the two streams, from which JsonRows and the text checks read. Expected ids
// follow from the order in which SetUp begins its rows, so a row added there shifts the
// expectations of the tests below.
class FwHistoryCommand : public testing::Test {
protected:
    void SetUp() override {
        // The command is not given the path as an argument, so the variable has to be set before
        // the first Run.
        setenv("PRAMIX_HISTORY_DB", FPath.c_str(), 1);
        THistoryDatabase database(FPath);
        // 1: done, USB 00ABCDEF; 2: left open by a process that is gone,
        // network 127.0.0.9.
        THistoryRow done;
        done.FrontEnd = "window";
        done.Process = OwnProcess();
        done.Outcome.Operation = TWriteOperation::Config;
        done.Outcome.SerialNumber = 0x00ABCDEF;
        done.Outcome.StartMs = 1000000;
        done.Outcome.EndMs = 1000250;
        done.Outcome.Result = 2;
        done.Outcome.ResultText = "Flash unchanged";
        done.Outcome.ConfigItems = {"baud_rate"};
        // Begin yields what Complete needs to find the row again. This row has to begin first,
        // because the tests expect it as id 1 and the open one as id 2.
        database.Complete(database.Begin(done), done.Outcome);
        THistoryRow open;
        open.FrontEnd = "pramix-fw";
        // No running process matches this, so the row counts as interrupted and not as running.
        open.Process = {0, 0};
        open.Outcome.Operation = TWriteOperation::Update;
        open.Outcome.Address = "127.0.0.9";
        open.Outcome.StartMs = 2000000;
        open.Outcome.FileName = "fw.bin";
        // Without a Complete the row keeps no end and no result.
        database.Begin(open);
    }
    // The variable belongs to the whole process, so without this later tests would still be
    // pointed at this test's folder.
    void TearDown() override { unsetenv("PRAMIX_HISTORY_DB"); }

    // Empties both streams first, so that a test that runs the command twice sees the output of
    // the last run alone.
    int Run(const std::vector<std::string>& arguments) {
        FOut.str("");
        FErr.str("");
        return RunFwCommandLine(arguments, FOut, FErr);
    }
    std::vector<nlohmann::json> JsonRows() const { return JsonLines(FOut.str()); }

    TTempDir FDir;
    // Initialised from FDir, which therefore has to be declared before it.
    const std::string FPath = FDir.File("history.sqlite");
    std::ostringstream FOut;
    std::ostringstream FErr;
};

TEST_F(FwHistoryCommand, ListsTheRowsNewestFirstAndCountsTheInterruptedOne) {
    ASSERT_EQ(Run({"--json", "history"}), FwExitSuccess) << FErr.str();
    const std::vector<nlohmann::json> rows = JsonRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], 2);
    EXPECT_EQ(rows[0]["state"], "interrupted");
    // A run that never ended answers null here, not 0, which would read as a success.
    EXPECT_TRUE(rows[0]["operation_result"].is_null());
    EXPECT_TRUE(rows[0]["operation_result_text"].is_null());
    EXPECT_TRUE(rows[0]["end"].is_null());
    EXPECT_EQ(rows[0]["file"], "fw.bin");
    EXPECT_EQ(rows[1]["state"], "done");
    EXPECT_EQ(rows[1]["operation_result"], 2);
    EXPECT_EQ(rows[1]["operation_result_text"], "Flash unchanged");
    // 1000250 - 1000000, the end less the start that SetUp stored.
    EXPECT_EQ(rows[1]["duration_ms"], 250);
    // Padded to eight hex digits, so the leading zeros of 0x00ABCDEF stay.
    EXPECT_EQ(rows[1]["serial_number"], "00ABCDEF");
    EXPECT_EQ(rows[1]["config_items"], nlohmann::json::array({"baud_rate"}));
    // A row without items answers an empty array, not null.
    EXPECT_EQ(rows[0]["config_items"], nlohmann::json::array());
    EXPECT_EQ(rows[1]["changed"], false);
    EXPECT_THAT(FErr.str(), HasSubstr("2 rows, 1 interrupted, 0 running (" + FPath + ")"));
}

TEST_F(FwHistoryCommand, EachRowCarriesTheCommonKeysAndTheSameKeys) {
    ASSERT_EQ(Run({"--json", "history"}), FwExitSuccess) << FErr.str();
    const std::vector<nlohmann::json> rows = JsonRows();
    ASSERT_EQ(rows.size(), 2u);
    // The device as it can be given: a network device's address, else the
    // serial number.
    EXPECT_EQ(rows[0]["device"], "127.0.0.9");
    EXPECT_EQ(rows[1]["device"], "00ABCDEF");
    for (const nlohmann::json& row : rows) {
        EXPECT_EQ(row["schema_version"], 1);
        EXPECT_EQ(row["command"], "history");
        EXPECT_TRUE(row["label"].is_null());
        // The command's result, not the row's.
        EXPECT_EQ(row["result"], 0);
        EXPECT_EQ(row["result_text"], "No error");
        EXPECT_EQ(row["exit_status"], FwExitSuccess);
        EXPECT_TRUE(row["error"].is_null());
    }
    // The two rows differ in device kind and state, so equal lists show that a value that does not
    // apply stays as a key. nlohmann::json sorts its keys, so the order printed is not compared.
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (const auto& item : rows[0].items())
        first.push_back(item.key());
    for (const auto& item : rows[1].items())
        second.push_back(item.key());
    EXPECT_EQ(first, second);
}

TEST_F(FwHistoryCommand, AnswersTheLabelOfARowThatRecordedOne) {
    {
        // The block ends the life of this database object before the command reads the same file.
        THistoryDatabase database(FPath);
        THistoryRow row;
        row.Process = OwnProcess();
        row.Outcome.DeviceKind = "network";
        row.Outcome.Address = "127.0.0.7";
        row.Outcome.Label = "IP: 127.0.0.7";
        row.Outcome.StartMs = 3000000;
        row.Outcome.EndMs = 3000100;
        database.Complete(database.Begin(row), row.Outcome);
    }
    // Three rows exist now. The limit keeps the newest, which is the one just added with start
    // 3000000.
    ASSERT_EQ(Run({"--json", "history", "--limit", "1"}), FwExitSuccess) << FErr.str();
    const std::vector<nlohmann::json> rows = JsonRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["label"], "IP: 127.0.0.7");
    EXPECT_EQ(rows[0]["device"], "127.0.0.7");
}

TEST_F(FwHistoryCommand, ShowsTheRowsOfTheDevicesGivenAsText) {
    // The serial number is given in lower case and still finds the row stored as 0x00ABCDEF. The
    // limit of 5 is above the one match, so the filter alone removes the update row.
    ASSERT_EQ(Run({"history", "00abcdef", "--limit", "5"}), FwExitSuccess) << FErr.str();
    EXPECT_THAT(FOut.str(), HasSubstr("id: 1\nstate: done\n"));
    EXPECT_THAT(FOut.str(), HasSubstr("result_text: Flash unchanged\n"));
    EXPECT_THAT(FOut.str(), testing::Not(HasSubstr("operation: update")));
    // The row alone, as before: no keys of the answers.
    EXPECT_THAT(FOut.str(), testing::Not(HasSubstr("command")));
}

struct TRefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

// Inherits the filled database, so an empty output means that the options were refused and not
// that there was nothing to list.
class FwHistoryRefusals : public FwHistoryCommand,
                          public testing::WithParamInterface<TRefusedCase> {};

TEST_P(FwHistoryRefusals, EndWithAUserError) {
    EXPECT_EQ(Run(GetParam().arguments), FwExitUserError);
    EXPECT_THAT(FErr.str(), HasSubstr(GetParam().message));
    EXPECT_TRUE(FOut.str().empty());
}

// Zero is a valid number but still refused as a limit, which is why it has a case apart from the
// text "ten".
INSTANTIATE_TEST_SUITE_P(
    , FwHistoryRefusals,
    testing::Values(
        TRefusedCase{"ADateThatIsNone", {"history", "--since", "yesterday"}, "not a date"},
        TRefusedCase{"ALimitOfZero", {"history", "--limit", "0"}, "--limit"},
        TRefusedCase{"ALimitThatIsNoNumber", {"history", "--limit", "ten"}, "--limit"}),
    [](const testing::TestParamInfo<TRefusedCase>& info) { return info.param.name; });

TEST_F(FwHistoryCommand, TheHelpNamesTheDatabaseInUse) {
    EXPECT_EQ(Run({"--help"}), FwExitSuccess);
    EXPECT_THAT(FOut.str(), HasSubstr("history database " + FPath));
}

} // namespace
