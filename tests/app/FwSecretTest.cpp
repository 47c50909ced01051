/*
 * Checks how a password is taken from text and from a file, with one table of inputs for each way.
 * PasswordFromText answers bad text with an empty optional, while ReadPasswordFile throws
 * TFwUserError, so an empty expected value stands for a refusal in both tables. The file cases
 * write their content to a temporary folder first and also check what the error message reveals.
 */
#include "app/FwSecret.h"
#include "app/FwCommands.h"
#include "common/TempDir.h"
#include "device/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

struct TPasswordTextCase {
    std::string name;
    std::string text;
    std::optional<std::uint32_t> password;
};

class PasswordText : public testing::TestWithParam<TPasswordTextCase> {};

TEST_P(PasswordText, IsOneToEightHexDigits) {
    EXPECT_EQ(PasswordFromText(GetParam().text), GetParam().password);
}

// Both prefixed texts are short enough, with six and five characters, so it is the prefix
// character that gets them refused, not the length.
INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordText,
    testing::Values(TPasswordTextCase{"eight_digits", "C0DE1234", 0xC0DE1234},
                    TPasswordTextCase{"lower_case", "c0de1234", 0xC0DE1234},
                    TPasswordTextCase{"one_digit", "7", 7},
                    TPasswordTextCase{"empty", "", std::nullopt},
                    TPasswordTextCase{"nine_digits", "123456789", std::nullopt},
                    TPasswordTextCase{"prefixed", "0x1234", std::nullopt},
                    TPasswordTextCase{"pascal_prefixed", "$1234", std::nullopt},
                    TPasswordTextCase{"inner_blank", "12 34", std::nullopt}),
    TCaseName());

struct TPasswordFileCase {
    std::string name;
    std::string content;
    std::optional<std::uint32_t> password;
};

class PasswordFile : public testing::TestWithParam<TPasswordFileCase> {};

// A refused file is named, its content never shown.
TEST_P(PasswordFile, GivesThePasswordOrNamesTheFileOnly) {
    const TTempDir folder;
    const std::string path = folder.Write("pw", GetParam().content);
    if (GetParam().password) {
        EXPECT_EQ(ReadPasswordFile(path), *GetParam().password);
        return;
    }
    try {
        ReadPasswordFile(path);
        // Reached only when nothing was thrown; without it a wrongly accepted file would pass
        // unnoticed.
        ADD_FAILURE() << "accepted";
    } catch (const TFwUserError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("password file " + path));
        // Every message contains the empty string, so the check below would fail for the empty
        // file.
        if (!GetParam().content.empty()) {
            EXPECT_THAT(e.what(),
                        testing::Not(testing::HasSubstr(GetParam().content.substr(0, 4))));
        }
    }
}

// Blanks and a line end around the digits are dropped, but a second line is refused. The 4096
// characters are all hex digits, so only their number is wrong.
INSTANTIATE_TEST_SUITE_P(
    Contents, PasswordFile,
    testing::Values(TPasswordFileCase{"line", "00beef01\n", 0x00BEEF01},
                    TPasswordFileCase{"crlf_and_blanks", "  beef \r\n", 0xBEEF},
                    TPasswordFileCase{"empty", "", std::nullopt},
                    TPasswordFileCase{"two_passwords", "beef\nfeed\n", std::nullopt},
                    TPasswordFileCase{"too_long", "phrase-held-in-a-file", std::nullopt},
                    TPasswordFileCase{"huge", std::string(4096, 'a'), std::nullopt}),
    TCaseName());

TEST(PasswordFileKinds, AFolderOrAMissingFileIsRefused) {
    const TTempDir folder;
    EXPECT_THROW(ReadPasswordFile(folder.Path()), TFwUserError);
    EXPECT_THROW(ReadPasswordFile(folder.File("missing")), TFwUserError);
}

} // namespace
