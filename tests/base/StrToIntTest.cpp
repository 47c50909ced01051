/*
 * Checks which texts convert to integers and how refused ones are reported. Accepted texts go
 * through both the 32-bit and the 64-bit call and must give the same value. Refused texts come
 * back from the Try calls as an empty optional and from the plain calls as an EConvertError.
 */
#include "base/StrToInt.h"

#include <gtest/gtest.h>

namespace {

struct TIntCase {
    const char* Text;
    std::int64_t Value;
};

TEST(StrToInt, ConvertsDecimalAndDollarHexWithSign) {
    // The sign stands before the dollar sign, so -$10 is minus 16, and leading zeros stay decimal:
    // 007 is 7.
    const TIntCase cases[] = {
        {"0", 0},
        {"123", 123},
        {"-123", -123},
        {"+7", 7},
        {"007", 7},
        {"$FF", 255},
        {"$ff", 255},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StrToInt(c.Text), c.Value);
        EXPECT_EQ(StrToInt64(c.Text), c.Value);
    }
}

TEST(StrToInt, RejectsGarbageAndOverflow) {
    // Hex digits give a magnitude, not a bit pattern: $80000000 is 2147483648, one above the
    // 32-bit maximum, so it is refused instead of becoming negative.
    const char* const cases[] = {"",    "-",          "+",           "$",         "-$",       "12a",
                                 " 1",  "1 ",         "0x10",        "$G",        "1.5",      "1e3",
                                 "--1", "2147483648", "-2147483649", "$80000000", "$FFFFFFFF"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TryStrToInt(text).has_value());
        EXPECT_THROW(StrToInt(text), EConvertError);
    }
}

TEST(StrToInt, Int64CoversTheFullRange) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("$7FFFFFFFFFFFFFFF"), INT64_MAX);
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808").has_value());
    EXPECT_FALSE(TryStrToInt64("-9223372036854775809").has_value());
    EXPECT_FALSE(TryStrToInt64("$8000000000000000").has_value());
    EXPECT_FALSE(TryStrToInt64("99999999999999999999999").has_value());
}

TEST(StrToInt, ErrorMessageQuotesTheText) {
    try {
        // The call must throw; otherwise the next line fails the test before the message is
        // compared.
        StrToInt64("12x");
        FAIL() << "no exception";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "\"12x\" is an invalid integer");
    }
    try {
        StrToInt("");
        FAIL() << "no exception";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "\"\" is an invalid integer");
    }
}

} // namespace
