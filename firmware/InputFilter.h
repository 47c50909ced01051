#pragma once
// The key filters of the configuration panel's edits: which characters a user
// may type or paste into each kind of edit. The window wires them to its
// widgets; the configuration checks use them to refuse names that hold a
// character the filter would not have let in.

#include <optional>
#include <string>

enum class EInputFilter {
    IPv4,     // digits and "."; "," is turned into "."
    Hex,      // 0-9, A-F, a-f
    Digits,   // 0-9
    NickName, // everything printable except ",", "." and ":"
    HostName, // "-", 0-9, A-Z, a-z
};

// Control characters a line edit uses for copy (3), backspace (8) and paste
// (22); every filter lets them through.
constexpr char PramixKeyCopy = 3;
constexpr char PramixKeyBackspace = 8;
constexpr char PramixKeyPaste = 22;

// A typed character: the character to insert (for IPv4 "," becomes "."), the
// control characters 3, 8 and 22 unchanged, nothing for a refused character.
// Codes 0-2, Escape and every other control character are refused.
std::optional<char> FilterTypedCharacter(EInputFilter filter, char typed);

// True when every character of `text` is one the filter lets in as typed text
// (no control characters).
bool IsFilteredText(EInputFilter filter, const std::string& text);

// What a paste of `text` may insert: the accepted characters in order, each
// converted as when typed; refused and control characters are left out.
std::string FilterPastedText(EInputFilter filter, const std::string& text);
