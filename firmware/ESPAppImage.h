#pragma once
// The ESP application image format that the device's boot loader starts: a
// 24-byte header (magic 0xE9, segment count, flash settings, entry address,
// and the extended header with the chip id and whether a SHA-256 follows the
// image), the segments (an 8-byte header of load address and length, then
// the data), zero padding up to the checksum byte in the last byte of a
// 16-byte unit (0xEF XOR every segment data byte), and with hash_appended the
// SHA-256 of everything before it. The first segment of an application starts
// with its application description (esp_app_desc_t: magic 0xABCD5432,
// version, project name, build time and date).
//
// Inspect is a function on bytes: it never reads a file and never throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PramixESPAppImage {
constexpr std::uint8_t Magic = 0xE9;
constexpr std::size_t HeaderSize = 24;
constexpr std::size_t SegmentHeaderSize = 8;
// The boot loader starts images of at most this many segments.
constexpr std::size_t MaxSegments = 16;
constexpr std::uint8_t ChecksumSeed = 0xEF;
constexpr std::size_t HashSize = 32;
constexpr std::uint32_t DescriptionMagic = 0xABCD5432;
constexpr std::size_t DescriptionSize = 256;
} // namespace PramixESPAppImage

struct TESPSegment {
    std::uint32_t LoadAddress = 0;
    std::uint32_t Length = 0;
    std::uint32_t FileOffset = 0; // of its data
};

// The application description; Present false when the first segment does
// not start with one.
struct TESPAppDescription {
    bool Present = false;
    std::uint32_t SecureVersion = 0;
    std::string Version;
    std::string ProjectName;
    std::string Time;
    std::string Date;
    std::string IdfVersion;
};

struct TESPAppImageInfo {
    // Empty when the image is sound; else the first reason why it is not.
    std::string Error;
    std::uint8_t SegmentCount = 0;
    std::uint8_t FlashMode = 0;
    std::uint8_t FlashSpeedAndSize = 0; // low nibble speed, high nibble size
    std::uint32_t EntryAddress = 0;
    std::uint16_t ChipId = 0;
    std::string ChipName; // empty for an unknown chip id
    std::uint8_t MinChipRevision = 0;
    bool HashAppended = false;
    std::vector<TESPSegment> Segments;
    std::uint8_t Checksum = 0;
    // Bytes the image covers (header to checksum, and the hash); the file
    // may hold more after it (Trailing).
    std::uint64_t ImageLength = 0;
    std::uint64_t Trailing = 0;
    TESPAppDescription Description;

    bool Ok() const { return Error.empty(); }
};

TESPAppImageInfo InspectESPAppImage(std::string_view bytes);

// The chip's name for a chip id of the extended header ("ESP32", "ESP32-S3"
// ...); empty for an id this tool does not know.
std::string ESPChipName(std::uint16_t chipId);

// True when a sound image's description carries the version `firmwareVersion`
// (as the device reports it; 1 and below are no version).
bool ESPImageCarriesVersion(const TESPAppImageInfo& info, std::int32_t firmwareVersion);

// The version number (major * 100 + minor, as the device reports its
// firmware) of a version text such as "1.14" or "v1.14-beta": the first
// digits, a dot and the digits after it; -1 when the text holds none.
std::int32_t ESPVersionNumber(const std::string& text);
