/*
 * Decides which characters each kind of edit accepts, with FilterPrintable as the one rule for
 * typed, pasted and checked text. Typing also lets three control keys through, pasting drops what
 * is refused, and checking fails if anything would be dropped or converted.
 */
#include "firmware/InputFilter.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsControl(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 32 without
    // this cast.
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
}

// A printable character as the filter lets it in, converted; nothing when
// refused.
std::optional<char> FilterPrintable(EInputFilter filter, char c) {
    if (IsControl(c))
        return std::nullopt;
    switch (filter) {
    case EInputFilter::IPv4:
        if (c == ',')
            return '.';
        return IsDigit(c) || c == '.' ? std::optional<char>(c) : std::nullopt;
    case EInputFilter::Hex:
        return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')
                   ? std::optional<char>(c)
                   : std::nullopt;
    case EInputFilter::Digits:
        return IsDigit(c) ? std::optional<char>(c) : std::nullopt;
    case EInputFilter::NickName:
        return c == ',' || c == '.' || c == ':' ? std::nullopt : std::optional<char>(c);
    case EInputFilter::HostName:
        return IsDigit(c) || IsLetter(c) || c == '-' ? std::optional<char>(c) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<char> FilterTypedCharacter(EInputFilter filter, char typed) {
    // This test has to come first, because FilterPrintable refuses all control characters.
    if (typed == PramixKeyCopy || typed == PramixKeyBackspace || typed == PramixKeyPaste)
        return typed;
    return FilterPrintable(filter, typed);
}

bool IsFilteredText(EInputFilter filter, const std::string& text) {
    for (const char c : text) {
        const std::optional<char> accepted = FilterPrintable(filter, c);
        // A converted character fails as well: "10,0" is refused for IPv4 although the comma could
        // be typed. An empty text passes.
        if (!accepted || *accepted != c)
            return false;
    }
    return true;
}

std::string FilterPastedText(EInputFilter filter, const std::string& text) {
    std::string result;
    for (const char c : text) {
        // For IPv4, pasting "10,0 x" inserts "10.0".
        if (const std::optional<char> accepted = FilterPrintable(filter, c))
            result += *accepted;
    }
    return result;
}
