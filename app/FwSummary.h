#pragma once
// The outcome of one device of a pramix-fw command, and what a command over
// several devices makes of them: the exit status and the summary table.

#include "app/FwResultWriter.h"
#include "firmware/WriteOutcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TFwOutcome {
    std::string Device; // the device text of the command line
    std::int32_t Result = 0;
    int ExitStatus = 0;
    TFwResultWriter Values; // the answer
    std::uint64_t Milliseconds = 0;
    // The record of the write operation, when one ran.
    std::optional<TWriteOutcome> Write;
    std::string LogFile; // empty when no log is written
};

// The exit status of one device's run: that of its result, except that a
// cancel by SIGINT gives 130 and one by SIGTERM 143 (128 + the signal). A run
// past the point where the signal could still cancel it ends with the status
// of what happened.
int ExitStatusForRun(std::int32_t result);

// The exit status of several devices: 0 only when every device succeeded;
// otherwise the gravest class among them: 1 (a device error) before 130 and
// 143 (canceled by a signal) before 3 (a device to be powered off and on by
// hand) before 2 (a user error or cancel).
int WorstExitStatus(const std::vector<TFwOutcome>& outcomes);

// A table of one line per device under a header line: device, result (code
// and text), seconds, how a write was verified ("read back", "version",
// "off", "not possible", "-" where nothing was), and the firmware before
// and after it ("before -> after", "-" without a write).
std::string SummaryTable(const std::vector<TFwOutcome>& outcomes);
