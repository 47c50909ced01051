#pragma once
// Copies between byte strings (std::string of raw bytes) and byte arrays,
// byte for byte without any character conversion.

#include <cstdint>
#include <string>
#include <vector>

inline std::string ToByteString(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

inline std::vector<std::uint8_t> ToBytes(const std::string& byteString) {
    return {byteString.begin(), byteString.end()};
}
