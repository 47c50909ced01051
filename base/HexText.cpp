/*
 * Formats raw bytes and integers as hexadecimal from one digit table. The byte functions share a
 * template that keeps the input order, while the integer function builds its digits from the
 * lowest up.
 */
#include "base/HexText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

template <typename Iterator> std::string ToHex(Iterator first, Iterator last) {
    std::string text;
    text.reserve(2 * static_cast<std::size_t>(last - first));
    for (; first != last; ++first) {
        // Without this cast a negative char such as -1 would give a negative table index; as byte
        // 255 it gives "FF".
        const auto byte = static_cast<std::uint8_t>(*first);
        text += HexDigits[byte >> 4];
        text += HexDigits[byte & 0x0F];
    }
    return text;
}

} // namespace

std::string StrToHex(const std::string& bytes) {
    return ToHex(bytes.begin(), bytes.end());
}

std::string BytesToHex(const std::vector<std::uint8_t>& bytes) {
    return ToHex(bytes.begin(), bytes.end());
}

std::string HexDumpGrouped(const std::string& bytes) {
    const std::size_t size = bytes.size();
    // The start is clamped because substr throws beyond the end; a one-byte string gives its two
    // digits and two blanks.
    return StrToHex(bytes.substr(0, 2)) + " " +
           StrToHex(bytes.substr(std::min<std::size_t>(2, size), 2)) + " " +
           StrToHex(bytes.substr(std::min<std::size_t>(4, size)));
}

std::string DoubleToHex(double value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return ToHex(bytes, bytes + sizeof bytes);
}

std::string IntToHex(std::uint64_t value, int digits) {
    std::string text;
    // The body runs before the test so that 0 still gives one digit.
    do {
        text.insert(text.begin(), HexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}
