#include "firmware/ESPAppVersion.h"

#include <cstdint>

namespace {
constexpr unsigned char ImageMagic = 0xE9;
// The image header (24 bytes) and the first segment's header (8 bytes).
constexpr std::size_t DescriptionOffset = 24 + 8;
constexpr std::uint32_t DescriptionMagic = 0xABCD5432;
constexpr std::size_t VersionOffset = DescriptionOffset + 16;
constexpr std::size_t VersionSize = 32;
} // namespace

std::string ESPAppVersion(const std::string& image) {
    if (image.size() < VersionOffset + VersionSize ||
        static_cast<unsigned char>(image[0]) != ImageMagic)
        return "";
    std::uint32_t magic = 0;
    for (int i = 3; i >= 0; --i)
        magic = magic << 8 | static_cast<unsigned char>(image[DescriptionOffset + i]);
    if (magic != DescriptionMagic)
        return "";
    std::string version;
    for (std::size_t i = VersionOffset; i < VersionOffset + VersionSize && image[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(image[i]);
        if (c < 0x20 || c > 0x7E)
            return "";
        version += static_cast<char>(c);
    }
    return version;
}
