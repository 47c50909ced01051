#pragma once
// Reading the big-endian 32-bit words of the ColdFire streams and of the
// tools-channel answers.

#include <cstddef>
#include <cstdint>
#include <string_view>

// The word in the four bytes from `offset` on, most significant first. The
// caller makes sure that the four bytes are there.
inline std::uint32_t BigEndianWord(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = offset; i < offset + 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}
