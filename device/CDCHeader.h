#pragma once
// The 32-byte header that begins every block of a ColdFire device's USB bulk
// stream and network data stream: eight 32-bit words, big-endian on the wire,
// followed by `Size` payload bytes of which `ByteCount` bytes from the masked
// `Offset` on are data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint32_t CDCHeaderMagic = 0xBFBFBFBF;
constexpr std::size_t CDCHeaderLength = 32;

// The header words in host order.
struct TCDCHeaderBlock {
    std::uint32_t Magic = 0;
    std::uint32_t Size = 0;      // payload bytes after the header, a power of two
    std::uint32_t ByteCount = 0; // valid data bytes in the payload
    std::uint32_t Offset = 0;    // start of the data; only Offset AND (Size - 1) counts
    std::uint32_t Flags = 0;
    std::uint32_t WritePtr = 0; // device's send-ring write position and the user number
    std::uint32_t ReadPtr = 0;  // device's read position; only ReadPtr AND 0x300FFFFF counts
    std::uint32_t Reserved = 0;
};

// Header of a block that starts at `bytes[0]`: 1 when fewer than 32 bytes are
// given (the header is cleared), else 0 when the header is valid and -1 when not.
int ParseCDCHeader(TCDCHeaderBlock& header, std::string_view bytes);
// Magic right and the data inside the payload.
bool CDCHeaderValid(const TCDCHeaderBlock& header);
// As ParseCDCHeader, but 1 also while the payload of a valid header is incomplete.
int CDCBlockComplete(std::string_view bytes);
// The data of the complete valid block at the start of `bytes`, which is then
// removed from `bytes`; empty (and `bytes` unchanged) when there is no such block.
std::string ExtractCDCBlock(std::string& bytes);

// Field readers.
inline std::uint32_t CDCSize(const TCDCHeaderBlock& h) {
    return h.Size;
}
inline std::uint32_t CDCByteCount(const TCDCHeaderBlock& h) {
    return h.ByteCount;
}
inline std::uint32_t CDCOffset(const TCDCHeaderBlock& h) {
    return h.Offset & (h.Size - 1);
}
inline std::uint32_t CDCWritePtr(const TCDCHeaderBlock& h) {
    return h.WritePtr;
}
inline std::uint32_t CDCReadPtr(const TCDCHeaderBlock& h) {
    return h.ReadPtr & 0x300FFFFF;
}
// Flags bit 0: the device cleared its send buffer.
inline bool CDCBufferCleared(const TCDCHeaderBlock& h) {
    return (h.Flags & 0x01) != 0;
}
// Flags bit 1: the data belong to the tools channel, not to the report stream.
inline bool CDCToolsData(const TCDCHeaderBlock& h) {
    return (h.Flags & 0x02) != 0;
}
// Flags bit 2: a channel-selection value is carried in Flags bits 8 to 31.
inline bool CDCHasChannelSelection(const TCDCHeaderBlock& h) {
    return (h.Flags & 0x04) != 0;
}
inline std::uint32_t CDCChannelSelection(const TCDCHeaderBlock& h) {
    return h.Flags >> 8;
}
// Flags bit 3: the block carries the stream address in ReadPtr (repeat address).
inline bool CDCRepeatAddress(const TCDCHeaderBlock& h) {
    return (h.Flags & 0x08) != 0;
}
// Flags bit 5: the device serves several users.
inline bool CDCMultiUser(const TCDCHeaderBlock& h) {
    return (h.Flags & 0x20) != 0;
}

// Pointer mask of the device's send ring: 0x7FFFF for the large ring
// (WritePtr >= 0x70000000), else 0x1FFFF.
std::uint32_t CDCRingMask(const TCDCHeaderBlock& header);
// Bytes waiting in the device's send ring (WritePtr - ReadPtr around the ring).
std::uint32_t CDCPendingBytes(const TCDCHeaderBlock& header);
// The user (1 to 4) the block belongs to, from the two bits above the ring pointer.
std::uint32_t CDCUserNumber(const TCDCHeaderBlock& header);
// The low 16 bits of the read position agree with the end of this block's data.
bool CDCBlockConsistent(const TCDCHeaderBlock& header);

// The column titles of DumpCDCHeader lines in the log.
constexpr std::string_view CDCHeaderDumpTitle =
    "Magic     Size      ByteCount Offset    Flags     WritePtr  ReadPtr   Reserved";
// The eight words as 8 hex digits, separated by ", " (78 characters).
std::string DumpCDCHeader(const TCDCHeaderBlock& header);
// "CDC ByteCount=<n>, Offset=<n>, Flags=<6 hex>.<2 hex>" and " ToolsData" for tools data.
std::string DescribeCDCHeader(const TCDCHeaderBlock& header);
