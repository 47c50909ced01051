/*
 * Turns numbers into text by working on decimal digits instead of doing arithmetic on the value.
 * Floating-point values go through FormatChars; ToDecimalDigits splits the scientific form into
 * sign, digits and exponent, and the public functions place the point, zeros and separators
 * themselves. Overloads without a TFormatSettings read the separators from the current C locale on
 * each call. FloatToStr and the integer functions do not depend on the locale.
 */
#include "base/NumberFormat.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

// `digits` (no sign) with `separator` between groups of three from the right.
std::string GroupDigits(const std::string& digits, const std::string& separator) {
    std::string text;
    text.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where the number of digits still to come is a multiple of three: in
        // "1234567" before index 1 (6 left) and index 4 (3 left). An empty separator gives plain
        // digits.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
    return text;
}

std::string GroupDecimal(const std::string& decimal, char separator) {
    // The sign is taken off first, or it would count as a digit and "-123" would become "-,123".
    // Working on text also handles the lowest integer, which has no positive counterpart.
    const bool negative = !decimal.empty() && decimal[0] == '-';
    return (negative ? "-" : "") +
           GroupDigits(decimal.substr(negative ? 1 : 0), std::string(1, separator));
}

std::string NonFiniteText(double value) {
    if (std::isnan(value))
        return "NAN";
    return value > 0 ? "INF" : "-INF";
}

// A finite value in scientific notation, split into its sign, its
// significant digits and the decimal exponent of the first digit.
struct TDecimalDigits {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

// Formats with std::to_chars, which ignores the locale, so that "." is the
// decimal point here whatever the process's locale is.
std::string FormatChars(double value, std::chars_format format, int precision) {
    // The text must fit the buffer. Fixed format is used here for decimal exponents up to 6, so at
    // most 11 characters, and scientific with at most 14 decimals.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, result.ptr);
}

TDecimalDigits ToDecimalDigits(double value, int significantDigits) {
    const std::string text =
        FormatChars(value, std::chars_format::scientific, significantDigits - 1);
    TDecimalDigits result;
    const char* p = text.c_str();
    if (*p == '-') {
        result.Negative = true;
        ++p;
    }
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            result.Digits += *p;
    }
    result.Exponent = std::atoi(p + 1);
    return result;
}

// Plain text "-1234567.89" of `value` rounded to 9 significant digits and
// to two decimals, whichever keeps fewer digits.
std::string PlainNumberText(double value) {
    constexpr int Precision = 9;
    const TDecimalDigits decimal = ToDecimalDigits(value, Precision);
    // Up to exponent 6, two decimals fit within 9 digits, and rounding the value itself avoids
    // rounding twice.
    if (decimal.Exponent + 1 + 2 <= Precision)
        return FormatChars(value, std::chars_format::fixed, 2);
    const auto integerDigits = static_cast<std::size_t>(decimal.Exponent + 1);
    std::string digits = decimal.Digits;
    // Digits beyond the precision become zeros: 12345678.91 has the digits "123456789" and 8
    // integer digits, so one zero is added and the result is "12345678.90".
    if (digits.size() < integerDigits + 2)
        digits.append(integerDigits + 2 - digits.size(), '0');
    return (decimal.Negative ? "-" : "") + digits.substr(0, integerDigits) + "." +
           digits.substr(integerDigits, 2);
}

} // namespace

TFormatSettings TFormatSettings::FromCurrentLocale() {
    const std::lconv* conv = std::localeconv();
    TFormatSettings format;
    // Copied into strings, since a later localeconv or setlocale call may overwrite what the
    // pointers refer to.
    format.DecimalSeparator = conv->decimal_point;
    format.ThousandSeparator = conv->thousands_sep;
    return format;
}

std::string IntToStrGrouped(std::int32_t value, char separator) {
    return GroupDecimal(std::to_string(value), separator);
}

std::string IntToStrGrouped(std::uint32_t value, char separator) {
    return GroupDecimal(std::to_string(value), separator);
}

std::string IntToStrGrouped(std::int64_t value, char separator) {
    return GroupDecimal(std::to_string(value), separator);
}

std::string FormatFloatNumber(double value, const TFormatSettings& format) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    const std::string plain = PlainNumberText(value);
    const std::size_t start = plain[0] == '-' ? 1 : 0;
    const std::size_t point = plain.find('.');
    const std::string integerPart = plain.substr(start, point - start);
    const std::string fraction = plain.substr(point + 1);
    // A value that rounds to zero loses its sign: -0.001 gives "0.00", not "-0.00".
    const bool zero = integerPart.find_first_not_of('0') == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    return (start == 1 && !zero ? "-" : "") + GroupDigits(integerPart, format.ThousandSeparator) +
           format.DecimalSeparator + fraction;
}

std::string FormatFloatNumber(double value) {
    return FormatFloatNumber(value, TFormatSettings::FromCurrentLocale());
}

std::string FormatByteSize(std::int64_t size, const TFormatSettings& format) {
    constexpr std::int64_t KB = 1024;
    constexpr std::int64_t MB = KB * 1024;
    constexpr std::int64_t GB = MB * 1024;
    // The bounds are inclusive, so exactly 1024 stays "1024 Bytes" and 1048576 is still shown in
    // KB. Negative sizes also end here.
    if (size <= KB)
        return std::to_string(size) + " Bytes";
    const double value = static_cast<double>(size);
    if (size <= MB)
        return FormatFloatNumber(value / KB, format) + " KB";
    if (size <= GB)
        return FormatFloatNumber(value / MB, format) + " MB";
    return FormatFloatNumber(value / GB, format) + " GB";
}

std::string FormatByteSize(std::int64_t size) {
    return FormatByteSize(size, TFormatSettings::FromCurrentLocale());
}

std::string FloatToStr(double value) {
    constexpr int Precision = 15;
    if (!std::isfinite(value))
        return NonFiniteText(value);
    // Zero has no nonzero digit, so the trimming below would leave no digits at all. Negative zero
    // also gives "0".
    if (value == 0)
        return "0";
    TDecimalDigits decimal = ToDecimalDigits(value, Precision);
    const std::size_t lastDigit = decimal.Digits.find_last_not_of('0');
    decimal.Digits.erase(lastDigit + 1);
    const std::string sign = decimal.Negative ? "-" : "";
    const int exponent = decimal.Exponent;
    const std::string& digits = decimal.Digits;

    // The exponent is the one after rounding to 15 digits, so 999999999999999.9 becomes "1E15".
    if (exponent < -5 || exponent >= Precision) {
        std::string text = sign + digits[0];
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        return text + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
    }
    // 0.00001 has exponent -5, so four zeros follow the point before its digit.
    if (exponent < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto integerDigits = static_cast<std::size_t>(exponent + 1);
    // Restores the zeros trimmed above: 1500 has the digits "15" and 4 integer digits, so two
    // zeros are added.
    if (digits.size() <= integerDigits)
        return sign + digits + std::string(integerDigits - digits.size(), '0');
    return sign + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}
