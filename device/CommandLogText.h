#pragma once
// Device commands as they appear in log lines and error texts: hexadecimal,
// with the device password that a command carries replaced by a fixed
// placeholder, so that no password material reaches a log or the screen.

#include <cstddef>
#include <string>

// Stands for a password wherever one would be logged or shown.
inline constexpr const char* PramixPasswordPlaceholder = "********";

// Where the password lies in `bytes` whose device command starts at
// `commandStart` (1 behind the count byte of a USB frame): the login
// (85 12, the scrambled password behind it), the configuration block write
// with its password (85 22 and 80 bytes: block bytes 76-79) and the NVS write
// of item 1 (85 25 69 01, the 4 value bytes). Empty (First == Last) for
// every other command.
struct TPasswordRange {
    std::size_t First = 0;
    std::size_t Last = 0;
    bool Empty() const { return First >= Last; }
};
TPasswordRange CommandPasswordRange(const std::string& bytes, std::size_t commandStart = 0);

// `bytes` as hexadecimal with the password range as the placeholder.
std::string CommandLogHex(const std::string& bytes, std::size_t commandStart = 0);
