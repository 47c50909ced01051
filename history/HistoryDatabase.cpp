#include "history/HistoryDatabase.h"

#include "history/SqlStatement.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const CreateSchema = R"(
CREATE TABLE IF NOT EXISTS writes (
    id INTEGER PRIMARY KEY,
    station TEXT NOT NULL,
    operator TEXT NOT NULL,
    front_end TEXT NOT NULL,
    pid INTEGER NOT NULL,
    pid_start INTEGER NOT NULL,
    operation TEXT NOT NULL,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER,
    duration_ms INTEGER,
    device_kind TEXT NOT NULL,
    device_family TEXT NOT NULL,
    serial_number INTEGER NOT NULL,
    address TEXT NOT NULL,
    label TEXT NOT NULL,
    firmware_before TEXT NOT NULL,
    firmware_after TEXT NOT NULL,
    file_name TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    file_sha256 TEXT NOT NULL,
    config_items TEXT NOT NULL,
    verification TEXT NOT NULL,
    verification_note TEXT NOT NULL,
    changed INTEGER NOT NULL,
    device_state TEXT NOT NULL,
    result INTEGER,
    result_text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS writes_by_start ON writes (start_ms);
)";

// The record's columns, in this order in every statement below.
constexpr const char* OutcomeColumnNames[] = {
    "operation",      "start_ms",          "end_ms",    "duration_ms",  "device_kind",
    "device_family",  "serial_number",     "address",   "label",        "firmware_before",
    "firmware_after", "file_name",         "file_size", "file_sha256",  "config_items",
    "verification",   "verification_note", "changed",   "device_state", "result",
    "result_text"};
constexpr int OutcomeColumnCount = static_cast<int>(std::size(OutcomeColumnNames));

// The column names joined by ", ", each followed by `suffix`.
std::string OutcomeColumns(const char* suffix = "") {
    std::string text;
    for (const char* name : OutcomeColumnNames)
        text += (text.empty() ? "" : ", ") + std::string(name) + suffix;
    return text;
}

const char ItemSeparator = ',';

std::string JoinItems(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : std::string(1, ItemSeparator)) + item;
    return text;
}

