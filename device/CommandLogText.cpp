/*
 * Locates the password bytes of a command by its leading bytes and writes the command as
 * hexadecimal with a placeholder there. CommandLogHex relies on CommandPasswordRange for the
 * position, and an empty range means the whole text is converted.
 */
#include "device/CommandLogText.h"

#include "base/HexText.h"

namespace {

constexpr std::size_t BlockWriteLength = 2 + 80;
constexpr std::size_t BlockPassword = 2 + 76;
constexpr std::size_t NVSIntegerWriteLength = 8;
constexpr std::size_t NVSValue = 4;

bool HasAt(const std::string& bytes, std::size_t at, const std::string& prefix) {
    return bytes.size() >= at + prefix.size() && bytes.compare(at, prefix.size(), prefix) == 0;
}

} // namespace

TPasswordRange CommandPasswordRange(const std::string& bytes, std::size_t commandStart) {
    const std::size_t length = bytes.size() > commandStart ? bytes.size() - commandStart : 0;
    if (HasAt(bytes, commandStart, std::string("\x85\x12", 2)))
        return {commandStart + 2, bytes.size()};
    // Positions in the result count from the start of `bytes`, not of the command: with
    // commandStart 1 the range is 79 to 83, the end excluded.
    if (HasAt(bytes, commandStart, std::string("\x85\x22", 2)) && length >= BlockWriteLength)
        return {commandStart + BlockPassword, commandStart + BlockWriteLength};
    if (HasAt(bytes, commandStart, std::string("\x85\x25\x69\x01", 4)) &&
        length >= NVSIntegerWriteLength)
        return {commandStart + NVSValue, commandStart + NVSIntegerWriteLength};
    return {};
}

std::string CommandLogHex(const std::string& bytes, std::size_t commandStart) {
    const TPasswordRange range = CommandPasswordRange(bytes, commandStart);
    if (range.Empty())
        return StrToHex(bytes);
    // Bytes before and behind the range stay readable, and the placeholder's fixed length does not
    // reveal the password's.
    return StrToHex(bytes.substr(0, range.First)) + PramixPasswordPlaceholder +
           StrToHex(bytes.substr(range.Last));
}
