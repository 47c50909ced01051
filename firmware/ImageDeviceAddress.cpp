#include "firmware/ImageDeviceAddress.h"

#include "base/IPv4Text.h"
#include "firmware/FlashBlockCF.h"

#include <algorithm>

std::optional<std::string> ImageDeviceAddress(const TColdFireImage& image) {
    if (!image.Ok() || !image.WritesConfigurationBlock())
        return std::nullopt;
    const std::uint32_t first = PramixFlashCF::Address + PramixFlashCF::IPAddress;
    const std::uint32_t last = first + 3;
    const std::vector<TSRecordRange>& defined = image.Defined();
    const bool whole = std::any_of(defined.begin(), defined.end(), [&](const TSRecordRange& r) {
        return r.first <= first && r.last >= last;
    });
    if (!whole)
        return std::nullopt;
    std::string bytes;
    for (std::uint32_t address = first; address <= last; ++address)
        bytes += static_cast<char>(image.ByteAt(address));
    // Only an address a device can answer at (not 0.x, multicast or broadcast).
    const auto top = static_cast<std::uint8_t>(bytes[0]);
    if (top == 0 || top >= 224)
        return std::nullopt;
    return IPBytesToText(bytes);
}