std::vector<std::string> SplitItems(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(ItemSeparator, start);
        if (end == std::string::npos)
            end = text.size();
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// The value among `values` whose name is `name`; the first value when none is.
template <class T>
T ValueNamed(const std::string& name, std::initializer_list<T> values, const char* (*nameOf)(T)) {
    for (const T value : values)
        if (name == nameOf(value))
            return value;
    return *values.begin();
}

TWriteOperation OperationOf(const std::string& name) {
    return ValueNamed(name,
                      {TWriteOperation::Update, TWriteOperation::Config, TWriteOperation::Factory,
                       TWriteOperation::Reset},
                      OperationName);
}

TVerification VerificationOf(const std::string& name) {
    return ValueNamed(name,
                      {TVerification::None, TVerification::ReadBack, TVerification::Version,
                       TVerification::Off, TVerification::NotPossible},
                      VerificationName);
}

// Binds the record's columns from parameter `first` on; `open`: the
// operation is still running (no end, no result yet).
void BindOutcome(TSqlStatement& statement, int first, const TWriteOutcome& outcome, bool open) {
    int i = first;
    statement.Bind(i++, std::string(OperationName(outcome.Operation)));
    statement.Bind(i++, outcome.StartMs);
    if (open) {
        statement.BindNull(i++);
        statement.BindNull(i++);
    } else {
        statement.Bind(i++, outcome.EndMs);
        statement.Bind(i++, outcome.EndMs - outcome.StartMs);
    }
    statement.Bind(i++, outcome.DeviceKind);
    statement.Bind(i++, outcome.DeviceFamily);
    statement.Bind(i++, std::int64_t{outcome.SerialNumber});
    statement.Bind(i++, outcome.Address);
    statement.Bind(i++, outcome.Label);
    statement.Bind(i++, outcome.FirmwareBefore);
    statement.Bind(i++, outcome.FirmwareAfter);
    statement.Bind(i++, outcome.FileName);
    statement.Bind(i++, static_cast<std::int64_t>(outcome.FileSize));
    statement.Bind(i++, outcome.FileSha256);
    statement.Bind(i++, JoinItems(outcome.ConfigItems));
    statement.Bind(i++, std::string(VerificationName(outcome.Verification)));
    statement.Bind(i++, outcome.VerificationNote);
    statement.Bind(i++, std::int64_t{outcome.Changed ? 1 : 0});
    statement.Bind(i++, outcome.DeviceState);
    if (open)
        statement.BindNull(i++);
    else
        statement.Bind(i++, std::int64_t{outcome.Result});
    statement.Bind(i++, open ? std::string() : outcome.ResultText);
}

// Reads the record's columns from column `first` on.
TWriteOutcome ReadOutcome(const TSqlStatement& row, int first) {
    TWriteOutcome outcome;
    int i = first;
    outcome.Operation = OperationOf(row.Text(i++));
    outcome.StartMs = row.Integer(i++);
    outcome.EndMs = row.Integer(i++);
    ++i; // the duration follows from the two times
    outcome.DeviceKind = row.Text(i++);
    outcome.DeviceFamily = row.Text(i++);
    outcome.SerialNumber = static_cast<std::int32_t>(row.Integer(i++));
    outcome.Address = row.Text(i++);
    outcome.Label = row.Text(i++);
    outcome.FirmwareBefore = row.Text(i++);
    outcome.FirmwareAfter = row.Text(i++);
    outcome.FileName = row.Text(i++);
    outcome.FileSize = static_cast<std::uint64_t>(row.Integer(i++));
    outcome.FileSha256 = row.Text(i++);
    outcome.ConfigItems = SplitItems(row.Text(i++));
    outcome.Verification = VerificationOf(row.Text(i++));
    outcome.VerificationNote = row.Text(i++);
    outcome.Changed = row.Integer(i++) != 0;
    outcome.DeviceState = row.Text(i++);
    outcome.Result = static_cast<std::int32_t>(row.Integer(i++));
    outcome.ResultText = row.Text(i++);
    return outcome;
}

std::string Placeholders(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i == 0 ? "?" : ", ?";
    return text;
}

// "YYYYMMDD-HHMMSS" of the local time now.
std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool IsDamage(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Holds `path` + ".lock" locked while a process opens the database: a file
// that another process has just created reads as no database until its first
// page is written, and must not be taken for a damaged one and moved aside.
class TOpenLock {
public:
    explicit TOpenLock(const std::string& path)
        : FFd(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (FFd >= 0)
            flock(FFd, LOCK_EX);
    }
    ~TOpenLock() {
        if (FFd >= 0)
            close(FFd); // releases the lock
    }
    TOpenLock(const TOpenLock&) = delete;
    TOpenLock& operator=(const TOpenLock&) = delete;

private:
    const int FFd;
};

} // namespace

THistoryDatabase::THistoryDatabase(const std::string& path, TAccess access) : FPath(path) {
    if (access == TAccess::Read) {
        OpenForReading();
        return;
    }
    FWritable = true;
    const TOpenLock lock(FPath);
    if (Open())
        return;
    FMovedAside = FPath + ".damaged-" + TimeStamp();
    if (std::rename(FPath.c_str(), FMovedAside.c_str()) != 0)
        throw THistoryError("the damaged database " + FPath + " cannot be moved aside");
    // The write-ahead log and index of the damaged file belong to it.
    for (const char* suffix : {"-wal", "-shm"})
        std::rename((FPath + suffix).c_str(), (FMovedAside + suffix).c_str());
    if (!Open())
        throw THistoryError("the new database " + FPath + " is damaged too");
}

THistoryDatabase::~THistoryDatabase() {
    Close();
}

void THistoryDatabase::Close() {
    sqlite3_close_v2(FDb);
    FDb = nullptr;
}

void THistoryDatabase::Execute(const std::string& sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK)
        return;
    std::string text = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw THistoryError(text, code & 0xFF);
}

std::int64_t THistoryDatabase::UserVersion() {
    TSqlStatement version(FDb, "PRAGMA user_version");
    return version.Step() ? version.Integer(0) : 0;
}

void THistoryDatabase::OpenForReading() {
    if (access(FPath.c_str(), F_OK) != 0) {
        FEmpty = true;
        return;
    }
    const int code = sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr);
    if (code != SQLITE_OK) {
        const std::string text = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(code);
        Close();
        throw THistoryError(FPath + ": " + text, code & 0xFF);
    }
    sqlite3_busy_timeout(FDb, BusyTimeoutMs);
    try {
        FEmpty = UserVersion() == 0;
    } catch (const THistoryError& e) {
        Close();
        throw THistoryError(FPath + ": " + e.what(), e.Code());
    }
}

