#pragma once
// SHA-256 (FIPS 180-4) of bytes and of files: the fingerprint by which a
// firmware file is named in the results and the history.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TSha256 {
public:
    TSha256();
    void Update(std::string_view bytes);
    // The digest of everything given; the object is spent afterwards.
    std::array<std::uint8_t, 32> Final();

private:
    void Block(const std::uint8_t* block);
    std::array<std::uint32_t, 8> FState{};
    std::array<std::uint8_t, 64> FBuffer{};
    std::size_t FBuffered = 0;
    std::uint64_t FLength = 0; // bytes
};

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// The digest of a file's contents and its size; none (with the reason in
// `error`) when it cannot be read.
struct TFileDigest {
    std::uint64_t Size = 0;
    std::string Sha256; // lower-case hex
};
std::optional<TFileDigest> FileSha256(const std::string& fileName, std::string& error);
