#pragma once
// The ColdFire flash-programming routine (`SystemCode`) that an update loads
// into the device's internal RAM, embedded in the executable as S-record
// text. The build takes it from the file named by PRAMIX_SYSTEM_CODE_FILE;
// without one it embeds a placeholder that must never reach a device.

#include <string>
#include <string_view>
#include <vector>

// The S0 header text that marks the placeholder.
inline constexpr std::string_view SystemCodePlaceholderHeader = "PRAMIX SYSTEMCODE PLACEHOLDER";

// The embedded S-record text as it stood in the file.
std::string_view SystemCodeText();

// The embedded text split into lines like a file.
std::vector<std::string> SystemCodeLines();

// True when `lines` are the placeholder (their S0 header carries the marker);
// an update refuses to load such a routine into a device.
bool IsSystemCodePlaceholder(const std::vector<std::string>& lines);

// One line for a program's version text: whether this build embeds the
// maker's routine or the placeholder, with which it cannot update ColdFire
// devices.
std::string SystemCodeVersionLine();
