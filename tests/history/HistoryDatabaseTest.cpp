// The history database: a row inserted at the start and completed at the end
// of a write keeps every field of the record; an open row is running or
// interrupted by whether its process still runs; the filters of the listing;
// a damaged file is moved aside; the schema carries its version.

#include "history/HistoryDatabase.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the history database against real SQLite files, with a new temporary folder for each test.
// FullOutcome and RowOf build a record, Begin stores it as an open row and returns its id, and
// Complete closes the row of that id; Rows then lists what is stored, with a state for each row.
// Open rows and filters are tables of cases with one shared test body each. The remaining tests
// look at the file itself: its version, a damaged file, a missing one and a path that cannot be
// made.
TWriteOutcome FullOutcome() {
    TWriteOutcome o;
    o.Operation = TWriteOperation::Config;
    // Start and end are 4444 ms apart and neither is a whole second, so swapped columns or times
    // cut to seconds fail the comparison.
    o.StartMs = 1767000000123;
    o.EndMs = 1767000004567;
    o.DeviceKind = "usb";
    o.DeviceFamily = "ESP";
    o.SerialNumber = 0x00ABCDEF;
    o.Address = "1-2";
    // Quotes and SQL in a value stay a value.
    o.Label = "PLV2 'x'); DROP TABLE writes; --";
    o.FirmwareBefore = "1.13";
    o.FirmwareAfter = "1.14";
    o.FileName = "/tmp/fw \"new\".bin";
    // Above 4294967295, so a size squeezed into 32 bits on its way to the file or back would not
    // compare equal.
    o.FileSize = 123456789012;
    // 64 characters, the length of a SHA-256 digest in hexadecimal.
    o.FileSha256 = std::string(64, 'a');
    // Several items, because the stored list must come back with the same number, order and
    // spelling.
    o.ConfigItems = {"baud_rate", "can_rx_id", "password"};
    o.Verification = TVerification::NotPossible;
    o.VerificationNote = "password bytes not compared";
    o.Changed = true;
    o.ResetDone = true;
    o.DeviceState = "application 1.14";
    o.Result = -16;
    o.ResultText = "No reset, please reset Pramix device manually";
    return o;
}

// Id and State stay unset, as both are expected from the database. By default the row belongs to
// the test process itself, so it counts as running while it is open.
THistoryRow RowOf(const TWriteOutcome& outcome, TProcessIdentity process = OwnProcess()) {
    THistoryRow row;
    row.Station = "station-7";
    row.Operator = "service";
    row.FrontEnd = "pramix-fw";
    row.Process = process;
    row.Outcome = outcome;
    return row;
}

// A process that has ended and been waited for.
TProcessIdentity EndedProcess() {
    const pid_t pid = fork();
    if (pid == 0) {
        // The child only waits here, so it is still alive when the parent reads its start time.
        // Leaving by _exit keeps it from running the exit handlers it shares with the test
        // program.
        pause();
        _exit(0);
    }
    // Its start time while it still runs, as the recorder takes it.
    std::int64_t ticks = -1;
    // A negative value counts as not yet read; the loop ends at the first other one, or after 200
    // tries.
    for (int i = 0; i < 200 && ticks < 0; ++i)
        ticks = ProcessStartTicks(pid);
    kill(pid, SIGKILL);
    // Without the wait the killed child would remain as a zombie, and its id would still be found
    // in the process table.
    waitpid(pid, nullptr, 0);
    return {pid, ticks};
}

