#pragma once
// A process as this machine knows it: its number and the time it started
// (from /proc, in clock ticks since boot), so that a number that the system
// gave again to a later process is not taken for the old one; and the network
// namespace a process lives in, which decides what its addresses name.

#include <cstdint>
#include <string>
#include <sys/types.h>

struct TProcessIdentity {
    pid_t Pid = 0;
    std::uint64_t StartTime = 0;
    bool operator==(const TProcessIdentity&) const = default;
};

// The calling process.
TProcessIdentity OwnProcess();

// The start time of `pid` (field 22 of /proc/PID/stat); 0 when there is no
// such process or its entry cannot be read.
std::uint64_t ProcessStartTime(pid_t pid);

// True while the process named runs: its number exists and it started when
// the identity says.
bool ProcessRuns(const TProcessIdentity& process);

// The calling process's network namespace ("net:[4026531840]"); empty when
// the link cannot be read.
std::string OwnNetworkNamespace();

// True while some process of this machine that the caller may look at lives
// in the network namespace `networkSpace` (as OwnNetworkNamespace names it).
bool NetworkNamespaceInUse(const std::string& networkSpace);
