#pragma once
// IPv4 addresses as dotted text, as a 4-byte string (one byte per octet in
// text order) and as a 32-bit value. The value comes in memory order (octet a
// of a.b.c.d in the lowest byte) or in numeric order (octet a in the highest).

#include <cstdint>
#include <string>

// Memory-order value to "a.b.c.d".
std::string IPValueToText(std::uint32_t value);

// 4-byte string to "a.b.c.d"; empty unless the string has exactly 4 bytes.
std::string IPBytesToText(const std::string& bytes);

// "a.b.c.d" to a memory-order value. Each of the first four parts between dots
// is converted with StrToInt and its low byte kept. Throws EConvertError for
// fewer than four parts or a part that is no integer.
std::uint32_t TextToIPValue(const std::string& text);

// "a.b.c.d" cut at the first three dots, the last part being the rest. Each
// part is converted with StrToInt and its low byte kept; a part that is no
// integer throws EConvertError.
// Numeric-order value; 0 when a dot is missing.
std::uint32_t TextToIPNumber(const std::string& text);
// 4-byte string; empty when a dot is missing.
std::string TextToIPBytes(const std::string& text);

// True when `text` is an integer from 0 to 255 (StrToInt syntax).
bool IsByteText(const std::string& text);

// Four groups of digits, each a byte, separated by three dots; surrounding
// blanks and control characters are ignored and leading zeros accepted.
bool IsValidIPv4(const std::string& text);
