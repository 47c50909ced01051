#pragma once
// The switches the window answers on the command line without opening a
// window, so that they work without a display: --help and --version.

#include "base/AppFolders.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Writes the help (for "-h" or "--help", naming the settings file and the log
// folder in `folders`) or the version (for "--version") to `out`, whichever
// comes first in `arguments` (program name excluded), and returns the exit
// status 0. Returns nullopt when neither is given: the window starts.
std::optional<int> AnswerWindowSwitches(const std::vector<std::string>& arguments,
                                        const TAppFolders& folders, std::ostream& out);
