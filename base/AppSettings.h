#pragma once
// Persistent key-value store kept as a text file of "name=value" lines.
// The name is the text before the first "="; names match case-insensitively
// and the first matching line wins. Lines without "=" are kept but never match.
// A value may hold line breaks: the file keeps it on one line with backslash
// escapes ("\n", "\r"), which the load reverses. A key that holds "=" or a
// line break is refused with std::invalid_argument by every read and write.

#include <cstdint>
#include <string>
#include <vector>

class TAppSettings {
public:
    // Creates an empty file when none exists, replaces all lines by the file's
    // lines (LF or CR LF line ends; a leading UTF-8 byte-order mark is
    // skipped) and remembers the name as the file name. Only a regular file
    // (or a link to one) is read.
    // Throws std::system_error on a file error and then leaves the store as it
    // was, file name included, so that a later Save cannot overwrite a file
    // that could not be read.
    void LoadFromFile(const std::string& fileName);

    // A missing key is added with the default, which is returned.
    // ReadBool is true only for the value "True" (exact spelling).
    // The integer reads throw EConvertError for a value that is no integer.
    bool ReadBool(const std::string& key, bool def);
    std::int32_t ReadInteger(const std::string& key, std::int32_t def);
    std::int64_t ReadInt64(const std::string& key, std::int64_t def);
    std::string ReadString(const std::string& key, const std::string& def);

    void WriteBool(const std::string& key, bool value);
    void WriteInteger(const std::string& key, std::int32_t value);
    void WriteInt64(const std::string& key, std::int64_t value);
    // Does nothing when the value is already stored (an empty value for a
    // missing key included); else replaces the key's line in place or appends.
    void WriteString(const std::string& key, const std::string& value);

    // Writes "INI_Version" and then every line, each ended by "\n", to the file
    // name (nothing while it is empty); a symbolic link is written through to
    // its target. The file is replaced atomically: a failed save leaves the
    // old file as it was. Where the file's folder takes no new file, the file
    // is rewritten in place instead. Throws std::system_error on a file error.
    void Save();
    void SaveAs(const std::string& fileName);

    // Removes every line whose name begins with `prefix` (case-sensitive).
    void DeleteKeysStartingWith(const std::string& prefix);
    // Removes every line whose name is one of `keys` (case-insensitive, as the
    // lookups match), in one pass over the lines.
    void DeleteKeys(const std::vector<std::string>& keys);

    const std::string& FileName() const { return FFileName; }
    const std::vector<std::string>& Lines() const { return FLines; }

private:
    static constexpr std::int32_t IniVersion = 0;

    // Index of the first line named `key`, or the number of lines.
    std::size_t IndexOfName(const std::string& key) const;
    // The value of `key`, adding the line key=def when the key is missing.
    std::string ReadValue(const std::string& key, const std::string& def);

    std::vector<std::string> FLines;
    std::string FFileName;
};
