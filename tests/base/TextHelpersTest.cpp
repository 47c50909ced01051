/*
 * Checks small text functions against literal inputs: showing unprintable bytes, replacing line
 * breaks, splitting, trimming, and handling case in ASCII only. The tests share no state. Those
 * with a table put the current case into the failure message and go on to the next case after a
 * mismatch.
 */
#include "base/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableText, ShowsBytesThatAreNotPrintableAsHex) {
    // The two zero bytes need an explicit length, since a string built from the literal alone
    // would end at the first one. A backslash is escaped as well, so that the typed text a\x41
    // cannot be confused with an escaped byte.
    const struct {
        std::string Bytes;
        const char* Text;
    } cases[] = {
        {"S1 plain ~text", "S1 plain ~text"},
        {std::string("\0\0", 2), "\\x00\\x00"},
        {"a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
        {"\x1B[2J", "\\x1B[2J"},
        {"\x7F\x80\xFF", "\\x7F\\x80\\xFF"},
        {"M\xC3\xBCller", "M\\xC3\\xBCller"},
        {"a\\x41", "a\\x5Cx41"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(PrintableText(c.Bytes), c.Text);
    }
}

// CR LF counts as two characters and gives two replacements, so the length of the text stays the
// same.
TEST(ReplaceLineBreaks, ReplacesEveryCrAndLf) {
    EXPECT_EQ(ReplaceLineBreaks("a\r\nb\nc\rd", ' '), "a  b c d");
    EXPECT_EQ(ReplaceLineBreaks("", '|'), "");
    EXPECT_EQ(ReplaceLineBreaks("\n\n", '|'), "||");
}

struct TSplitCase {
    const char* Text;
    const char* Delimiter;
    std::vector<std::string> Parts;
};

// A delimiter at the end closes the last part without opening an empty one: "a;b;" gives two
// parts, and ";" gives one empty part. Empty text gives no part, and an empty delimiter leaves the
// text whole.
TEST(SplitText, SplitsAtEachDelimiter) {
    const TSplitCase cases[] = {
        {"a;b;c", ";", {"a", "b", "c"}},
        {"a;b;", ";", {"a", "b"}},
        {"a;;b", ";", {"a", "", "b"}},
        {";a", ";", {"", "a"}},
        {";", ";", {""}},
        {"", ";", {}},
        {"abc", ";", {"abc"}},
        {"a, b, c", ", ", {"a", "b", "c"}},
        {"a,,b", ",,", {"a", "b"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Text + "\" by \"" + c.Delimiter + "\"");
        std::vector<std::string> parts;
        SplitText(c.Text, c.Delimiter, parts);
        EXPECT_EQ(parts, c.Parts);
    }
}

// Parts already in the list stay in front, so a caller that reuses a list must clear it first.
TEST(SplitText, AppendsToTheList) {
    std::vector<std::string> parts{"x"};
    SplitText("a/b", "/", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"x", "a", "b"}));
}

TEST(TrimText, RemovesBlanksAndControlCharacters) {
    EXPECT_EQ(TrimText(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(TrimText("   "), "");
    EXPECT_EQ(TrimText("x"), "x");
}

TEST(SameTextNoCase, IgnoresTheCaseOfAsciiLettersOnly) {
    EXPECT_TRUE(SameTextNoCase("Debug_Log", "debug_LOG"));
    EXPECT_TRUE(SameTextNoCase("", ""));
    EXPECT_FALSE(SameTextNoCase("Host", "Host_"));
    EXPECT_FALSE(SameTextNoCase("\xC4", "\xE4")) << "no case outside ASCII";
    // These two differ only in bit 0x20, just as "A" and "a" do, so a comparison that merely
    // ignores that bit would fail here.
    EXPECT_FALSE(SameTextNoCase("[", "{"));
}

// The byte 0xC4 and the brackets must come back unchanged.
TEST(LowerCaseAscii, LowersOnlyAsciiLetters) {
    EXPECT_EQ(LowerCaseAscii("PLV-11.Example@Z"), "plv-11.example@z");
    EXPECT_EQ(LowerCaseAscii("\xC4[]"), "\xC4[]");
}

} // namespace
