/*
 * Decodes the block headers of a received byte stream, decides whether a whole block has arrived
 * and cuts its data out of the stream. Completeness check and extraction both go through
 * ParseCDCHeader, whose result is 0 for a usable header, 1 for too few bytes and -1 for an invalid
 * one. The other functions work on a header that is already parsed and derive ring fill, user
 * number, consistency and log text from it. No state is kept here; the stream belongs to the
 * caller, and only extraction shortens it.
 */
#include "device/CDCHeader.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"

#include <array>

namespace {

// A WritePtr from this value on belongs to the device's large ring.
constexpr std::uint32_t LargeRingWritePtr = 0x70000000;
// The masks cover 19 and 17 bits, and the user bits sit directly above them, so each mask and its
// shift must change together.
constexpr std::uint32_t LargeRingMask = 0x7FFFF;
constexpr std::uint32_t SmallRingMask = 0x1FFFF;
// Position of the two user-number bits in WritePtr.
constexpr int LargeRingUserShift = 19;
constexpr int SmallRingUserShift = 17;

bool IsLargeRing(const TCDCHeaderBlock& header) {
    return header.WritePtr >= LargeRingWritePtr;
}

// Header bytes plus the whole payload; 64-bit so that a huge Size cannot wrap.
std::uint64_t BlockLength(const TCDCHeaderBlock& header) {
    return CDCHeaderLength + std::uint64_t{header.Size};
}

} // namespace

int ParseCDCHeader(TCDCHeaderBlock& header, std::string_view bytes) {
    header = {};
    if (bytes.size() < CDCHeaderLength)
        return 1;
    // The order is that of the words in the stream. CDCHeaderLength must cover all 32 bytes, as
    // BigEndianWord checks no bounds.
    const std::array<std::uint32_t*, 8> words = {
        &header.Magic, &header.Size,     &header.ByteCount, &header.Offset,
        &header.Flags, &header.WritePtr, &header.ReadPtr,   &header.Reserved,
    };
    for (std::size_t i = 0; i < words.size(); ++i)
        *words[i] = BigEndianWord(bytes, 4 * i);
    return CDCHeaderValid(header) ? 0 : -1;
}

bool CDCHeaderValid(const TCDCHeaderBlock& header) {
    // Summed in 64 bits: a hostile ByteCount must not wrap into a small sum.
    return header.Magic == CDCHeaderMagic &&
           std::uint64_t{header.Size} >= std::uint64_t{header.ByteCount} + CDCOffset(header);
}

int CDCBlockComplete(std::string_view bytes) {
    TCDCHeaderBlock header;
    const int result = ParseCDCHeader(header, bytes);
    if (result == 0 && bytes.size() < BlockLength(header))
        return 1;
    return result;
}

// An empty result has two meanings: the block is incomplete or invalid and the stream is
// untouched, or ByteCount is 0 and the block was removed. CDCBlockComplete tells them apart
// beforehand.
std::string ExtractCDCBlock(std::string& bytes) {
    TCDCHeaderBlock header;
    if (ParseCDCHeader(header, bytes) != 0 || bytes.size() < BlockLength(header))
        return {};
    std::string data = bytes.substr(CDCHeaderLength + CDCOffset(header), header.ByteCount);
    // Removes Size bytes of payload, including those before and after the extracted data, so the
    // stream continues at the next block.
    bytes.erase(0, BlockLength(header));
    return data;
}

std::uint32_t CDCRingMask(const TCDCHeaderBlock& header) {
    return IsLargeRing(header) ? LargeRingMask : SmallRingMask;
}

// Equal pointers give 0. In the small ring, read 0x1FFF0 and write 0x10 have wrapped and give
// 0x20.
std::uint32_t CDCPendingBytes(const TCDCHeaderBlock& header) {
    const std::uint32_t mask = CDCRingMask(header);
    const std::uint32_t read = header.ReadPtr & mask;
    const std::uint32_t write = header.WritePtr & mask;
    return write >= read ? write - read : write - read + mask + 1;
}

// Yields 1 to 4. A WritePtr of 0x70080000 is in the large ring, has user bits 1 and gives user 2.
std::uint32_t CDCUserNumber(const TCDCHeaderBlock& header) {
    const int shift = IsLargeRing(header) ? LargeRingUserShift : SmallRingUserShift;
    return ((header.WritePtr >> shift) & 0x3) + 1;
}

// Compares only the low 16 bits, so the unsigned subtraction may wrap without harm.
bool CDCBlockConsistent(const TCDCHeaderBlock& header) {
    return ((CDCReadPtr(header) - CDCOffset(header) - header.ByteCount) & 0xFFFF) == 0;
}

std::string DumpCDCHeader(const TCDCHeaderBlock& header) {
    const std::array<std::uint32_t, 8> words = {
        header.Magic, header.Size,     header.ByteCount, header.Offset,
        header.Flags, header.WritePtr, header.ReadPtr,   header.Reserved,
    };
    std::string text;
    for (const std::uint32_t word : words) {
        if (!text.empty())
            text += ", ";
        text += IntToHex(word, 8);
    }
    return text;
}

std::string DescribeCDCHeader(const TCDCHeaderBlock& header) {
    // The low flag byte is shown apart: 0x00012345 becomes 000123.45.
    std::string text = "CDC ByteCount=" + std::to_string(header.ByteCount) +
                       ", Offset=" + std::to_string(CDCOffset(header)) +
                       ", Flags=" + IntToHex(header.Flags >> 8, 6) + "." +
                       IntToHex(header.Flags & 0xFF, 2);
    if (CDCToolsData(header))
        text += " ToolsData";
    return text;
}
