/*
 * Obtains a 32-bit password from a file or from the terminal. Both ways read raw text, trim it and
 * pass it to PasswordFromText, which alone decides what is valid; a refusal there becomes a
 * TFwUserError whose message leaves out the rejected text.
 */
#include "app/FwSecret.h"

#include "app/FwCommands.h"

#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sys/stat.h>

namespace {

// A password file is a line, not a document.
constexpr std::size_t MaxPasswordFileBytes = 256;

std::string Trimmed(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// Echo off on the terminal for as long as it lives.
class TNoEcho {
public:
    TNoEcho() {
        if (tcgetattr(STDIN_FILENO, &FSaved) != 0)
            return;
        termios silent = FSaved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before echo went off. FActive stays false when the
        // change fails, so the destructor restores only what was really changed.
        FActive = tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
    }
    ~TNoEcho() {
        if (FActive)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
    }
    TNoEcho(const TNoEcho&) = delete;
    TNoEcho& operator=(const TNoEcho&) = delete;

private:
    termios FSaved{};
    bool FActive = false;
};

} // namespace

std::optional<std::uint32_t> PasswordFromText(const std::string& text) {
    // Eight hexadecimal digits fill exactly 32 bits, so the length limit also keeps the value
    // below from overflowing.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
        // For "1F" the value is 1, then 1 * 16 + 15 = 31.
        value = value * 16 + digit;
    }
    return value;
}

std::uint32_t ReadPasswordFile(const std::string& path) {
    struct stat status {};
    // Checked before opening, since opening a FIFO would wait for a writer.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw TFwUserError("password file " + path + ": not a readable regular file");
    std::ifstream in(path, std::ios::binary);
    // One byte more than allowed, so that a file over the limit shows as 257 bytes and is refused
    // rather than cut.
    std::string content(MaxPasswordFileBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is normal here; only badbit
    // means a read error.
    if (in.bad())
        throw TFwUserError("password file " + path + ": cannot be read");
    content.resize(static_cast<std::size_t>(in.gcount()));
    const std::optional<std::uint32_t> password =
        content.size() > MaxPasswordFileBytes ? std::nullopt : PasswordFromText(Trimmed(content));
    if (!password)
        throw TFwUserError("password file " + path + ": expected 1 to 8 hexadecimal digits");
    return *password;
}

std::optional<std::uint32_t> PromptPassword(const std::string& prompt) {
    if (isatty(STDIN_FILENO) != 1)
        return std::nullopt;
    // The sessions of several devices may ask at the same time: one question
    // at a time on the terminal.
    static std::mutex terminal;
    const std::lock_guard guard(terminal);
    std::cerr << prompt << std::flush;
    std::string line;
    {
        // The inner block ends right after the read, so echo is restored before the line is
        // checked and an error thrown.
        const TNoEcho noEcho;
        std::getline(std::cin, line);
    }
    std::cerr << "\n";
    const std::optional<std::uint32_t> password = PasswordFromText(Trimmed(line));
    if (!password)
        throw TFwUserError("the password is 1 to 8 hexadecimal digits");
    return password;
}
