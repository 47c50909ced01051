/*
 * Turns a password number into its eight login bytes and recognises a login command by its first
 * two bytes alone.
 */
#include "net/PasswordScramble.h"

std::string ScramblePassword(std::uint32_t password) {
    const std::uint32_t word = password ^ PasswordScrambleMask;
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((word >> shift) & 0xFF);
    // Password 0 gives 5A 3C 96 E1, then 1E 69 C3 A5.
    for (int i = 3; i >= 0; --i)
        bytes += static_cast<char>(~static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]));
    return bytes;
}

bool IsLoginCommand(const std::string& command) {
    return command.size() >= 2 && command[0] == '\x85' && command[1] == '\x12';
}
