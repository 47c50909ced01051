#pragma once
// Byte-order swaps for the big-endian fields of the device streams.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint16_t SwapBytes16(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

constexpr std::uint32_t SwapBytes32(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

// The four bytes of `value`, most significant first.
inline std::string LongToBytesBE(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The word in the four bytes from `offset` on, most significant first. The
// caller makes sure that the four bytes are there.
inline std::uint32_t BigEndianWord(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = offset; i < offset + 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}
