#pragma once
// Device passwords for pramix-fw: never an argument, never shown or logged.
// They come from a file or, on a terminal, from a prompt without echo. A
// password is 1 to 8 hexadecimal digits, as the window's login dialog takes
// it.

#include <cstdint>
#include <optional>
#include <string>

// The password held in `path` (one line; surrounding blanks and line breaks
// ignored). Throws TFwUserError naming the file, never its content, when the
// file cannot be read, is not a regular file, or holds no password.
std::uint32_t ReadPasswordFile(const std::string& path);

// The password typed after `prompt` on the terminal, read without echo;
// nothing when standard input is not a terminal. Throws TFwUserError when
// the typed text is no password.
std::optional<std::uint32_t> PromptPassword(const std::string& prompt);

// The password of `text`: 1 to 8 hexadecimal digits; nothing otherwise.
std::optional<std::uint32_t> PasswordFromText(const std::string& text);
