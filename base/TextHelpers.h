#pragma once
// Small text helpers.

#include <string>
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
