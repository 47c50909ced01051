// Reading and checking an ESP firmware image.

#include "firmware/ESPImage.h"

#include "firmware/FirmwareFileRead.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SRecord.h"

#include "base/TextHelpers.h"

#include <filesystem>

namespace {
// Longer than any S-record line (a count byte of 255 gives 514 characters).
constexpr std::size_t LongestSRecordLine = 516;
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

TPramixESPImage LoadESPImage(const std::string& fileName, const std::function<bool()>& canceled) {
    TPramixESPImage image;
    image.Encrypted = IsEncryptedESPImageName(fileName);
    auto refuse = [&](std::int32_t result, const std::string& text) {
        image.Result = result;
        image.Error = text;
        image.Bytes.clear();
        return image;
    };
    TFirmwareFileRead read =
        ReadFirmwareFile(fileName, LargestESPImage, "ESP firmware image", canceled);
    if (read.Result != PramixFW::NoError)
        return refuse(read.Result, read.Error);
    image.Bytes = std::move(read.Bytes);
    if (image.Bytes.empty())
        return refuse(PramixFW::NotAFirmwareFile,
                      "Not a firmware image: " + fileName + " is empty");
    if (LooksLikeSRecordText(image.Bytes))
        return refuse(PramixFW::NotAFirmwareFile,
                      "Not a firmware image for an ESP device: " + fileName +
                          " is an S-record file (ColdFire devices only)");
    if (!image.Encrypted)
        image.Inspection = InspectESPAppImage(image.Bytes);
    return image;
}

std::string ESPImageContentsText(const TPramixESPImage& image) {
    if (image.Encrypted)
        return "The image is encrypted: its contents cannot be inspected, only its size is "
               "checked";
    const TESPAppImageInfo& info = image.Inspection;
    if (!info.Ok())
        return PrintableText(info.Error);
    std::string text = "ESP application image for the " + info.ChipName + ", " +
                       std::to_string(info.Segments.size()) + " segments" +
                       (info.HashAppended ? ", SHA-256 appended" : "");
    const TESPAppDescription& description = info.Description;
    if (!description.Present)
        return text + ", no application description";
    return text + ": project \"" + PrintableText(description.ProjectName) + "\", version \"" +
           PrintableText(description.Version) + "\", built " + PrintableText(description.Date) +
           " " + PrintableText(description.Time);
}
