#pragma once
// Runs an external program as a child process, without a shell, and captures
// its standard output.

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

struct TChildProcessResult {
    // False when the program could not be started (not found, not executable,
    // no resources, or ECANCELED: the stop was requested before);
    // `StartError` then holds the system error number.
    bool Started = false;
    int StartError = 0;
    // The exit code of a program that ended normally, -1 when a signal ended it.
    int ExitCode = -1;
    // Standard output, at most ChildProcessOutputLimit bytes; the rest is read
    // and dropped so that the program never blocks on a full pipe.
    std::string Output;
    bool OutputTruncated = false;
    // The stop was requested while the program ran: it was killed.
    bool Stopped = false;
    // The program ran longer than its time limit: it was killed.
    bool TimedOut = false;
};

constexpr std::size_t ChildProcessOutputLimit = 1024 * 1024;

// Starts `program`, looked up in PATH unless it holds a "/", with `arguments`
// as its argument vector (each element one argument, passed unchanged), and
// waits for it to end. The child reads standard input from /dev/null, its
// standard error goes to /dev/null, and it inherits no other descriptor.
// Output that a background process of the child keeps writing after the child
// ended is not waited for. A stop requested through `stop` while the program's
// output is open kills the program (noticed within about 100 ms); a stop
// requested before the call starts nothing. A program whose output is still
// open after `limit` (zero: no limit) is killed the same way. Safe to call
// from several threads at once.
TChildProcessResult RunChildProcess(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    std::stop_token stop = {},
                                    std::chrono::milliseconds limit = {});
