#pragma once
// Matching a message against English patterns with numbered places ("%1",
// "%2", ...) and filling a translated pattern with the matched parts. Plain
// functions without Qt, so that the table of patterns can be tested alone.

#include <optional>
#include <string>
#include <vector>

struct TMessageMatch {
    std::string Pattern;            // the pattern that matched, as given
    std::vector<std::string> Parts; // Parts[0] is what "%1" stood for, and so on
};

// The first pattern of the list that the whole text matches; a place stands
// for at least one character. Nothing when no pattern matches.
std::optional<TMessageMatch> MatchMessage(const std::string& text,
                                          const std::vector<std::string>& patterns);

// The pattern with every "%n" (1..9) replaced by parts[n-1], in one pass, so
// that a part that itself holds "%2" stays as it is.
std::string FillPattern(const std::string& pattern, const std::vector<std::string>& parts);