TEST(HistoryDatabase, ACompletedRowKeepsEveryFieldOfTheRecord) {
    TTempDir folder;
    THistoryDatabase database(folder.File("history.sqlite"));
    const TWriteOutcome outcome = FullOutcome();
    const std::int64_t id = database.Begin(RowOf(outcome));
    // Begin does not keep the end time or the result text, as OpenRows checks, so these two can
    // only come from this call.
    database.Complete(id, outcome);

    const std::vector<THistoryRow> rows = database.Rows({});
    ASSERT_EQ(rows.size(), 1u);
    const THistoryRow& row = rows[0];
    EXPECT_EQ(row.Id, id);
    EXPECT_EQ(row.State, THistoryState::Done);
    EXPECT_EQ(row.Station, "station-7");
    EXPECT_EQ(row.Operator, "service");
    EXPECT_EQ(row.FrontEnd, "pramix-fw");
    EXPECT_EQ(row.Process, OwnProcess());
    const TWriteOutcome& o = row.Outcome;
    EXPECT_EQ(o.Operation, outcome.Operation);
    EXPECT_EQ(o.StartMs, outcome.StartMs);
    EXPECT_EQ(o.EndMs, outcome.EndMs);
    EXPECT_EQ(o.DeviceKind, outcome.DeviceKind);
    EXPECT_EQ(o.DeviceFamily, outcome.DeviceFamily);
    EXPECT_EQ(o.SerialNumber, outcome.SerialNumber);
    EXPECT_EQ(o.Address, outcome.Address);
    EXPECT_EQ(o.Label, outcome.Label);
    EXPECT_EQ(o.FirmwareBefore, outcome.FirmwareBefore);
    EXPECT_EQ(o.FirmwareAfter, outcome.FirmwareAfter);
    EXPECT_EQ(o.FileName, outcome.FileName);
    EXPECT_EQ(o.FileSize, outcome.FileSize);
    EXPECT_EQ(o.FileSha256, outcome.FileSha256);
    EXPECT_EQ(o.ConfigItems, outcome.ConfigItems);
    EXPECT_EQ(o.Verification, outcome.Verification);
    EXPECT_EQ(o.VerificationNote, outcome.VerificationNote);
    EXPECT_EQ(o.Changed, outcome.Changed);
    EXPECT_EQ(o.DeviceState, outcome.DeviceState);
    EXPECT_EQ(o.Result, outcome.Result);
    EXPECT_EQ(o.ResultText, outcome.ResultText);
}

// The process is given as a function, so it is called in the running test and not while the table
// of cases is built; EndedProcess forks only for its own case.
struct TOpenRowCase {
    const char* name;
    TProcessIdentity (*process)();
    THistoryState state;
};

class OpenRows : public testing::TestWithParam<TOpenRowCase> {};

// The row is never completed, so its state can depend only on the process identity stored with it.
TEST_P(OpenRows, AreRunningOnlyWhileTheirProcessRuns) {
    TTempDir folder;
    THistoryDatabase database(folder.File("history.sqlite"));
    database.Begin(RowOf(FullOutcome(), GetParam().process()));
    const std::vector<THistoryRow> rows = database.Rows({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].State, GetParam().state) << HistoryStateName(rows[0].State);
    // FullOutcome has an end time and a result text, yet an open row must list neither: they
    // belong to the completion.
    EXPECT_EQ(rows[0].Outcome.EndMs, 0);
    EXPECT_TRUE(rows[0].Outcome.ResultText.empty());
}

INSTANTIATE_TEST_SUITE_P(
    , OpenRows,
    testing::Values(TOpenRowCase{"OfThisProcess", OwnProcess, THistoryState::Running},
                    // The id given to another process since: the start time differs.
                    TOpenRowCase{"OfAnEarlierProcessWithThisId",
                                 [] {
                                     TProcessIdentity p = OwnProcess();
                                     // Same id, one tick earlier: a check of the id alone would
                                     // call this row running.
                                     --p.StartTicks;
                                     return p;
                                 },
                                 THistoryState::Interrupted},
                    TOpenRowCase{"OfAProcessThatWasKilled", EndedProcess,
                                 THistoryState::Interrupted},
                    TOpenRowCase{"OfANonexistentProcess",
                                 [] {
                                     // Id 0 is no ordinary process, but a signal sent to it
                                     // reaches the caller's own group, so a check by kill alone
                                     // would find it alive.
                                     return TProcessIdentity{0, 0};
                                 },
                                 THistoryState::Interrupted}),
    [](const testing::TestParamInfo<TOpenRowCase>& info) { return info.param.name; });

// The filter lists the device texts, the earliest start in ms and the largest number of rows. An
// empty list or a 0 sets no limit.
struct TFilterCase {
    const char* name;
    THistoryFilter filter;
    std::vector<std::int64_t> ids; // newest first
};

class HistoryFilters : public testing::TestWithParam<TFilterCase> {};

TEST_P(HistoryFilters, ListTheMatchingRowsNewestFirst) {
    TTempDir folder;
    THistoryDatabase database(folder.File("history.sqlite"));
    // 1: USB 1A2B3C4D at 1000 s; 2: network 127.0.0.9 "Lab" at 2000 s;
    // 3: USB 1A2B3C4D at 3000 s; 4: network 127.0.0.10 at 3000 s.
    const struct {
        const char* kind;
        std::int32_t serial;
        const char* address;
        const char* label;
        std::int64_t startMs;
    } rows[] = {{"usb", 0x1A2B3C4D, "", "PLV", 1000000},
                {"network", -1, "127.0.0.9", "Lab", 2000000},
                {"usb", 0x1A2B3C4D, "", "PLV", 3000000},
                {"network", -1, "127.0.0.10", "", 3000000}};
    // The new file numbers the rows 1 to 4 in this order, and the expected ids rely on it. Rows 3
    // and 4 start at the same time; the one inserted later is listed first.
    for (const auto& r : rows) {
        TWriteOutcome o;
        o.DeviceKind = r.kind;
        o.SerialNumber = r.serial;
        o.Address = r.address;
        o.Label = r.label;
        o.StartMs = r.startMs;
        o.EndMs = r.startMs + 10;
        database.Complete(database.Begin(RowOf(o)), o);
    }
    std::vector<std::int64_t> ids;
    for (const THistoryRow& row : database.Rows(GetParam().filter))
        ids.push_back(row.Id);
    EXPECT_EQ(ids, GetParam().ids);
}

