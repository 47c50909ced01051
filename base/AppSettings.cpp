#include "base/AppSettings.h"

#include "base/StrToInt.h"
#include "base/TextHelpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace {

constexpr char LineEnd = '\n';
// The UTF-8 byte-order mark that some editors put before the first line.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void ThrowFileError(int error, const std::string& action,
                                 const std::string& fileName) {
    throw std::system_error(error, std::generic_category(),
                            action + " settings file \"" + fileName + "\"");
}

// Closes the descriptor it holds when it goes out of scope.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : FFd(fd) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle() {
        if (FFd >= 0)
            ::close(FFd);
    }

    int Get() const { return FFd; }

    // Closes now and reports the error of close, which may be a delayed write error.
    int Close() {
        const int result = ::close(FFd);
        FFd = -1;
        return result;
    }

private:
    int FFd;
};

// True when the name of `line` (the text before its first "=") is `key`.
bool HasName(const std::string& line, const std::string& key) {
    const std::size_t eq = line.find('=');
    return eq != std::string::npos && SameTextNoCase(std::string_view(line).substr(0, eq), key);
}

std::string ValueOf(const std::string& line) {
    return line.substr(line.find('=') + 1);
}

// A name with "=" or a line break could not be found again after a load.
void CheckKey(const std::string& key) {
    if (key.find_first_of("=\r\n") != std::string::npos)
        throw std::invalid_argument("settings key must not contain \"=\" or a line break: \"" +
                                    key + "\"");
}

// A value is stored on one line: a line feed becomes a backslash and "n", a
// carriage return a backslash and "r". A backslash is doubled only where the
// loader would otherwise take it for the start of an escape (before "n", "r",
// a backslash or a line break), so that other values, Windows paths among
// them, are written as they are.
std::string EscapeValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\\' && i + 1 < value.size() &&
                   std::string_view("\\nr\n\r").find(value[i + 1]) != std::string_view::npos) {
            escaped += "\\\\";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Reverses EscapeValue; a backslash that starts no escape stays as it is.
std::string UnescapeValue(std::string_view value) {
    std::string plain;
    plain.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (value[i] == '\\' && (next == 'n' || next == 'r' || next == '\\')) {
            plain += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            plain += value[i];
        }
    }
    return plain;
}

// A line as it is kept in memory from a line of the file, and back.
std::string LineFromFile(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? line
                                   : line.substr(0, eq + 1) + UnescapeValue(line.substr(eq + 1));
}

std::string LineToFile(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? line
                                   : line.substr(0, eq + 1) + EscapeValue(line.substr(eq + 1));
}

// Opens the file for reading without blocking (a FIFO would wait for a
// writer); a missing file is created empty. A symbolic link is followed, but a
// dangling one does not create its target.
int OpenForReading(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(fileName.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            errno = ENOENT;
    }
    return fd;
}

// The file's lines; a missing file is created empty. Only a regular file is
// read: a FIFO would block and a device may never end.
std::vector<std::string> ReadLines(const std::string& fileName) {
    TFileHandle file(OpenForReading(fileName));
    if (file.Get() < 0)
        ThrowFileError(errno, "Cannot open", fileName);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        ThrowFileError(errno, "Cannot read", fileName);
    if (!S_ISREG(info.st_mode))
        throw std::system_error(EINVAL, std::generic_category(),
                                "Settings file \"" + fileName + "\" is not a regular file");

    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError(errno, "Cannot read", fileName);
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    if (content.starts_with(ByteOrderMark))
        content.erase(0, ByteOrderMark.size());

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find(LineEnd, start);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        if (end > start && content[end - 1] == '\r')
            --end;
        lines.push_back(LineFromFile(content.substr(start, end - start)));
        start = next;
    }
    return lines;
}

void WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        done += static_cast<std::size_t>(count);
    }
}

