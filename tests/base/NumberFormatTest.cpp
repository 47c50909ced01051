/*
 * Pins the exact text of the number formatting functions by comparing results with literals. The
 * FormatFloatNumber and FormatByteSize tables run each value through two separator sets, so one
 * row shows that only the separators change and not the digits. The locale tests leave the format
 * argument out and so depend on LC_NUMERIC, which is process-wide state: each sets it before
 * formatting, and the German one puts "C" back before it compares.
 */
#include "base/NumberFormat.h"

#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The decimal separator comes first and the thousand separator second; swapping them would
// exchange the expected columns of the tables below.
const TFormatSettings DotDecimal{".", ","};
const TFormatSettings CommaDecimal{",", "."};

TEST(IntToStrGrouped, InsertsTheSeparatorBetweenGroupsOfThree) {
    struct TCase {
        std::int64_t Value;
        const char* Text;
    };
    // The lowest 32-bit value is written as a subtraction because the literal 2147483648 does not
    // fit a 32-bit int. The rows -123 and -999999 check that the minus sign is not counted as a
    // digit, which would give "-.123".
    const TCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {1234567, "1.234.567"},
        {-123, "-123"},
        {-1234, "-1.234"},
        {-999999, "-999.999"},
        {2147483647, "2.147.483.647"},
        {-2147483647 - 1, "-2.147.483.648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // All rows fit 32 bits, so the cast loses nothing and both integer widths must give the
        // same text.
        EXPECT_EQ(IntToStrGrouped(static_cast<std::int32_t>(c.Value), '.'), c.Text);
        EXPECT_EQ(IntToStrGrouped(c.Value, '.'), c.Text);
    }
}

TEST(IntToStrGrouped, CoversTheWidestValues) {
    EXPECT_EQ(IntToStrGrouped(std::numeric_limits<std::uint32_t>::max(), '.'), "4.294.967.295");
    EXPECT_EQ(IntToStrGrouped(std::numeric_limits<std::int64_t>::max(), ','),
              "9,223,372,036,854,775,807");
    // The lowest 64-bit value has no positive counterpart, so an implementation that negates the
    // number in its own type would overflow here.
    EXPECT_EQ(IntToStrGrouped(std::numeric_limits<std::int64_t>::min(), '.'),
              "-9.223.372.036.854.775.808");
    EXPECT_EQ(IntToStrGrouped(std::int64_t{1000000000000}, ' '), "1 000 000 000 000");
}

struct TFloatCase {
    double Value;
    const char* DotText;
    const char* CommaText;
};

TEST(FormatFloatNumber, TwoDecimalsNineDigitsAndGrouping) {
    // Rounding to 9 significant digits comes on top of the two decimals: 12345678901.5 keeps
    // 123456789 and ends in 00. A carry may add a group, as 9999999.996 becomes 10,000,000.00, and
    // -0.001 rounds to zero and loses its sign.
    const TFloatCase cases[] = {
        {0.0, "0.00", "0,00"},
        {1.5, "1.50", "1,50"},
        {999.994, "999.99", "999,99"},
        {1234567.891, "1,234,567.89", "1.234.567,89"},
        {-1234.5, "-1,234.50", "-1.234,50"},
        {-0.001, "0.00", "0,00"},
        {9999999.996, "10,000,000.00", "10.000.000,00"},
        // Beyond 9 significant digits the rest is rounded away.
        {12345678.987, "12,345,679.00", "12.345.679,00"},
        {123456789.123, "123,456,789.00", "123.456.789,00"},
        {12345678901.5, "12,345,678,900.00", "12.345.678.900,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DotText);
        EXPECT_EQ(FormatFloatNumber(c.Value, DotDecimal), c.DotText);
        EXPECT_EQ(FormatFloatNumber(c.Value, CommaDecimal), c.CommaText);
    }
}

TEST(FormatFloatNumber, SpecialValues) {
    EXPECT_EQ(FormatFloatNumber(std::nan(""), DotDecimal), "NAN");
    EXPECT_EQ(FormatFloatNumber(-HUGE_VAL, DotDecimal), "-INF");
}

TEST(FormatByteSize, ChoosesTheUnitByThresholds) {
    struct TCase {
        std::int64_t Size;
        const char* DotText;
        const char* CommaText;
    };
    // A unit is left only when the size exceeds 1024 of it: 1024 stays in Bytes, while 1025 / 1024
    // = 1.001 shows as 1.00 KB. Byte counts get no grouping. GB is the last unit, so 5 * 2^40
    // bytes give 5,120.00 GB.
    const TCase cases[] = {
        {0, "0 Bytes", "0 Bytes"},
        {1024, "1024 Bytes", "1024 Bytes"},
        {1025, "1.00 KB", "1,00 KB"},
        {1536, "1.50 KB", "1,50 KB"},
        {1048576, "1,024.00 KB", "1.024,00 KB"},
        {1048577, "1.00 MB", "1,00 MB"},
        {1073741824, "1,024.00 MB", "1.024,00 MB"},
        {1073741825, "1.00 GB", "1,00 GB"},
        {std::int64_t{5} << 40, "5,120.00 GB", "5.120,00 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DotText);
        EXPECT_EQ(FormatByteSize(c.Size, DotDecimal), c.DotText);
        EXPECT_EQ(FormatByteSize(c.Size, CommaDecimal), c.CommaText);
    }
}

TEST(FormatByteSize, CLocaleHasADotAndNoGrouping) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    const TFormatSettings format = TFormatSettings::FromCurrentLocale();
    EXPECT_EQ(format.DecimalSeparator, ".");
    EXPECT_EQ(format.ThousandSeparator, "");
    EXPECT_EQ(FormatByteSize(1536), "1.50 KB");
    EXPECT_EQ(FormatFloatNumber(1234567.891), "1234567.89");
}

TEST(FormatByteSize, FollowsAGermanLocale) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    // Both texts are made while the German locale is active and compared after "C" is back, so
    // that later tests do not inherit it.
    const std::string number = FormatFloatNumber(1234567.891);
    const std::string size = FormatByteSize(1536);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(number, "1.234.567,89");
    EXPECT_EQ(size, "1,50 KB");
}

TEST(FloatToStr, ShortestGeneralForm) {
    struct TCase {
        double Value;
        const char* Text;
    };
    // At most 15 significant digits are shown, so 2/3 ends in a rounded 7. 123456789012345 still
    // fits as plain digits, while 1e15 needs a sixteenth and switches to the exponent form. On the
    // small side 0.00001 stays plain and 1e-6 does not.
    const TCase cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {100.0, "100"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {-1.25e20, "-1.25E20"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {1.5e-7, "1.5E-7"},
        {-1e-6, "-1E-6"},
        {std::nan(""), "NAN"},
        {HUGE_VAL, "INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FloatToStr(c.Value), c.Text);
    }
}

} // namespace
