#pragma once
// Upper-case hexadecimal text of a number, for the header dumps of the device streams.

#include <cstdint>
#include <string>

// `value` in upper-case hex with at least `digits` digits (zero-padded).
inline std::string IntToHex(std::uint64_t value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), Digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}
