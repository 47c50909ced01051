#include "base/TextHelpers.h"

#include <algorithm>

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string ReplaceLineBreaks(const std::string& text, char replacement) {
    std::string result = text;
    for (char& c : result) {
        if (c == '\r' || c == '\n')
            c = replacement;
    }
    return result;
}

void SplitText(const std::string& text, const std::string& delimiter,
               std::vector<std::string>& parts) {
    if (text.empty())
        return;
    if (delimiter.empty()) {
        parts.push_back(text);
        return;
    }
    std::size_t start = 0;
    // A trailing delimiter moves start to the end of the text and ends the loop: "a;;b;" gives
    // "a", "" and "b".
    while (start < text.size()) {
        const std::size_t found = text.find(delimiter, start);
        if (found == std::string::npos) {
            parts.push_back(text.substr(start));
            return;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
}

std::string TrimText(const std::string& text) {
    // Without the unsigned cast, bytes from 80 up would be negative where char is signed and would
    // be trimmed as blanks.
    const auto isBlankOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

std::string LowerCaseAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

std::string PrintableText(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code <= 0x7E && c != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += Digits[code >> 4];
            text += Digits[code & 0x0F];
        }
    }
    return text;
}
