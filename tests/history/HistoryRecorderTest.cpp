// The recorder as the front ends use it: ten processes recording side by side
// into one database lose no row; a database that cannot be written or is
// damaged is reported and never stops the operation.

#include "history/HistoryRecorder.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the recorder with real database files. In the first test, forked children each record
// through a recorder of their own into one path, and the parent counts the rows after all of them
// have ended. In the second, each case first spoils the path, then one operation is started and
// completed, and the texts given to the report callback are checked. Started comes before
// Completed, which gets the same outcome with its end time filled in.
constexpr int Processes = 10;
// Has to stay at or below 1000, the distance between the number ranges of two processes.
constexpr int RowsPerProcess = 25;

// The number is both the serial number and the offset of the start time, so it identifies the
// operation: row 7 of process 3 has 3007.
TWriteOutcome Outcome(int number) {
    TWriteOutcome o;
    o.Operation = TWriteOperation::Update;
    o.StartMs = 1767000000000 + number;
    o.SerialNumber = number;
    o.FileName = "fw.bin";
    return o;
}

TEST(HistoryRecorder, TenProcessesRecordingSideBySideLoseNoRow) {
    TTempDir folder;
    const std::string path = folder.File("history.sqlite");
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int problems = 0;
            // Made after the fork, because an open SQLite connection must not be carried into a
            // child process.
            THistoryRecorder recorder(path, "pramix-fw", 0,
                                      [&problems](const std::string&) { ++problems; });
            for (int i = 0; i < RowsPerProcess; ++i) {
                TWriteOutcome o = Outcome(p * 1000 + i);
                recorder.Started(o);
                o.EndMs = o.StartMs + 1;
                o.Result = 0;
                recorder.Completed(o);
            }
            // Ends the child without returning to the test framework and without running
            // destructors, so the parent's folder is left alone and each row must already be
            // stored when Completed returns. The exit status carries the problem count.
            _exit(problems);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "problems reported by one process";
    }

    THistoryDatabase database(path, THistoryDatabase::TAccess::Read);
    const std::vector<THistoryRow> rows = database.Rows({});
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Processes * RowsPerProcess));
    std::map<std::int64_t, int> perProcess;
    // Every operation has its own serial number, so as many keys as rows proves that none was
    // recorded twice in place of another, which the total would not show.
    std::map<std::int32_t, int> perOperation;
    for (const THistoryRow& row : rows) {
        EXPECT_EQ(row.State, THistoryState::Done);
        ++perProcess[row.Process.Pid];
        ++perOperation[row.Outcome.SerialNumber];
    }
    EXPECT_EQ(perProcess.size(), static_cast<std::size_t>(Processes));
    for (const auto& [pid, count] : perProcess)
        EXPECT_EQ(count, RowsPerProcess) << pid;
    EXPECT_EQ(perOperation.size(), rows.size());
}

struct TProblemCase {
    const char* name;
    // Prepares the folder; returns the database path.
    std::string (*prepare)(const TTempDir& folder);
    const char* message;
    // With 0 the database is not opened afterwards, as the path cannot hold one.
    std::size_t rows; // rows in the database at the path afterwards
};

class RecorderProblems : public testing::TestWithParam<TProblemCase> {};

TEST_P(RecorderProblems, AreReportedOnceAndTheOperationGoesOn) {
    TTempDir folder;
    const std::string path = GetParam().prepare(folder);
    std::vector<std::string> reports;
    THistoryRecorder recorder(path, "window", 0,
                              [&reports](const std::string& text) { reports.push_back(text); });
    TWriteOutcome o = Outcome(1);
    EXPECT_NO_THROW(recorder.Started(o));
    o.EndMs = o.StartMs + 5;
    EXPECT_NO_THROW(recorder.Completed(o));

    // Two calls but one report: a failure in Started must not be told again by Completed.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(GetParam().message), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
    if (GetParam().rows > 0) {
        THistoryDatabase database(path, THistoryDatabase::TAccess::Read);
        EXPECT_EQ(database.Rows({}).size(), GetParam().rows);
    }
}

// The damaged file still ends with one row, as recording goes on in a new file at the same path;
// below a plain file nothing can be stored.
INSTANTIATE_TEST_SUITE_P(
    , RecorderProblems,
    testing::Values(TProblemCase{"AFolderThatIsAFile",
                                 [](const TTempDir& folder) {
                                     folder.Write("plain", "x");
                                     return folder.File("plain/history.sqlite");
                                 },
                                 "is not recorded", 0},
                    TProblemCase{"ADamagedFile",
                                 [](const TTempDir& folder) {
                                     return folder.Write("history.sqlite",
                                                         std::string(2048, '\x33'));
                                 },
                                 "moved aside to", 1}),
    [](const testing::TestParamInfo<TProblemCase>& info) { return info.param.name; });

} // namespace
