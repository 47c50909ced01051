#pragma once
// What the parts of the firmware session put in front of their log lines.

#include <string>

inline const std::string SessionLogPrefix = "TPramixFirmwareClass.";
