#pragma once
// pramix-fw: the firmware session from the command line, without a display.
// Messages and progress go to the error stream, results to the output stream
// (as JSON with --json).

#include "base/AppFolders.h"
#include "firmware/SessionEnvironment.h"

#include <cstdint>
#include <functional>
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

// Makes the clock, sleeps, pings and variables of one session.
using TFwEnvironmentFactory = std::function<std::unique_ptr<TPramixSessionEnvironment>()>;

struct TFwSetup {
    // The error stream is a terminal: progress is drawn in place.
    bool ErrorIsTerminal = false;
    // None: each session uses the system's.
    TFwEnvironmentFactory Environments;
    // The folder of the settings file (read for the log switches, never
    // written) and the log folder.
    TAppFolders Folders;
};

// Runs the command line `arguments` (without the program name).
int RunFwCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err, const TFwSetup& setup);

// As above with the folders of the running program.
// `errorIsTerminal`: the error stream is a terminal, progress is drawn as one
// line in place. `environment`: the sessions' clock, sleeps, pings and
// variables; none for the system's (tests hand in their own; several devices
// share it, one call at a time).
int RunFwCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err, bool errorIsTerminal = false,
                     std::unique_ptr<TPramixSessionEnvironment> environment = nullptr);
