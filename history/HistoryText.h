#pragma once
// The history's times and rows as text, the same for both front ends.

#include "history/HistoryRow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "YYYY-MM-DD HH:MM:SS" local time of `ms` milliseconds since the epoch; ""
// for 0.
std::string HistoryTime(std::int64_t ms);
// Milliseconds since the epoch of a local date "YYYY-MM-DD", optionally with
// a time "HH:MM" or "HH:MM:SS" after a space or a 'T'; nullopt when the text
// is not such a date.
std::optional<std::int64_t> ParseHistoryDate(const std::string& text);

// One value of a row as both front ends show it.
struct THistoryColumn {
    enum class TKind { Text, Number, Flag, List };
    const char* Key;   // the JSON key, lower case with underscores
    const char* Title; // the heading of the window's table
    TKind Kind = TKind::Text;
    std::string Text;               // the value as shown
    std::int64_t Value = 0;         // Number and Flag: the value; -1 for a missing number
    std::vector<std::string> Items; // List: the entries (Text joins them)
};

// The columns of a row, in the order both front ends show them. "state" is
// "done", "running" or "interrupted"; an open row has no end, duration or
// result.
std::vector<THistoryColumn> HistoryColumns(const THistoryRow& row);