bool THistoryDatabase::Open() {
    const int code =
        sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        const std::string text = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(code);
        Close();
        throw THistoryError(text, code & 0xFF);
    }
    sqlite3_extended_result_codes(FDb, 0);
    sqlite3_busy_timeout(FDb, BusyTimeoutMs);
    try {
        const std::int64_t userVersion = UserVersion();
        if (sqlite3_db_readonly(FDb, "main") == 1)
            throw THistoryError("the database is read-only", SQLITE_READONLY);
        Execute("PRAGMA journal_mode=WAL");
        if (userVersion < SchemaVersion) {
            // Each step from one version to the next goes here; version 0 is
            // a new file.
            Execute("BEGIN IMMEDIATE");
            try {
                Execute(CreateSchema);
                Execute("PRAGMA user_version = " + std::to_string(SchemaVersion));
                Execute("COMMIT");
            } catch (...) {
                sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        TSqlStatement check(FDb, "SELECT count(*) FROM writes");
        check.Step();
    } catch (const THistoryError& e) {
        Close();
        if (IsDamage(e.Code()))
            return false;
        throw;
    }
    return true;
}

void THistoryDatabase::CheckWritable() const {
    if (!FWritable)
        throw THistoryError(FPath + " is open for reading only");
}

std::int64_t THistoryDatabase::Begin(const THistoryRow& row) {
    CheckWritable();
    TSqlStatement insert(FDb, std::string("INSERT INTO writes (station, operator, front_end, pid, "
                                          "pid_start, ") +
                                  OutcomeColumns() + ") VALUES (" +
                                  Placeholders(5 + OutcomeColumnCount) + ")");
    insert.Bind(1, row.Station);
    insert.Bind(2, row.Operator);
    insert.Bind(3, row.FrontEnd);
    insert.Bind(4, row.Process.Pid);
    insert.Bind(5, row.Process.StartTicks);
    BindOutcome(insert, 6, row.Outcome, true);
    insert.Step();
    return sqlite3_last_insert_rowid(FDb);
}

void THistoryDatabase::Complete(std::int64_t id, const TWriteOutcome& outcome) {
    CheckWritable();
    TSqlStatement update(FDb, "UPDATE writes SET " + OutcomeColumns(" = ?") + " WHERE id = ?");
    BindOutcome(update, 1, outcome, false);
    update.Bind(OutcomeColumnCount + 1, id);
    update.Step();
    if (sqlite3_changes(FDb) != 1)
        throw THistoryError("row " + std::to_string(id) + " is missing");
}

std::vector<THistoryRow> THistoryDatabase::Rows(const THistoryFilter& filter) {
    if (FEmpty)
        return {};
    std::string sql = std::string("SELECT id, station, operator, front_end, pid, pid_start, ") +
                      OutcomeColumns() + " FROM writes WHERE start_ms >= ?";
    if (!filter.Devices.empty()) {
        sql += " AND (0";
        for (std::size_t i = 0; i < filter.Devices.size(); ++i)
            sql += " OR (? <> '' AND ((serial_number >= 0 AND printf('%08X', serial_number) ="
                   " upper(?)) OR address = ? OR label = ?))";
        sql += ")";
    }
    sql += " ORDER BY start_ms DESC, id DESC LIMIT ?";
    TSqlStatement select(FDb, sql);
    int index = 1;
    select.Bind(index++, filter.SinceMs);
    for (const std::string& device : filter.Devices)
        for (int i = 0; i < 4; ++i)
            select.Bind(index++, device);
    select.Bind(index++, filter.Limit > 0 ? filter.Limit : std::int64_t{-1});
    std::vector<THistoryRow> rows;
    while (select.Step()) {
        THistoryRow row;
        row.Id = select.Integer(0);
        row.Station = select.Text(1);
        row.Operator = select.Text(2);
        row.FrontEnd = select.Text(3);
        row.Process = {select.Integer(4), select.Integer(5)};
        const bool open = select.IsNull(8);
        row.Outcome = ReadOutcome(select, 6);
        if (open)
            row.State =
                ProcessIsRunning(row.Process) ? THistoryState::Running : THistoryState::Interrupted;
        rows.push_back(std::move(row));
    }
    return rows;
}
