#pragma once
// One row of the history: a write operation's record with where and by whom
// it ran.

#include "firmware/WriteOutcome.h"
#include "base/ProcessIdentity.h"

#include <cstdint>
#include <string>

// A row's state as the history shows it.
enum class THistoryState {
    Done,        // completed, with its result
    Running,     // open, its process still running
    Interrupted, // open, its process gone: killed or crashed mid-way
};

struct THistoryRow {
    std::int64_t Id = 0;
    std::string Station;  // host name
    std::string Operator; // login name
    std::string FrontEnd; // "window" or "pramix-fw"
    TProcessIdentity Process;
    TWriteOutcome Outcome;
    THistoryState State = THistoryState::Done;
};

// "done", "running", "interrupted".
const char* HistoryStateName(THistoryState state);
