#pragma once
// pramix-fw: the firmware session from the command line, without a display.
// Messages and progress go to the error stream, results to the output stream
// (as JSON with --json).

#include "firmware/SessionEnvironment.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Exit statuses.
constexpr int FwExitSuccess = 0;
constexpr int FwExitDeviceError = 1;
constexpr int FwExitUserError = 2;
constexpr int FwExitRepowerNeeded = 3;

// The exit status for a session result code: 0 success (also 2 unchanged);
// user errors (1 canceled, -1 file not found, -8 invalid parameter, -14 not a
// bootloader file, -15 not a firmware file) give 2; -18 (a bootloader written
// into a device that runs its bootloader, which must now be powered off and
// on) gives 3; every other code gives 1.
int ExitStatusForResult(std::int32_t result);

// Runs the command line `arguments` (without the program name).
// `errorIsTerminal`: the error stream is a terminal, progress is drawn as one
// line in place. `environment`: the session's clock, sleeps, pings and
// variables; none for the system's (tests hand in their own).
int RunFwCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err, bool errorIsTerminal = false,
                     std::unique_ptr<TPramixSessionEnvironment> environment = nullptr);
