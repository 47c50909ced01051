/*
 * Checks the two directions between a message and its pattern: MatchMessage finds the pattern a
 * finished text came from and cuts out its parts, and FillPattern puts parts into the numbered
 * places of a pattern. Tables of cases cover each direction alone. The last test joins them over
 * the window's own table, filling each pattern and matching the result against the whole table,
 * which ties the order of that table to the matching rule that the first hit wins.
 */
#include "ui/MessagePattern.h"
#include "ui/MessageTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAreArray;

namespace {

// Parts are listed by place number, not by their position in the text. They are compared only when
// a match is expected.
struct TMatchCase {
    // Becomes part of the test's name, so it holds only letters and digits and is unique within
    // its table.
    const char* Name;
    std::string Text;
    std::vector<std::string> Patterns;
    std::optional<std::string> Pattern; // the one expected to match
    std::vector<std::string> Parts;
};

class MatchMessageTest : public testing::TestWithParam<TMatchCase> {};

TEST_P(MatchMessageTest, FindsThePatternAndItsParts) {
    const TMatchCase& c = GetParam();
    const std::optional<TMessageMatch> match = MatchMessage(c.Text, c.Patterns);
    // ASSERT leaves the test on a mismatch, so inside the block below the expected pattern is
    // known to hold a value.
    ASSERT_EQ(match.has_value(), c.Pattern.has_value());
    if (match) {
        EXPECT_EQ(match->Pattern, *c.Pattern);
        EXPECT_THAT(match->Parts, ElementsAreArray(c.Parts));
    }
}

// In LiteralInsideThePart ", port " occurs twice: place 1 stops at the first, giving "a", and
// place 2 runs on to " failed", giving "b, port 7". For "%2 then %1" the text "b then a" gives "a"
// first, as place 1 stands last. A place needs at least one character, and the pattern must cover
// the whole text, so "today" after the last literal spoils the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchMessageTest,
    testing::Values(
        TMatchCase{"PlaceAtTheEnd",
                   "Update failed: Timeout",
                   {"Update failed: %1"},
                   "Update failed: %1",
                   {"Timeout"}},
        TMatchCase{"PlaceInTheMiddle",
                   "Host pramix-7 not found",
                   {"Host %1 not found"},
                   "Host %1 not found",
                   {"pramix-7"}},
        TMatchCase{"TwoPlaces",
                   "No device answers at 10.0.0.1, port 50000. Check.",
                   {"No device answers at %1, port %2. Check."},
                   "No device answers at %1, port %2. Check.",
                   {"10.0.0.1", "50000"}},
        // The literal after a place also occurs inside the part.
        TMatchCase{"LiteralInsideThePart",
                   "The connection to a, port b, port 7 failed",
                   {"The connection to %1, port %2 failed"},
                   "The connection to %1, port %2 failed",
                   {"a", "b, port 7"}},
        TMatchCase{"PlacesOutOfOrder", "b then a", {"%2 then %1"}, "%2 then %1", {"a", "b"}},
        TMatchCase{
            "EmptyPartDoesNotMatch", "Update failed: ", {"Update failed: %1"}, std::nullopt, {}},
        TMatchCase{"TextLongerThanPattern",
                   "Host x not found today",
                   {"Host %1 not found"},
                   std::nullopt,
                   {}},
        TMatchCase{
            "FixedTextIsNoPattern", "Update failed", {"Update failed: %1"}, std::nullopt, {}},
        TMatchCase{"FirstMatchingPatternWins",
                   "Firmware version: 1.15",
                   {"Firmware %1", "Firmware version: %1"},
                   "Firmware %1",
                   {"version: 1.15"}},
        TMatchCase{"PercentWithoutNumberIsLiteral",
                   "100% done: x",
                   {"100% done: %1"},
                   "100% done: %1",
                   {"x"}},
        TMatchCase{"NoPatterns", "anything", {}, std::nullopt, {}}),
    [](const testing::TestParamInfo<TMatchCase>& info) { return std::string(info.param.Name); });

// Parts[0] belongs to %1, Parts[1] to %2 and so on, wherever the places stand in the pattern.
struct TFillCase {
    const char* Name;
    std::string Pattern;
    std::vector<std::string> Parts;
    std::string Text;
};

class FillPatternTest : public testing::TestWithParam<TFillCase> {};

TEST_P(FillPatternTest, PutsThePartsInTheirPlaces) {
    const TFillCase& c = GetParam();
    EXPECT_EQ(FillPattern(c.Pattern, c.Parts), c.Text);
}

// Filling is a single pass over the pattern. Replacing %1 and then %2 in the growing text would
// turn "50%2 und %2" into "50x und x" instead of "50%2 und x". A place without a part stays as
// written, and so does a percent sign with no number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillPatternTest,
    testing::Values(TFillCase{"OnePlace",
                              "Aktualisierung fehlgeschlagen: %1",
                              {"Timeout"},
                              "Aktualisierung fehlgeschlagen: Timeout"},
                    TFillCase{"ReorderedPlaces",
                              "Port %2 von %1",
                              {"10.0.0.1", "50000"},
                              "Port 50000 von 10.0.0.1"},
                    // A part holding a place mark is not filled again.
                    TFillCase{"PartWithPlaceMark", "%1 und %2", {"50%2", "x"}, "50%2 und x"},
                    TFillCase{"PlaceWithoutPart", "%1 %2", {"a"}, "a %2"},
                    TFillCase{"PercentAtTheEnd", "100%", {}, "100%"}),
    [](const testing::TestParamInfo<TFillCase>& info) { return std::string(info.param.Name); });

// Each pattern of the window's table, its places filled, is found as
// itself: no earlier, more general pattern takes its lines ("Connected to
// %1" would take "Connected to X in BOOT LOADER mode").
TEST(MessagePatternTable, NoPatternIsHiddenByAnEarlierOne) {
    const std::vector<std::string>& patterns = MessagePatterns();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(patterns.empty());
    // One part for each place from %1 to %9. None is empty, because an empty part would not match.
    const std::vector<std::string> parts{"part1", "part2", "part3", "part4", "part5",
                                         "part6", "part7", "part8", "part9"};
    for (const std::string& pattern : patterns) {
        // The search covers the whole table, so an earlier pattern that also fits is returned and
        // the comparison below fails. A new general pattern therefore belongs after the more
        // specific ones it would swallow.
        const std::optional<TMessageMatch> match =
            MatchMessage(FillPattern(pattern, parts), patterns);
        ASSERT_TRUE(match.has_value()) << pattern;
        EXPECT_EQ(match->Pattern, pattern);
    }
}

} // namespace
