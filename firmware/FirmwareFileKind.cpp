#include "firmware/FirmwareFileKind.h"

#include "firmware/ESPImage.h"

#include <fstream>

namespace {
constexpr unsigned char ESPImageMagic = 0xE9;
constexpr unsigned char MostESPSegments = 16;
// The common header of an ESP application image.
constexpr std::size_t ESPHeaderBytes = 24;
// Enough for the longest S-record line.
constexpr std::size_t HeadBytes = 1024;
} // namespace

EFirmwareFileKind FirmwareFileKindOf(const std::string& head) {
    if (LooksLikeSRecordText(head))
        return EFirmwareFileKind::SRecord;
    if (head.size() >= ESPHeaderBytes && static_cast<unsigned char>(head[0]) == ESPImageMagic) {
        const auto segments = static_cast<unsigned char>(head[1]);
        if (segments >= 1 && segments <= MostESPSegments)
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
