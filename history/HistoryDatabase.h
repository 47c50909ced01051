#pragma once
// The station's history database (SQLite): one row per write operation,
// inserted when the operation starts and completed when it ends, each in a
// transaction of its own. Several processes write into it at once (write-ahead
// log, busy timeout). Every value is bound as a parameter. The schema's
// version is the database's user_version, so that a later release can
// migrate it.

#include "history/HistoryRow.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

// The database cannot be opened, read or written; what() says why.
class THistoryError : public std::runtime_error {
public:
    // `code`: SQLite's primary result code, 0 when the failure is not one.
    explicit THistoryError(const std::string& what, int code = 0)
        : std::runtime_error(what), FCode(code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

struct THistoryFilter {
    // Serial numbers, addresses or labels; empty for every device.
    std::vector<std::string> Devices;
    // Rows started at or after this time (milliseconds since the epoch).
    std::int64_t SinceMs = 0;
    // At most this many rows; 0 for all.
    std::int64_t Limit = 0;
};

class THistoryDatabase {
public:
    static constexpr int SchemaVersion = 1;
    static constexpr int BusyTimeoutMs = 10000;

    enum class TAccess { Write, Read };

    // Opens the database at `path` for writing, creating it and its tables
    // when missing. A file that is not a database, or a damaged one, is
    // renamed to "<path>.damaged-YYYYMMDD-HHMMSS" and a new database is made
    // in its place (MovedAside names the renamed file). For reading, a
    // missing file has no rows and a damaged one is an error. Throws
    // THistoryError.
    explicit THistoryDatabase(const std::string& path, TAccess access = TAccess::Write);
    ~THistoryDatabase();
    THistoryDatabase(const THistoryDatabase&) = delete;
    THistoryDatabase& operator=(const THistoryDatabase&) = delete;

    // Inserts the row of an operation that starts; returns its id.
    std::int64_t Begin(const THistoryRow& row);
    // Completes row `id` with the operation's record.
    void Complete(std::int64_t id, const TWriteOutcome& outcome);
    // The rows that match `filter`, newest first, with their state.
    std::vector<THistoryRow> Rows(const THistoryFilter& filter);

    const std::string& Path() const { return FPath; }
    // The damaged file moved aside when the database was opened; empty when
    // none was.
    const std::string& MovedAside() const { return FMovedAside; }

private:
    // Opens the file and brings its schema up to date; false when the file
    // is damaged (the connection is then closed).
    bool Open();
    void OpenForReading();
    void CheckWritable() const;
    std::int64_t UserVersion();
    void Close();
    void Execute(const std::string& sql);

    const std::string FPath;
    std::string FMovedAside;
    sqlite3* FDb = nullptr;
    // Reading a file without the table: no rows.
    bool FEmpty = false;
    bool FWritable = false;
};
