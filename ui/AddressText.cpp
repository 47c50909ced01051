/*
 * Parses a reported address into a 32-bit value and lets IPValueToText write it; the version-line
 * function cuts out the address, converts it that way and puts it back.
 */
#include "ui/AddressText.h"

#include "base/IPv4Text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

std::string DottedDeviceAddress(const std::string& text) {
    std::string hex = text;
    if (hex.rfind("IP:", 0) == 0)
        hex = hex.substr(3);
    while (!hex.empty() && hex.front() == ' ')
        hex.erase(0, 1);
    // Exactly eight digits fill 32 bits, so the shifts below lose nothing.
    if (hex.size() != 8)
        return text;
    std::uint32_t value = 0;
    for (const char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0)
            return text;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        // "0501007F" gives 0x0501007F, whose lowest byte 0x7F is the leading 127.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return IPValueToText(value);
}

std::string WithDottedDeviceAddress(const std::string& text) {
    const std::string mark = " / IP: ";
    const std::size_t at = text.rfind(mark);
    if (at == std::string::npos)
        return text;
    const std::size_t start = at + mark.size();
    // When the address ends the line, find returns npos, and the minimum turns that into the
    // text's length.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string hex = text.substr(start, end - start);
    const std::string dotted = DottedDeviceAddress(hex);
    return dotted == hex ? text : text.substr(0, start) + dotted + text.substr(end);
}