std::string DirectoryOf(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Creates a new file beside `fileName` for the replacement; its name is
// returned in `tempName`.
int CreateTempFile(const std::string& fileName, std::string& tempName) {
    static std::atomic<unsigned> counter{0};
    constexpr int Attempts = 100;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        tempName = fileName + ".tmp-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1));
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The file that a save replaces: for a symbolic link its target, so that the
// link stays. A dangling link is refused instead of creating its target.
std::string SaveTarget(const std::string& fileName) {
    struct stat info {};
    if (::lstat(fileName.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return fileName;
    char* resolved = ::realpath(fileName.c_str(), nullptr);
    if (resolved == nullptr)
        ThrowFileError(errno, "Cannot write", fileName);
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// Writes `content` over the file itself, for a folder in which no new file
// may be made. The contents are complete before the first write; the file is
// cut to their length only after they are written.
void RewriteInPlace(const std::string& fileName, const std::string& content, int folderError) {
    TFileHandle file(::open(fileName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        // Without a file to rewrite, the folder is what stands in the way.
        if (errno == ENOENT)
            ThrowFileError(folderError, "Cannot create a file in the folder of", fileName);
        ThrowFileError(errno, "Cannot write", fileName);
    }
    try {
        struct stat info {};
        if (::fstat(file.Get(), &info) != 0)
            throw std::system_error(errno, std::generic_category());
        if (!S_ISREG(info.st_mode))
            throw std::system_error(EINVAL, std::generic_category());
        WriteAll(file.Get(), content);
        if (::ftruncate(file.Get(), static_cast<off_t>(content.size())) != 0 ||
            ::fsync(file.Get()) != 0 || file.Close() != 0)
            throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error& error) {
        ThrowFileError(error.code().value(), "Cannot write", fileName);
    }
}

// Writes `content` to a temporary file in the same directory, syncs it and
// renames it over `fileName`, so that the file is either the old or the new
// one, never a truncated mix. The old file's permissions are kept. Where the
// folder takes no new file, the file is rewritten in place.
void ReplaceFile(const std::string& fileName, const std::string& content) {
    std::string tempName;
    TFileHandle file(CreateTempFile(fileName, tempName));
    if (file.Get() < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return RewriteInPlace(fileName, content, errno);
        ThrowFileError(errno, "Cannot write", fileName);
    }
    try {
        struct stat old {};
        if (::stat(fileName.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::fchmod(file.Get(), old.st_mode & 07777) != 0)
            throw std::system_error(errno, std::generic_category());
        WriteAll(file.Get(), content);
        if (::fsync(file.Get()) != 0 || file.Close() != 0 ||
            ::rename(tempName.c_str(), fileName.c_str()) != 0)
            throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error& error) {
        ::unlink(tempName.c_str());
        ThrowFileError(error.code().value(), "Cannot write", fileName);
    }
    // Makes the rename itself durable. The new file is in place already, so a
    // failure here is not reported.
    TFileHandle directory(
        ::open(DirectoryOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0)
        ::fsync(directory.Get());
}

} // namespace

void TAppSettings::LoadFromFile(const std::string& fileName) {
    FLines = ReadLines(fileName);
    FFileName = fileName;
}

std::size_t TAppSettings::IndexOfName(const std::string& key) const {
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (HasName(FLines[i], key))
            return i;
    }
    return FLines.size();
}

std::string TAppSettings::ReadValue(const std::string& key, const std::string& def) {
    CheckKey(key);
    const std::size_t index = IndexOfName(key);
    if (index == FLines.size()) {
        FLines.push_back(key + "=" + def);
        return def;
    }
    return ValueOf(FLines[index]);
}

bool TAppSettings::ReadBool(const std::string& key, bool def) {
    return ReadValue(key, def ? "True" : "False") == "True";
}

std::int32_t TAppSettings::ReadInteger(const std::string& key, std::int32_t def) {
    return StrToInt(ReadValue(key, std::to_string(def)));
}

std::int64_t TAppSettings::ReadInt64(const std::string& key, std::int64_t def) {
    return StrToInt64(ReadValue(key, std::to_string(def)));
}

std::string TAppSettings::ReadString(const std::string& key, const std::string& def) {
    return ReadValue(key, def);
}

void TAppSettings::WriteBool(const std::string& key, bool value) {
    WriteString(key, value ? "True" : "False");
}

void TAppSettings::WriteInteger(const std::string& key, std::int32_t value) {
    WriteString(key, std::to_string(value));
}

void TAppSettings::WriteInt64(const std::string& key, std::int64_t value) {
    WriteString(key, std::to_string(value));
}

void TAppSettings::WriteString(const std::string& key, const std::string& value) {
    CheckKey(key);
    const std::size_t index = IndexOfName(key);
    const bool present = index < FLines.size();
    const std::string current = present ? ValueOf(FLines[index]) : std::string();
    if (current == value)
        return;
    if (present)
        FLines[index] = key + "=" + value;
    else
        FLines.push_back(key + "=" + value);
}

void TAppSettings::Save() {
    WriteInteger("INI_Version", IniVersion);
    if (FFileName.empty())
        return;
    std::string content;
    for (const std::string& line : FLines)
        content += LineToFile(line) + LineEnd;
    ReplaceFile(SaveTarget(FFileName), content);
}

void TAppSettings::SaveAs(const std::string& fileName) {
    FFileName = fileName;
    Save();
}

void TAppSettings::DeleteKeysStartingWith(const std::string& prefix) {
    std::erase_if(FLines, [&](const std::string& line) {
        const std::size_t eq = line.find('=');
        return eq != std::string::npos && std::string_view(line).substr(0, eq).starts_with(prefix);
    });
}

void TAppSettings::DeleteKeys(const std::vector<std::string>& keys) {
    std::unordered_set<std::string> names;
    for (const std::string& key : keys)
        names.insert(LowerCaseAscii(key));
    std::erase_if(FLines, [&](const std::string& line) {
        const std::size_t eq = line.find('=');
        return eq != std::string::npos &&
               names.contains(LowerCaseAscii(std::string_view(line).substr(0, eq)));
    });
}
