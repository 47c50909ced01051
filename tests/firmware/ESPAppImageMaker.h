#pragma once
// Makes ESP application images for the tests, laid out as the controller's
// boot loader expects them (header, segments, checksum, optional SHA-256),
// with an application description at the start of the first segment. The
// contents are generated here from a seed; nothing is copied from a real
// image.

#include "base/Sha256.h"

#include <cstdint>
#include <string>
#include <vector>

struct TESPAppImageSpec {
    std::string Version = "7.77";
    std::string ProjectName = "pramix-test";
    std::string Time = "12:34:56";
    std::string Date = "Jan  3 2027";
    std::uint16_t ChipId = 0x0000; // ESP32
    // The application description at the start of the first segment.
    bool Description = true;
    bool HashAppended = true;
    // Data bytes of each segment; the first holds the 256-byte description
    // when it is that long.
    std::vector<std::uint32_t> SegmentLengths = {0x400, 0x123};
    int Seed = 5;
};

namespace ESPAppImageMaker {

inline void PutLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

inline void PutText(std::string& bytes, std::size_t at, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = i < text.size() ? text[i] : '\0';
}

inline std::string Segment(const TESPAppImageSpec& layout, std::size_t index) {
    std::string data(layout.SegmentLengths[index], '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 29 + index * 7 + static_cast<std::size_t>(layout.Seed));
    if (index == 0 && layout.Description && data.size() >= 256) {
        PutLittle32(data, 0, 0xABCD5432);
        PutLittle32(data, 4, 0);
        PutLittle32(data, 8, 0);
        PutLittle32(data, 12, 0);
        PutText(data, 16, layout.Version, 32);
        PutText(data, 48, layout.ProjectName, 32);
        PutText(data, 80, layout.Time, 16);
        PutText(data, 96, layout.Date, 16);
        PutText(data, 112, "v5.1", 32);
    }
    return data;
}

} // namespace ESPAppImageMaker

inline std::string MakeESPAppImage(const TESPAppImageSpec& layout = {}) {
    using namespace ESPAppImageMaker;
    std::string image(24, '\0');
    image[0] = '\xE9';
    image[1] = static_cast<char>(layout.SegmentLengths.size());
    image[2] = 2;    // flash mode DIO
    image[3] = 0x20; // 4 MB, 40 MHz
    PutLittle32(image, 4, 0x40081234);
    image[8] = '\xEE'; // write-protect pin: none
    image[12] = static_cast<char>(layout.ChipId);
    image[13] = static_cast<char>(layout.ChipId >> 8);
    image[23] = layout.HashAppended ? 1 : 0;
    std::uint8_t checksum = 0xEF;
    std::uint32_t load = 0x3F400020;
    for (std::size_t i = 0; i < layout.SegmentLengths.size(); ++i) {
        const std::string data = Segment(layout, i);
        std::string header(8, '\0');
        PutLittle32(header, 0, load);
        PutLittle32(header, 4, static_cast<std::uint32_t>(data.size()));
        image += header + data;
        for (const char c : data)
            checksum ^= static_cast<std::uint8_t>(c);
        load += 0x10000;
    }
    while (image.size() % 16 != 15)
        image += '\0';
    image += static_cast<char>(checksum);
    if (layout.HashAppended) {
        TSha256 hash;
        hash.Update(image);
        const auto digest = hash.Final();
        image.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    return image;
}

// A sound image of exactly `size` bytes (at least 64): one segment as long
// as the 16-byte units allow, without hash and without an application
// description (it names no version), and up to 15 bytes after the image that
// the format leaves alone.
inline std::string ESPAppImageOfSize(std::size_t size, int seed = 5) {
    TESPAppImageSpec layout;
    layout.Seed = seed;
    layout.Description = false;
    layout.HashAppended = false;
    const std::size_t units = size / 16 * 16;
    layout.SegmentLengths = {static_cast<std::uint32_t>(units - 24 - 8 - 1)};
    std::string image = MakeESPAppImage(layout);
    for (std::size_t i = image.size(); i < size; ++i)
        image += static_cast<char>(i * 3 + static_cast<std::size_t>(seed));
    return image;
}
