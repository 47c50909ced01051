#pragma once
// An ESP firmware image as the update reads it: the whole file, whether it is
// encrypted (a name rule, the contents are never looked into), and the faults
// that refuse it before the device is touched: a file that cannot be read, an
// empty file and an S-record text file (the ColdFire format).

#include <cstdint>
#include <string>

struct TPramixESPImage {
    std::int32_t Result = 0; // 0, or the result code of the refusal
    std::string Error;       // the refusal's message
    std::string Bytes;       // the whole file
    bool Encrypted = false;
};

// "_Blow" in the file's base name at a position after its first character;
// folder names do not count.
bool IsEncryptedESPImageName(const std::string& fileName);

// True when `bytes` start with a line that reads as an S-record.
bool LooksLikeSRecordText(const std::string& bytes);

// Reads and checks the file.
TPramixESPImage LoadESPImage(const std::string& fileName);
