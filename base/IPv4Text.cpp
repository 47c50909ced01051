/*
 * Converts IPv4 addresses between dotted text, 4-byte strings and 32-bit values, and checks such
 * text. The conversions from text keep only the low byte of each part, so they accept input that
 * the validity check refuses. Callers must also match the value order: the memory-order pair puts
 * the first octet lowest, the numeric conversion puts it highest.
 */
#include "base/IPv4Text.h"

#include "base/StrToInt.h"
#include "base/TextHelpers.h"

#include <array>
#include <optional>
#include <vector>

namespace {

using TOctets = std::array<std::uint8_t, 4>;

std::string OctetsToText(const TOctets& octets) {
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
           std::to_string(octets[2]) + "." + std::to_string(octets[3]);
}

std::uint8_t LowByteOf(const std::string& part) {
    // The cast wraps instead of refusing: 300 becomes 44 and -1 becomes 255.
    return static_cast<std::uint8_t>(StrToInt(part));
}

// Cuts at the first three dots; nullopt when one of them is missing.
std::optional<TOctets> CutAtThreeDots(const std::string& text) {
    TOctets octets{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string::npos)
            return std::nullopt;
        octets[i] = LowByteOf(text.substr(start, dot - start));
        start = dot + 1;
    }
    // Further dots stay in this last part, so "1.2.3.4.5" hands "4.5" to the integer conversion.
    octets[3] = LowByteOf(text.substr(start));
    return octets;
}

} // namespace

std::string IPValueToText(std::uint32_t value) {
    return OctetsToText({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16),
                         static_cast<std::uint8_t>(value >> 24)});
}

std::string IPBytesToText(const std::string& bytes) {
    if (bytes.size() != 4)
        return {};
    return OctetsToText({static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]),
                         static_cast<std::uint8_t>(bytes[2]), static_cast<std::uint8_t>(bytes[3])});
}

std::uint32_t TextToIPValue(const std::string& text) {
    std::vector<std::string> parts;
    SplitText(text, ".", parts);
    if (parts.size() < 4)
        throw EConvertError("\"" + text + "\" is an invalid IPv4 address");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{LowByteOf(parts[i])} << (8 * i);
    return value;
}

std::uint32_t TextToIPNumber(const std::string& text) {
    const auto octets = CutAtThreeDots(text);
    if (!octets)
        return 0;
    return std::uint32_t{(*octets)[0]} << 24 | std::uint32_t{(*octets)[1]} << 16 |
           std::uint32_t{(*octets)[2]} << 8 | (*octets)[3];
}

std::string TextToIPBytes(const std::string& text) {
    const auto octets = CutAtThreeDots(text);
    if (!octets)
        return {};
    return std::string(octets->begin(), octets->end());
}

bool IsByteText(const std::string& text) {
    const auto value = TryStrToInt(text);
    return value && *value >= 0 && *value < 256;
}

bool IsValidIPv4(const std::string& text) {
    const std::string trimmed = TrimText(text);
    bool valid = true;
    int dots = 0;
    // Start of the digit group being scanned; npos means that no group is open.
    std::size_t groupStart = std::string::npos;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c >= '0' && c <= '9') {
            if (groupStart == std::string::npos)
                groupStart = i;
        } else if (c == '.') {
            ++dots;
            if (groupStart == std::string::npos) {
                // An empty group, as in "1..2.3", settles the result, though the scan goes on.
                valid = false;
            } else {
                if (!IsByteText(trimmed.substr(groupStart, i - groupStart)))
                    return false;
                groupStart = std::string::npos;
            }
        } else {
            return false;
        }
    }
    // No dot follows the last group, so it is checked here. The npos test must come before substr,
    // which would throw for text ending in a dot.
    return valid && dots == 3 && groupStart != std::string::npos &&
           IsByteText(trimmed.substr(groupStart));
}
