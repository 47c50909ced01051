#include "firmware/SRecord.h"

#include "base/StrToInt.h"
#include "base/TextHelpers.h"

#include <optional>

namespace {

// The hexadecimal conversion of the tools: "$" before the digits.
std::optional<std::int64_t> HexValue(const std::string& digits) {
    return TryStrToInt64("$" + digits);
}

bool IsAcceptedType(char digit) {
    return digit == '0' || digit == '1' || digit == '2' || digit == '3' || digit == '5' ||
           digit == '7' || digit == '8' || digit == '9';
}

std::string HexFault(const std::string& digits, std::size_t position) {
    return "No hex value (" + PrintableText(digits) + ") on position " + std::to_string(position);
}

// Reads the byte at 1-based `position`; sets `error` and returns nullopt on a fault.
std::optional<std::uint8_t> ReadByte(const std::string& line, std::size_t position,
                                     std::string& error) {
    const std::string digits = position - 1 < line.size() ? line.substr(position - 1, 2) : "";
    const auto value = HexValue(digits);
    if (!value || digits.size() != 2) {
        error = HexFault(digits, position);
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

} // namespace

bool IsDataRecord(std::uint8_t type) {
    return type >= 1 && type <= 3;
}

int AddressBytes(std::uint8_t type) {
    switch (type) {
    case 2:
    case 8:
        return 3;
    case 3:
    case 7:
        return 4;
    default:
        return 2;
    }
}

TSRecord Parse(const std::string& line) {
    TSRecord record;
    if (line.empty()) {
        record.error = "Null string";
        return record;
    }
    if (line.size() < 2 || line[0] != 'S' || !IsAcceptedType(line[1])) {
        record.error = "No S-Record: unknown type=" + PrintableText(line.substr(0, 2));
        return record;
    }
    record.type = static_cast<std::uint8_t>(line[1] - '0');

    const std::string countDigits = line.size() > 2 ? line.substr(2, 2) : "";
    const auto count = HexValue(countDigits);
    if (!count || countDigits.size() != 2) {
        record.error = "No hex value ($" + PrintableText(countDigits) + ") on position 3";
        return record;
    }
    record.count = static_cast<std::uint8_t>(*count);

    const int addressBytes = AddressBytes(record.type);
    const std::string addressDigits =
        line.size() > 4 ? line.substr(4, static_cast<std::size_t>(2 * addressBytes)) : "";
    const auto address = HexValue(addressDigits);
    if (!address || addressDigits.size() != static_cast<std::size_t>(2 * addressBytes)) {
        record.error = "No address value (" + PrintableText(addressDigits) + ") on position 5";
        return record;
    }
    record.address = static_cast<std::uint32_t>(*address);

    // The bytes between address and checksum: data for S1, S2 and S3, the
    // header text of S0. Only data is kept, but every byte is read so that the
    // checksum is taken from its own place at the end of the record.
    const int between = record.count - 1 - addressBytes;
    std::size_t position = 5 + static_cast<std::size_t>(2 * addressBytes);
    for (int i = 0; i < between; ++i, position += 2) {
        const auto byte = ReadByte(line, position, record.error);
        if (!byte)
            return record;
        if (IsDataRecord(record.type))
            record.data += static_cast<char>(*byte);
    }
    const auto checksum = ReadByte(line, position, record.error);
    if (checksum)
        record.checksum = *checksum;
    return record;
}
