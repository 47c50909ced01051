#pragma once
// pramix-fw: the firmware session from the command line, without a display.
// Messages and progress go to the error stream, results to the output stream
// (as JSON with --json).

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Exit statuses.
constexpr int FwExitSuccess = 0;
constexpr int FwExitDeviceError = 1;
constexpr int FwExitUserError = 2;

// The exit status for a session result code: 0 success; user errors (1
// canceled, -1 file not found, -8 invalid parameter, -14 not a bootloader
// file, -15 not a firmware file) give 2; every other code gives 1.
int ExitStatusForResult(std::int32_t result);

// Runs the command line `arguments` (without the program name).
int RunFwCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);
