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

// Bytes of a file fit to be shown in a message: printable ASCII (blank to
// "~") as it is, every other byte (control characters, NUL, bytes above 126)
// as "\x" and two upper-case hexadecimal digits, and "\" as "\x5C" so
// that the hex form cannot be mistaken for file text.
std::string PrintableText(std::string_view bytes);
