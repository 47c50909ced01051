#pragma once
// Hexadecimal text of bytes, always with the upper-case digits 0-9 and A-F.

#include <cstdint>
#include <string>
#include <vector>

// Two digits per byte without separators: "00FF" for the bytes 0, 255.
std::string StrToHex(const std::string& bytes);
std::string BytesToHex(const std::vector<std::uint8_t>& bytes);

// Bytes 1-2, a blank, bytes 3-4, a blank, all further bytes ("7001 0203 0405...").
// Meant for at least 4 bytes; a shorter string gives the groups it has.
std::string HexDumpGrouped(const std::string& bytes);

// The 8 bytes of `value` in memory order as 16 digits.
std::string DoubleToHex(double value);

// `value` with at least `digits` digits, zero-padded ("00FF" for 255 and 4).
std::string IntToHex(std::uint64_t value, int digits);
