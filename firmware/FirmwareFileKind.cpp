#include "firmware/FirmwareFileKind.h"

#include "firmware/ESPAppImage.h"
#include "firmware/ESPImage.h"

#include <fstream>

namespace {
// Enough for the longest S-record line.
constexpr std::size_t HeadBytes = 1024;
} // namespace

EFirmwareFileKind FirmwareFileKindOf(const std::string& head) {
    if (LooksLikeSRecordText(head))
        return EFirmwareFileKind::SRecord;
    using namespace PramixESPAppImage;
    if (head.size() >= HeaderSize && static_cast<std::uint8_t>(head[0]) == Magic) {
        const auto segments = static_cast<std::uint8_t>(head[1]);
        if (segments >= 1 && segments <= MaxSegments)
            return EFirmwareFileKind::ESPImage;
    }
    return EFirmwareFileKind::Other;
}

EFirmwareFileKind FirmwareFileKindOfFile(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    std::string head(HeadBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    return FirmwareFileKindOf(head);
}

std::string WrongFileKindText(EFirmwareFileKind kind, bool esp) {
    if (esp && kind == EFirmwareFileKind::SRecord)
        return "This is not an ESP image (it looks like an S-record file)";
    if (!esp && kind == EFirmwareFileKind::ESPImage)
        return "This is not an S-record file (it looks like an ESP image)";
    return "";
}
