#pragma once
// Small text helpers.

#include <string>
#include <string_view>
#include <vector>

// Every CR and every LF replaced by `replacement`.
std::string ReplaceLineBreaks(const std::string& text, char replacement);

// Appends the parts of `text` between occurrences of `delimiter` to `parts`.
// Two delimiters in a row give an empty part, a trailing delimiter no empty
// last part; an empty text appends nothing, an empty delimiter the whole text.
void SplitText(const std::string& text, const std::string& delimiter,
               std::vector<std::string>& parts);

// `text` without leading and trailing blanks and control characters.
std::string TrimText(const std::string& text);

// True when the texts are equal but for the case of ASCII letters.
bool SameTextNoCase(std::string_view a, std::string_view b);

// `text` with the ASCII letters in lower case.
std::string LowerCaseAscii(std::string_view text);
