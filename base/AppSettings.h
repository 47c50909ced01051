#pragma once
// Persistent key-value store kept as a text file of "name=value" lines.
// Names match case-insensitively; the first matching line wins.

#include <cstdint>
#include <string>
#include <vector>

class TAppSettings {
public:
    TAppSettings();

    // Remembers the name; creates an empty file when none exists, then
    // replaces all lines by the file's lines. Throws std::system_error on a
    // file error.
    void LoadFromFile(const std::string& fileName);

    // A missing key is added with the default, which is returned.
    // The integer reads throw EConvertError for a value that is no integer.
    bool ReadBool(const std::string& key, bool def);
    std::int32_t ReadInteger(const std::string& key, std::int32_t def);
    std::int64_t ReadInt64(const std::string& key, std::int64_t def);
    std::string ReadString(const std::string& key, const std::string& def);

    void WriteBool(const std::string& key, bool value);
    void WriteInteger(const std::string& key, std::int32_t value);
    void WriteInt64(const std::string& key, std::int64_t value);
    void WriteString(const std::string& key, const std::string& value);

    // Writes "INI_Version" and then every line to the file name (nothing while
    // it is empty). Throws std::system_error on a file error.
    void Save();
    void SaveAs(const std::string& fileName);

    void DeleteKeysStartingWith(const std::string& prefix);

    const std::string& FileName() const { return FFileName; }
    const std::vector<std::string>& Lines() const { return FLines; }

private:
    std::vector<std::string> FLines;
    bool FAutoSave = false;
    std::string FFileName;
    std::int32_t FVersion = 0;
};
