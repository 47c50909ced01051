#pragma once
// Builds well-formed S-record lines for the tests, checksum included.

#include "base/HexText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A record of `type` with the given address and data (as hex digits); the
// count and the checksum are computed unless `checksumDelta` spoils it.
inline std::string MakeSRecord(int type, std::uint32_t address, const std::string& dataHex = "",
                               int checksumDelta = 0) {
    const int addressBytes = (type == 2 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
    const int count = addressBytes + static_cast<int>(dataHex.size() / 2) + 1;
    std::string body = IntToHex(static_cast<unsigned>(count), 2) +
                       IntToHex(address, static_cast<int>(2 * addressBytes)) + dataHex;
    unsigned sum = 0;
    for (std::size_t i = 0; i < body.size(); i += 2)
        sum += static_cast<unsigned>(std::stoul(body.substr(i, 2), nullptr, 16));
    const unsigned checksum = (~sum + static_cast<unsigned>(checksumDelta)) & 0xFF;
    return "S" + std::to_string(type) + body + IntToHex(checksum, 2);
}

// Bytes as the hex digits of a record's data field.
inline std::string HexDigits(const std::string& bytes) {
    std::string hex;
    for (char c : bytes)
        hex += IntToHex(static_cast<std::uint8_t>(c), 2);
    return hex;
}

// `n` bytes that differ with `seed` and from erased flash (never 0xFF).
inline std::string TestPattern(std::size_t n, int seed) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i)
        bytes += static_cast<char>((seed * 31 + static_cast<int>(i) * 7 + 1) & 0x7F);
    return bytes;
}

// The lines of a whole file: `lines` and an S7 end record unless the last
// line is an end record already.
inline std::vector<std::string> WithEndRecord(std::vector<std::string> lines) {
    if (lines.empty() || lines.back().size() < 2 || lines.back()[1] < '7')
        lines.push_back(MakeSRecord(7, 0x4000));
    return lines;
}

// The text of an S-record file holding `lines`, each ended by CR LF.
inline std::string SRecordFileText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}
