#pragma once
// The bytes a device puts on its data stream, written from the device's side:
// framed text reports inside ColdFire blocks, and ESP report frames.

#include <cstdint>
#include <string>

namespace sim {

// Appends `value` as `count` bytes, most significant first / least significant first.
void PutBigEndian(std::string& out, std::uint32_t value, int count);
void PutLittleEndian(std::string& out, std::uint64_t value, int count);

// One report of the ColdFire text stream: escape count, length, the report
// and its checksum with 0xBC to 0xBF escaped, then the separator 0xBF that
// ends every report.
std::string FrameColdFireReport(const std::string& report);

// A ColdFire block: the 32-byte header and the data, padded to a power of two.
// `streamEnd` is the device's read position after this block's data; `user`
// is 1 to 4; `flags` the header's flag word.
std::string ColdFireBlock(const std::string& data, std::uint32_t streamEnd, std::uint8_t user,
                          std::uint32_t flags);
constexpr std::uint32_t ColdFireFlagBufferCleared = 0x01;
constexpr std::uint32_t ColdFireFlagToolsData = 0x02;

// An ESP report frame "PLV2" with `values` (a multiple of 8 bytes, at most 192).
std::string ESPFrame(char type, std::uint16_t word6, std::uint32_t word8, std::uint8_t user,
                     std::uint32_t bufferPtr, const std::string& values);
// A frame whose values hold a length byte, the text and zero bytes up to a multiple of 8.
std::string ESPTextFrame(char type, std::uint16_t word6, std::uint8_t user,
                         const std::string& text);

} // namespace sim
