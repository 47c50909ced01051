#pragma once
// The outcome of one device of a pramix-fw command, and what a command over
// several devices makes of them: the exit status and the summary table.

#include "app/FwResultWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TFwOutcome {
    std::string Device; // the device text of the command line
    std::int32_t Result = 0;
    int ExitStatus = 0;
    TFwResultWriter Values; // the answer: device and result first
    std::uint64_t Milliseconds = 0;
    // For an update: whether the flash was read back and matched.
    std::optional<bool> Verified;
    std::string LogFile; // empty when no log is written
};

// The exit status of several devices: 0 only when every device succeeded;
// otherwise the gravest class among them: 1 (a device error) before 3 (a
// device to be powered off and on by hand) before 2 (a user error or cancel).
int WorstExitStatus(const std::vector<TFwOutcome>& outcomes);

// A table of one line per device: device, result (code and text), seconds,
// verified ("yes", "no", "-" where nothing is verified), under a header line.
std::string SummaryTable(const std::vector<TFwOutcome>& outcomes);
