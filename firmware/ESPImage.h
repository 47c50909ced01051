#pragma once
// An ESP firmware image as the update reads it: the whole file, read once for
// the checks and the transfer; whether it is encrypted (a name rule); for a
// plain image what the application image format says of it (an encrypted
// image cannot be looked into); and the faults that refuse it before the
// device is touched: a file that cannot be read, is not a regular file or is
// larger than any ESP flash, an empty file and an S-record text file (the
// ColdFire format). A plain image that fails the format's checks is not
// refused here: the update decides (it refuses it unless forced).

#include "firmware/ESPAppImage.h"

#include <cstdint>
#include <functional>
#include <string>

// The flash of the largest ESP module; a bigger file is no firmware image.
constexpr std::uint64_t LargestESPImage = 16 * 1024 * 1024;

struct TPramixESPImage {
    std::int32_t Result = 0; // 0, or the result code of the refusal
    std::string Error;       // the refusal's message
    std::string Bytes;       // the whole file
    bool Encrypted = false;
    // Filled for a plain image that was read.
    TESPAppImageInfo Inspection;
};

// "_Blow" in the file's base name at a position after its first character;
// folder names do not count.
bool IsEncryptedESPImageName(const std::string& fileName);

// True when `bytes` start with a line that reads as an S-record.
bool LooksLikeSRecordText(const std::string& bytes);

// What the update says of the image's contents: for a plain image the
// inspection's fault or its chip, project, version and build time; for an
// encrypted image that its contents cannot be inspected. Bytes of the file
// that are not printable appear as \xNN.
std::string ESPImageContentsText(const TPramixESPImage& image);

// Reads and checks the file; `canceled` is asked between the pieces read.
TPramixESPImage LoadESPImage(const std::string& fileName,
                             const std::function<bool()>& canceled = nullptr);
