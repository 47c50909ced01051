#pragma once
// One prepared SQLite statement, finalized with the object. Values are only
// ever bound as parameters (numbered from 1), never spliced into the text.

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Throws the THistoryError of SQLite result `code` on `db`.
[[noreturn]] void ThrowSqlError(sqlite3* db, int code);

class TSqlStatement {
public:
    // Throws THistoryError when the text does not prepare.
    TSqlStatement(sqlite3* db, const std::string& sql);
    ~TSqlStatement();
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    void Bind(int index, const std::string& text);
    void Bind(int index, std::int64_t value);
    void BindNull(int index);
    // True while a row is there to read, false when the statement is done;
    // throws THistoryError on failure.
    bool Step();

    std::int64_t Integer(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* const FDb;
    sqlite3_stmt* FStatement = nullptr;
};