// Device texts are alternatives, and the start bound includes its own value: 2000000 still lists
// row 2. The row limit applies after the other filters: the serial number leaves rows 3 and 1 and
// the limit keeps 3, whereas limiting first would keep only row 4 and then drop it. An empty text
// finds nothing although some rows have an empty address or label.
INSTANTIATE_TEST_SUITE_P(
    , HistoryFilters,
    testing::Values(TFilterCase{"All", {}, {4, 3, 2, 1}},
                    TFilterCase{"BySerialNumberInAnyCase", {{"1a2b3c4d"}, 0, 0}, {3, 1}},
                    TFilterCase{"ByAddress", {{"127.0.0.9"}, 0, 0}, {2}},
                    TFilterCase{"ByLabel", {{"Lab"}, 0, 0}, {2}},
                    TFilterCase{"BySeveralDevices", {{"127.0.0.10", "Lab"}, 0, 0}, {4, 2}},
                    TFilterCase{"ByADeviceWithoutRows", {{"127.0.0.11"}, 0, 0}, {}},
                    TFilterCase{"AnEmptyTextMatchesNoDevice", {{""}, 0, 0}, {}},
                    TFilterCase{"Since", {{}, 2000000, 0}, {4, 3, 2}},
                    TFilterCase{"Limit", {{}, 0, 2}, {4, 3}},
                    TFilterCase{"DeviceSinceAndLimit", {{"1A2B3C4D"}, 1000000, 1}, {3}}),
    [](const testing::TestParamInfo<TFilterCase>& info) { return info.param.name; });

// Asks SQLite directly, so the check does not lean on the class under test. Gives -1 when no row
// comes back; a file whose version was never set gives 0.
std::int64_t UserVersionOf(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    const std::int64_t version =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

TEST(HistoryDatabase, ANewFileCarriesTheSchemaVersionAndWritesAhead) {
    TTempDir folder;
    const std::string path = folder.File("history.sqlite");
    {
        THistoryDatabase database(path);
        database.Begin(RowOf(FullOutcome()));
        // Looked for while the database is open, since SQLite normally removes this file when the
        // last connection closes.
        EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
    }
    EXPECT_EQ(UserVersionOf(path), THistoryDatabase::SchemaVersion);
}

TEST(HistoryDatabase, ADamagedFileIsMovedAsideAndANewOneStarted) {
    TTempDir folder;
    const std::string path = folder.File("history.sqlite");
    // One repeated byte lacks the header text with which an SQLite file begins, so this cannot be
    // read as a database.
    const std::string damage(4096, '\x5A');
    folder.Write("history.sqlite", damage);

    THistoryDatabase database(path);
    ASSERT_FALSE(database.MovedAside().empty());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(database.MovedAside().rfind(path + ".damaged-", 0), 0u) << database.MovedAside();
    EXPECT_EQ(ReadFile(database.MovedAside()), damage);
    const std::int64_t id = database.Begin(RowOf(FullOutcome()));
    database.Complete(id, FullOutcome());
    EXPECT_EQ(database.Rows({}).size(), 1u);
}

TEST(HistoryDatabase, ReadingAMissingFileListsNothingAndMakesNoFile) {
    TTempDir folder;
    THistoryDatabase database(folder.File("history.sqlite"), THistoryDatabase::TAccess::Read);
    EXPECT_TRUE(database.Rows({}).empty());
    EXPECT_TRUE(folder.Files().empty());
    // Read access must refuse a new row, not create the file for it.
    EXPECT_THROW(database.Begin(RowOf(FullOutcome())), THistoryError);
}

TEST(HistoryDatabase, AFileThatCannotBeMadeIsAnError) {
    TTempDir folder;
    // A path below a plain file fails for every user, root included, which missing permissions
    // would not ensure.
    folder.Write("plain", "a file, not a folder");
    EXPECT_THROW(THistoryDatabase(folder.File("plain/history.sqlite")), THistoryError);
}

} // namespace
