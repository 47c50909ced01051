#pragma once
// Number and size texts for messages and windows.

#include <cstdint>
#include <string>

// The separators of the locale-dependent formats.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";

    // The separators of the process's current C locale (localeconv). A locale
    // without a thousands separator (the "C" locale) gives ungrouped numbers.
    static TFormatSettings FromCurrentLocale();
};

// Decimal text with `separator` between groups of three digits, the sign in
// front: 1234567 gives "1.234.567" with '.' and -1234 gives "-1.234".
std::string IntToStrGrouped(std::int32_t value, char separator);
std::string IntToStrGrouped(std::uint32_t value, char separator);
std::string IntToStrGrouped(std::int64_t value, char separator);

// Rounded to 9 significant digits, shown with two decimals and grouped
// thousands: 1234567.891 gives "1,234,567.89" with "," grouping and "." mark.
std::string FormatFloatNumber(double value, const TFormatSettings& format);
std::string FormatFloatNumber(double value);

// "<n> Bytes" up to 1024, else the size in KB, MB or GB with two decimals
// (FormatFloatNumber): 1536 gives "1.50 KB".
std::string FormatByteSize(std::int64_t size, const TFormatSettings& format);
std::string FormatByteSize(std::int64_t size);

// Shortest general text of `value` with up to 15 significant digits and "."
// as decimal mark; scientific ("1.5E-7", "1E20") below 1E-5 or from 1E15 on.
// "NAN", "INF" and "-INF" for the special values.
std::string FloatToStr(double value);
