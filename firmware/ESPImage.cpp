// Reading and checking an ESP firmware image.

#include "firmware/ESPImage.h"

#include "firmware/FirmwareResult.h"
#include "firmware/SRecord.h"

#include "base/NumberFormat.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// Longer than any S-record line (a count byte of 255 gives 514 characters).
constexpr std::size_t LongestSRecordLine = 516;
// The flash of the largest ESP module; a bigger file is no firmware image.
constexpr std::uintmax_t LargestImage = 16 * 1024 * 1024;
} // namespace

// The search starts at position 1 and heeds upper and lower case: "App_Blow.bin" counts as
// encrypted, "_Blow.bin" and "App_blow.bin" do not.
bool IsEncryptedESPImageName(const std::string& fileName) {
    const std::string base = std::filesystem::path(fileName).filename().string();
    const std::size_t pos = base.find("_Blow", 1);
    return pos != std::string::npos;
}

// Judges by the first line alone. The cheap tests on the first letter and the length come before
// the parser, so a binary that happens to start with S is not handed over whole.
bool LooksLikeSRecordText(const std::string& bytes) {
    if (bytes.empty() || bytes[0] != 'S')
        return false;
    const std::size_t end = bytes.find_first_of("\r\n");
    // Without a line end the whole content is the line, so its full size is held against the
    // limit.
    if (end == std::string::npos ? bytes.size() > LongestSRecordLine : end > LongestSRecordLine)
        return false;
    return Parse(bytes.substr(0, end)).error.empty();
}

// The first check that fails decides the refusal. Result stays 0 only when all have passed, and
// Bytes then holds the complete file.
TPramixESPImage LoadESPImage(const std::string& fileName) {
    TPramixESPImage image;
    image.Encrypted = IsEncryptedESPImageName(fileName);
    auto refuse = [&](std::int32_t result, const std::string& text) {
        image.Result = result;
        image.Error = text;
        // A refused image carries no bytes, even if the file had been read already.
        image.Bytes.clear();
        return image;
    };
    std::error_code code;
    const auto status = std::filesystem::status(fileName, code);
    if (code)
        return refuse(PramixFW::FileNotFound,
                      "Error on opening file: " + fileName + " " + code.message());
    if (!std::filesystem::is_regular_file(status))
        return refuse(PramixFW::FileNotFound,
                      "Error on opening file: " + fileName + " is not a regular file");
    // A failure to get the size does not refuse the file, because the length is tested again after
    // reading.
    const std::uintmax_t size = std::filesystem::file_size(fileName, code);
    if (!code && size > LargestImage)
        return refuse(PramixFW::NotAFirmwareFile,
                      "Not a firmware image: " + fileName + " is larger than " +
                          FormatByteSize(static_cast<std::int64_t>(LargestImage)));
    // Cleared so that the message below does not show the reason of some earlier failure.
    errno = 0;
    std::ifstream file(fileName, std::ios::binary);
    if (file)
        image.Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.is_open() || file.bad() || image.Bytes.size() > LargestImage)
        return refuse(PramixFW::FileNotFound,
                      "Error on opening file: " + fileName + " " +
                          (errno != 0 ? std::strerror(errno) : "cannot be read"));
    if (image.Bytes.empty())
        return refuse(PramixFW::NotAFirmwareFile,
                      "Not a firmware image: " + fileName + " is empty");
    if (LooksLikeSRecordText(image.Bytes))
        return refuse(PramixFW::NotAFirmwareFile,
                      "Not a firmware image for an ESP device: " + fileName +
                          " is an S-record file (ColdFire devices only)");
    return image;
}
