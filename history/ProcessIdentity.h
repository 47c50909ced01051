#pragma once
// A process as the history records it: its id and its start time (clock
// ticks after boot, from /proc), so that a row left open by a process that
// is gone is told apart from a row whose process is still writing, also when
// the id has been given to a new process since.

#include <cstdint>

struct TProcessIdentity {
    std::int64_t Pid = 0;
    std::int64_t StartTicks = 0;
    bool operator==(const TProcessIdentity&) const = default;
};

// The running process.
TProcessIdentity OwnProcess();
// The start time of process `pid`; -1 when there is no such process.
std::int64_t ProcessStartTicks(std::int64_t pid);
// True while the process that `identity` names is running.
bool ProcessIsRunning(const TProcessIdentity& identity);
