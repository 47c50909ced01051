/*
 * Checks which characters an input field lets in, first for single typed characters and then for
 * whole pasted texts. Two tables of cases feed two parameterised tests. A typed character is
 * passed on, replaced by another or refused, while a pasted text is reduced to what survives the
 * filter. The second test also asks whether the text was acceptable as it stood. A new rule needs
 * a new row here, not new test code.
 */
#include "firmware/InputFilter.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct TTypedCase {
    std::string name;
    EInputFilter filter;
    char typed;
    // Empty for a refusal, otherwise the character that goes into the field. It can differ from
    // the typed one: a comma under the IPv4 filter comes out as a dot.
    std::optional<char> inserted;
};

class TypedCharacters : public ::testing::TestWithParam<TTypedCase> {};

TEST_P(TypedCharacters, AreAcceptedConvertedOrRefused) {
    const TTypedCase& c = GetParam();
    // Two optionals are equal when both are empty or both hold the same character, so this one
    // check covers refusal, acceptance and conversion.
    EXPECT_EQ(FilterTypedCharacter(c.filter, c.typed), c.inserted);
}

using F = EInputFilter;
// An empty optional rather than a zero character keeps a refusal distinct from every value a char
// can hold, code 0 included.
constexpr std::optional<char> Refused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Filters, TypedCharacters,
    ::testing::Values(
        TTypedCase{"ipv4_digit", F::IPv4, '7', '7'}, TTypedCase{"ipv4_dot", F::IPv4, '.', '.'},
        TTypedCase{"ipv4_comma_becomes_dot", F::IPv4, ',', '.'},
        TTypedCase{"ipv4_letter", F::IPv4, 'a', Refused},
        TTypedCase{"ipv4_blank", F::IPv4, ' ', Refused}, TTypedCase{"hex_upper", F::Hex, 'F', 'F'},
        TTypedCase{"hex_lower", F::Hex, 'a', 'a'}, TTypedCase{"hex_g", F::Hex, 'G', Refused},
        TTypedCase{"hex_dollar", F::Hex, '$', Refused},
        TTypedCase{"digits_digit", F::Digits, '0', '0'},
        TTypedCase{"digits_minus", F::Digits, '-', Refused},
        TTypedCase{"digits_hex", F::Digits, 'A', Refused},
        TTypedCase{"nick_blank", F::NickName, ' ', ' '},
        TTypedCase{"nick_slash", F::NickName, '/', '/'},
        TTypedCase{"nick_umlaut_byte", F::NickName, '\xC3', '\xC3'},
        TTypedCase{"nick_comma", F::NickName, ',', Refused},
        TTypedCase{"nick_dot", F::NickName, '.', Refused},
        TTypedCase{"nick_colon", F::NickName, ':', Refused},
        TTypedCase{"host_minus", F::HostName, '-', '-'},
        TTypedCase{"host_letter", F::HostName, 'z', 'z'},
        TTypedCase{"host_digit", F::HostName, '9', '9'},
        TTypedCase{"host_underscore", F::HostName, '_', Refused},
        TTypedCase{"host_dot", F::HostName, '.', Refused},
        TTypedCase{"host_blank", F::HostName, ' ', Refused},
        // Copy, backspace and paste pass every filter; 0-2 and Escape never do.
        TTypedCase{"copy_digits", F::Digits, 3, char{3}},
        TTypedCase{"backspace_host", F::HostName, 8, char{8}},
        TTypedCase{"paste_ipv4", F::IPv4, 22, char{22}},
        TTypedCase{"paste_nick", F::NickName, 22, char{22}},
        TTypedCase{"code0_nick", F::NickName, 0, Refused},
        TTypedCase{"code1_hex", F::Hex, 1, Refused},
        TTypedCase{"code2_nick", F::NickName, 2, Refused},
        TTypedCase{"escape_nick", F::NickName, 27, Refused},
        TTypedCase{"tab_nick", F::NickName, '\t', Refused},
        TTypedCase{"delete_nick", F::NickName, 127, Refused}),
    TCaseName());

struct TPasteCase {
    std::string name;
    EInputFilter filter;
    std::string pasted;
    std::string inserted;
    // True in the rows where pasted and inserted are the same text, the empty text included. A
    // mere conversion already makes it false: 192,168,1,5 yields a usable address, but only after
    // its commas became dots.
    bool wholeTextAccepted;
};

class PastedText : public ::testing::TestWithParam<TPasteCase> {};

TEST_P(PastedText, KeepsOnlyWhatTypingWouldLetIn) {
    const TPasteCase& c = GetParam();
    EXPECT_EQ(FilterPastedText(c.filter, c.pasted), c.inserted);
    EXPECT_EQ(IsFilteredText(c.filter, c.pasted), c.wholeTextAccepted);
}

// Unwanted characters drop out singly and the rest closes up: 0x7FF loses only its x and becomes
// 07FF. Byte 0x16 is code 22, which passes when typed as the paste key, yet inside a pasted text
// it is removed like the other control bytes.
INSTANTIATE_TEST_SUITE_P(
    Filters, PastedText,
    ::testing::Values(
        TPasteCase{"address_with_commas", F::IPv4, "192,168,1,5", "192.168.1.5", false},
        TPasteCase{"address_with_blanks", F::IPv4, " 10.0.0.1\n", "10.0.0.1", false},
        TPasteCase{"plain_address", F::IPv4, "10.0.0.1", "10.0.0.1", true},
        TPasteCase{"hex_prefixed", F::Hex, "0x7FF", "07FF", false},
        TPasteCase{"hex_plain", F::Hex, "1aF", "1aF", true},
        TPasteCase{"baud_grouped", F::Digits, "115.200", "115200", false},
        TPasteCase{"host_with_domain", F::HostName, "plv-7.example", "plv-7example", false},
        TPasteCase{"host_with_line_break", F::HostName, "plv\r\n", "plv", false},
        TPasteCase{"nick_with_separators", F::NickName, "Hall 3: line, left.", "Hall 3 line left",
                   false},
        TPasteCase{"nick_with_control_bytes", F::NickName, std::string("a\x01\x16\tb", 5), "ab",
                   false},
        TPasteCase{"nick_plain", F::NickName, "Hall 3 / A", "Hall 3 / A", true},
        TPasteCase{"empty", F::HostName, "", "", true}),
    TCaseName());

} // namespace
