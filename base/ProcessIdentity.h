#pragma once
// A process as this machine knows it: its id and its start time (clock
// ticks after boot, from /proc), so that what a process that is gone left
// behind (a history row left open, a registration on a network device) is
// told apart from what a running process holds, also when the id has been
// given to a new process since; and the network namespace a process lives
// in, which decides what its addresses name.

#include <cstdint>
#include <string>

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

// The calling process's network namespace ("net:[4026531840]"); empty when
// the link cannot be read.
std::string OwnNetworkNamespace();
// True while some process of this machine that the caller may look at lives
// in the network namespace `networkSpace` (as OwnNetworkNamespace names it).
bool NetworkNamespaceInUse(const std::string& networkSpace);
