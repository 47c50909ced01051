#include "history/SqlStatement.h"

#include "history/HistoryDatabase.h"

#include <sqlite3.h>

void ThrowSqlError(sqlite3* db, int code) {
    std::string text = sqlite3_errstr(code);
    if (db != nullptr && sqlite3_errcode(db) != SQLITE_OK)
        text += std::string(": ") + sqlite3_errmsg(db);
    throw THistoryError(text, code & 0xFF);
}

TSqlStatement::TSqlStatement(sqlite3* db, const std::string& sql) : FDb(db) {
    const int code =
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FStatement, nullptr);
    if (code != SQLITE_OK)
        ThrowSqlError(db, code);
}

TSqlStatement::~TSqlStatement() {
    sqlite3_finalize(FStatement);
}

void TSqlStatement::Bind(int index, const std::string& text) {
    const int code = sqlite3_bind_text(FStatement, index, text.data(),
                                       static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        ThrowSqlError(FDb, code);
}

void TSqlStatement::Bind(int index, std::int64_t value) {
    const int code = sqlite3_bind_int64(FStatement, index, value);
    if (code != SQLITE_OK)
        ThrowSqlError(FDb, code);
}

void TSqlStatement::BindNull(int index) {
    const int code = sqlite3_bind_null(FStatement, index);
    if (code != SQLITE_OK)
        ThrowSqlError(FDb, code);
}

bool TSqlStatement::Step() {
    const int code = sqlite3_step(FStatement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    ThrowSqlError(FDb, code);
}

std::int64_t TSqlStatement::Integer(int column) const {
    return sqlite3_column_int64(FStatement, column);
}

std::string TSqlStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, column));
    if (text == nullptr)
        return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(FStatement, column)));
}

bool TSqlStatement::IsNull(int column) const {
    return sqlite3_column_type(FStatement, column) == SQLITE_NULL;
}
