/*
 * Turns text into 32- or 64-bit integers through one parser that takes the bounds of the result
 * type. The non-throwing functions pass those bounds on and return nullopt on bad text; the
 * throwing ones call them and turn nullopt into EConvertError.
 */
#include "base/StrToInt.h"

#include <limits>

namespace {

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    // A hex letter in decimal text has a value of 10 or more and is refused here.
    return value < base ? value : -1;
}

// Accumulates the magnitude as a negative number so that the minimum of
// int64 is reachable; stops at the first overflow.
std::optional<std::int64_t> Parse(const std::string& text, std::int64_t min, std::int64_t max) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    }
    // Refuses empty text as well as a lone sign, "$" or "-$".
    if (pos == text.size())
        return std::nullopt;

    const std::int64_t limit = negative ? min : -max;
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
            return std::nullopt;
        // Division truncates toward zero, so this tests value * base - digit < limit without
        // overflowing. For 2147483648 as 32 bits, the last step compares -214748364 with
        // (-2147483647 + 8) / 10 = -214748363 and refuses.
        if (value < (limit + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    return negative ? value : -value;
}

[[noreturn]] void ThrowInvalidInteger(const std::string& text) {
    throw EConvertError("\"" + text + "\" is an invalid integer");
}

} // namespace

std::optional<std::int32_t> TryStrToInt(const std::string& text) {
    const auto value = Parse(text, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max());
    if (!value)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<std::int64_t> TryStrToInt64(const std::string& text) {
    return Parse(text, std::numeric_limits<std::int64_t>::min(),
                 std::numeric_limits<std::int64_t>::max());
}

std::int32_t StrToInt(const std::string& text) {
    const auto value = TryStrToInt(text);
    if (!value)
        ThrowInvalidInteger(text);
    return *value;
}

std::int64_t StrToInt64(const std::string& text) {
    const auto value = TryStrToInt64(text);
    if (!value)
        ThrowInvalidInteger(text);
    return *value;
}
