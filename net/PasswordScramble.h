#pragma once
// The device password as the login command carries it: the user's 32-bit
// number turned into the 8 bytes that follow 0x85 0x12. The scrambled bytes
// are kept in memory only and never logged.

#include <cstdint>
#include <string>

// Bytes 0-3: the password XOR PasswordScrambleMask, most significant first;
// bytes 4-7: the complements of bytes 3, 2, 1, 0.
constexpr std::uint32_t PasswordScrambleMask = 0x5A3C96E1;
std::string ScramblePassword(std::uint32_t password);

// The login command: 0x85 0x12 followed by the scrambled password.
bool IsLoginCommand(const std::string& command);
