#include "firmware/ESPAppImage.h"

#include "base/HexText.h"
#include "base/Sha256.h"
#include "base/TextHelpers.h"

#include <cctype>

namespace {

using namespace PramixESPAppImage;

std::uint32_t Little32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::uint16_t Little16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// A fixed-size text field: up to its first NUL.
std::string Field(std::string_view bytes, std::size_t at, std::size_t size) {
    const std::string_view field = bytes.substr(at, size);
    return std::string(field.substr(0, field.find('\0')));
}

TESPAppDescription ReadDescription(std::string_view segment) {
    TESPAppDescription description;
    if (segment.size() < DescriptionSize || Little32(segment, 0) != DescriptionMagic)
        return description;
    description.Present = true;
    description.SecureVersion = Little32(segment, 4);
    description.Version = Field(segment, 16, 32);
    description.ProjectName = Field(segment, 48, 32);
    description.Time = Field(segment, 80, 16);
    description.Date = Field(segment, 96, 16);
    description.IdfVersion = Field(segment, 112, 32);
    return description;
}

std::string Hex(std::uint64_t value, int digits) {
    return "0x" + IntToHex(value, digits);
}

} // namespace

std::string ESPChipName(std::uint16_t chipId) {
    switch (chipId) {
    case 0x0000:
        return "ESP32";
    case 0x0002:
        return "ESP32-S2";
    case 0x0005:
        return "ESP32-C3";
    case 0x0009:
        return "ESP32-S3";
    case 0x000C:
        return "ESP32-C2";
    case 0x000D:
        return "ESP32-C6";
    case 0x0010:
        return "ESP32-H2";
    default:
        return "";
    }
}

TESPAppImageInfo InspectESPAppImage(std::string_view bytes) {
    TESPAppImageInfo info;
    const auto fail = [&](const std::string& reason) {
        info.Error = reason;
        return info;
    };
    if (bytes.size() < HeaderSize)
        return fail("shorter than the image header (" + std::to_string(HeaderSize) + " bytes)");
    if (static_cast<std::uint8_t>(bytes[0]) != Magic)
        return fail("no application image: the first byte is " +
                    Hex(static_cast<std::uint8_t>(bytes[0]), 2) + ", not " + Hex(Magic, 2));
    info.SegmentCount = static_cast<std::uint8_t>(bytes[1]);
    info.FlashMode = static_cast<std::uint8_t>(bytes[2]);
    info.FlashSpeedAndSize = static_cast<std::uint8_t>(bytes[3]);
    info.EntryAddress = Little32(bytes, 4);
    info.ChipId = Little16(bytes, 12);
    info.ChipName = ESPChipName(info.ChipId);
    info.MinChipRevision = static_cast<std::uint8_t>(bytes[14]);
    const auto hashAppended = static_cast<std::uint8_t>(bytes[23]);
    info.HashAppended = hashAppended == 1;
    if (info.SegmentCount == 0 || info.SegmentCount > MaxSegments)
        return fail("segment count " + std::to_string(info.SegmentCount) + " is not 1 ... " +
                    std::to_string(MaxSegments));
    if (info.ChipName.empty())
        return fail("unknown chip id " + Hex(info.ChipId, 4) + " in the extended header");
    if (hashAppended > 1)
        return fail("hash_appended is " + std::to_string(hashAppended) + ", not 0 or 1");
    std::uint64_t offset = HeaderSize;
    std::uint8_t checksum = ChecksumSeed;
    for (std::size_t i = 0; i < info.SegmentCount; ++i) {
        const std::string number = "segment " + std::to_string(i + 1);
        if (offset + SegmentHeaderSize > bytes.size())
            return fail("the header of " + number + " at " + Hex(offset, 6) +
                        " lies beyond the end of the file");
        TESPSegment segment;
        segment.LoadAddress = Little32(bytes, static_cast<std::size_t>(offset));
        segment.Length = Little32(bytes, static_cast<std::size_t>(offset + 4));
        segment.FileOffset = static_cast<std::uint32_t>(offset + SegmentHeaderSize);
        if (segment.FileOffset + std::uint64_t{segment.Length} > bytes.size())
            return fail(number + " (" + std::to_string(segment.Length) + " bytes at " +
                        Hex(segment.FileOffset, 6) + ") runs past the end of the file");
        for (const char byte : bytes.substr(segment.FileOffset, segment.Length))
            checksum ^= static_cast<std::uint8_t>(byte);
        if (i == 0)
            info.Description = ReadDescription(bytes.substr(segment.FileOffset, segment.Length));
        info.Segments.push_back(segment);
        offset = segment.FileOffset + std::uint64_t{segment.Length};
    }
    // The checksum byte is the last byte of a 16-byte unit.
    const std::uint64_t checksumAt = offset | 15;
    if (checksumAt >= bytes.size())
        return fail("the checksum byte at " + Hex(checksumAt, 6) +
                    " lies beyond the end of the file");
    info.Checksum = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(checksumAt)]);
    if (info.Checksum != checksum)
        return fail("checksum " + Hex(info.Checksum, 2) + " at " + Hex(checksumAt, 6) +
                    " does not match the segments' " + Hex(checksum, 2));
    info.ImageLength = checksumAt + 1;
    if (info.HashAppended) {
        if (info.ImageLength + HashSize > bytes.size())
            return fail("the appended SHA-256 is missing: the file ends at " +
                        Hex(bytes.size(), 6));
        const std::string expected =
            Sha256Hex(bytes.substr(0, static_cast<std::size_t>(info.ImageLength)));
        const std::string stored = StrToHex(
            std::string(bytes.substr(static_cast<std::size_t>(info.ImageLength), HashSize)));
        if (LowerCaseAscii(stored) != expected)
            return fail("the appended SHA-256 does not match the image");
        info.ImageLength += HashSize;
    }
    info.Trailing = bytes.size() - info.ImageLength;
    return info;
}

bool ESPImageCarriesVersion(const TESPAppImageInfo& info, std::int32_t firmwareVersion) {
    return info.Ok() && info.Description.Present && firmwareVersion > 1 &&
           ESPVersionNumber(info.Description.Version) == firmwareVersion;
}

std::int32_t ESPVersionNumber(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            continue;
        std::size_t end = i;
        std::int64_t major = 0;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) &&
               major < 100000)
            major = major * 10 + (text[end++] - '0');
        if (end + 1 >= text.size() || text[end] != '.' ||
            !std::isdigit(static_cast<unsigned char>(text[end + 1])))
            return -1;
        std::int64_t minor = 0;
        for (++end; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) &&
                    minor < 100;
             ++end)
            minor = minor * 10 + (text[end] - '0');
        if (minor > 99)
            return -1;
        return static_cast<std::int32_t>(major * 100 + minor);
    }
    return -1;
}
