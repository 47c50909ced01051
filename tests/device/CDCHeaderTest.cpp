/*
 * Checks how blocks are read from a byte stream, where each block is a 32-byte header of eight
 * big-endian words followed by Size payload bytes. Streams built by HeaderBytes go through
 * ParseCDCHeader, CDCBlockComplete and ExtractCDCBlock, while headers filled in directly by Header
 * feed the field, ring and text functions, so those tests do not depend on parsing. ParseCDCHeader
 * and CDCBlockComplete answer alike: 0 for usable, 1 for more bytes needed, -1 for a bad header.
 * The data of a block start at Offset masked by Size - 1, not at the payload start.
 */
#include "device/CDCHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The defaults form a valid header with no data, so HeaderBytes({}) passes as well formed and a
// test names only the words it cares about. Keep the member order: many cases initialise by
// position, and designated initialisers must follow it too.
struct Words {
    std::uint32_t Magic = CDCHeaderMagic;
    std::uint32_t Size = 0x10;
    std::uint32_t ByteCount = 0;
    std::uint32_t Offset = 0;
    std::uint32_t Flags = 0;
    std::uint32_t WritePtr = 0;
    std::uint32_t ReadPtr = 0;
    std::uint32_t Reserved = 0;
};

std::string BigEndian(std::uint32_t value) {
    // Shifting puts the top byte first whatever the byte order of the host, and the cast keeps the
    // low 8 bits of each shift. The braces build the string from four characters, so zero bytes
    // are kept: 0x400 becomes 00 00 04 00.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string HeaderBytes(const Words& w) {
    return BigEndian(w.Magic) + BigEndian(w.Size) + BigEndian(w.ByteCount) + BigEndian(w.Offset) +
           BigEndian(w.Flags) + BigEndian(w.WritePtr) + BigEndian(w.ReadPtr) +
           BigEndian(w.Reserved);
}

// Takes the words in host order and checks nothing, so tests can also use values no stream would
// carry.
TCDCHeaderBlock Header(const Words& w) {
    TCDCHeaderBlock header;
    header.Magic = w.Magic;
    header.Size = w.Size;
    header.ByteCount = w.ByteCount;
    header.Offset = w.Offset;
    header.Flags = w.Flags;
    header.WritePtr = w.WritePtr;
    header.ReadPtr = w.ReadPtr;
    header.Reserved = w.Reserved;
    return header;
}

// A payload of `size` bytes whose byte i is i modulo 251, so that every slice is recognisable.
std::string Payload(std::size_t size) {
    std::string payload(size, '\0');
    // The payloads in this file have at most 0x41 bytes, so the modulo never takes effect and byte
    // i is simply i; a slice from a wrong offset cannot match by chance.
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = static_cast<char>(i % 251);
    return payload;
}

TEST(CDCHeaderParse, SwapsTheEightBigEndianWordsToHostOrder) {
    // The trailing text shows that surplus bytes after the header do not disturb parsing.
    const std::string bytes = HeaderBytes({CDCHeaderMagic, 0x400, 0x300, 0x500, 0x01020304,
                                           0x70180000, 0x30000123, 0xDEADBEEF}) +
                              "extra";
    TCDCHeaderBlock header;
    ASSERT_EQ(ParseCDCHeader(header, bytes), 0);
    // The magic reads the same in either byte order, so only the other words can reveal a missing
    // swap.
    EXPECT_EQ(header.Magic, 0xBFBFBFBFu);
    EXPECT_EQ(header.Size, 0x400u);
    EXPECT_EQ(header.ByteCount, 0x300u);
    EXPECT_EQ(header.Offset, 0x500u);
    EXPECT_EQ(header.Flags, 0x01020304u);
    EXPECT_EQ(header.WritePtr, 0x70180000u);
    EXPECT_EQ(header.ReadPtr, 0x30000123u);
    EXPECT_EQ(header.Reserved, 0xDEADBEEFu);
}

TEST(CDCHeaderParse, FewerThan32BytesAskForMoreAndClearTheHeader) {
    // Starts from a filled header; otherwise the zeros expected below would prove nothing about
    // clearing.
    TCDCHeaderBlock header = Header({});
    EXPECT_EQ(ParseCDCHeader(header, HeaderBytes({}).substr(0, 31)), 1);
    EXPECT_EQ(header.Magic, 0u);
    EXPECT_EQ(header.Size, 0u);
    EXPECT_EQ(ParseCDCHeader(header, ""), 1);
}

// Data are valid when the masked offset plus ByteCount does not exceed Size. With Size 0x400,
// offset 0x500 becomes 0x100, and 0x100 + 0x300 ends exactly at 0x400, while 0x301 bytes end one
// past it. The sum must not be formed in 32 bits: 0x1 + 0xFFFFFFFF would wrap to 0 and look valid.
TEST(CDCHeaderValidity, MagicAndDataInsideThePayload) {
    struct Case {
        const char* name;
        Words words;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"offset is masked by the size", {CDCHeaderMagic, 0x400, 0x300, 0x500}, true},
        {"data reach the payload end", {CDCHeaderMagic, 0x400, 0x300, 0x100}, true},
        {"data one byte past the end", {CDCHeaderMagic, 0x400, 0x301, 0x500}, false},
        {"wrong magic", {0xBFBFBFBE, 0x400, 0, 0}, false},
        {"empty block", {CDCHeaderMagic, 0, 0, 0}, true},
        {"empty block with data", {CDCHeaderMagic, 0, 1, 0}, false},
        {"byte count wraps 32 bits", {CDCHeaderMagic, 0x400, 0xFFFFFFFF, 0x1}, false},
        {"huge byte count", {CDCHeaderMagic, 0x400, 0x80000000, 0}, false},
        {"huge size", {CDCHeaderMagic, 0x80000000, 0x10, 0x7FFFFFFF}, false},
    };
    for (const auto& c : cases) {
        TCDCHeaderBlock header;
        const int parsed = ParseCDCHeader(header, HeaderBytes(c.words));
        EXPECT_EQ(CDCHeaderValid(header), c.valid) << c.name;
        // HeaderBytes gives all 32 bytes, so the answer 1 for a short header cannot occur here.
        EXPECT_EQ(parsed, c.valid ? 0 : -1) << c.name;
    }
}

TEST(CDCBlockComplete, NeedsTheWholePayloadOfAValidHeader) {
    const std::string header = HeaderBytes({CDCHeaderMagic, 0x40, 0x10, 0x8});
    EXPECT_EQ(CDCBlockComplete(header.substr(0, 31)), 1);
    // One byte short of the 0x40 payload bytes still waits, and one byte too many is fine because
    // it may belong to the next block.
    EXPECT_EQ(CDCBlockComplete(header + Payload(0x3F)), 1);
    EXPECT_EQ(CDCBlockComplete(header + Payload(0x40)), 0);
    EXPECT_EQ(CDCBlockComplete(header + Payload(0x41)), 0);
    // A bad magic is reported although the payload is missing too; waiting for more bytes could
    // not repair it.
    EXPECT_EQ(CDCBlockComplete(HeaderBytes({0x12345678, 0x40})), -1);
}

// In 32 bits 0xFFFFFFF0 + 32 would wrap to 0x10, which the 96 bytes supplied here would seem to
// satisfy.
TEST(CDCBlockComplete, HugeSizeWaitsInsteadOfWrapping) {
    // Size + 32 does not fit 32 bits; the block can never be complete here.
    EXPECT_EQ(CDCBlockComplete(HeaderBytes({CDCHeaderMagic, 0xFFFFFFF0, 0, 0}) + Payload(64)), 1);
}

TEST(ExtractCDCBlock, ReturnsTheDataAtTheMaskedOffsetAndRemovesTheBlock) {
    const std::string payload = Payload(0x40);
    // Offset 0x48 masked by 0x3F is 0x08, so the data are payload bytes 0x08 to 0x17. The whole
    // block of 32 + 0x40 bytes goes, including the payload bytes that are not data.
    std::string stream = HeaderBytes({CDCHeaderMagic, 0x40, 0x10, 0x48}) + payload + "next";
    EXPECT_EQ(ExtractCDCBlock(stream), payload.substr(0x08, 0x10));
    EXPECT_EQ(stream, "next");
}

TEST(ExtractCDCBlock, LeavesIncompleteOrBadBlocksAlone) {
    const std::string incomplete = HeaderBytes({CDCHeaderMagic, 0x40, 0x10, 0}) + Payload(0x3F);
    const std::string bad = HeaderBytes({CDCHeaderMagic, 0x40, 0x41, 0}) + Payload(0x40);
    for (const std::string& original : {incomplete, bad, HeaderBytes({}).substr(0, 20)}) {
        std::string stream = original;
        // An empty result also comes from a valid block without data, so callers tell the two
        // apart by CDCBlockComplete or by the unchanged stream.
        EXPECT_EQ(ExtractCDCBlock(stream), "");
        EXPECT_EQ(stream, original);
    }
}

TEST(ExtractCDCBlock, CutsConsecutiveBlocksOneByOne) {
    // In the second block offset 0x1E masked by 0xF is 14, which skips the filler and leaves "de"
    // at the payload end. The third block has neither payload nor data, yet still counts as a
    // block and must be removed.
    std::string stream = HeaderBytes({CDCHeaderMagic, 0x8, 3, 0}) + "abcXXXXX" +
                         HeaderBytes({CDCHeaderMagic, 0x10, 2, 0x1E}) + "YYYYYYYYYYYYYYde" +
                         HeaderBytes({CDCHeaderMagic, 0, 0, 0});
    std::vector<std::string> blocks;
    // The loop ends when the stream is empty, since fewer than 32 bytes answer 1. The limit of 10
    // keeps a block that is never removed from looping forever.
    while (CDCBlockComplete(stream) == 0 && blocks.size() < 10)
        blocks.push_back(ExtractCDCBlock(stream));
    EXPECT_EQ(blocks, (std::vector<std::string>{"abc", "de", ""}));
    EXPECT_EQ(stream, "");
}

TEST(CDCHeaderFields, FlagBitsAndMaskedPositions) {
    // The upper 24 bits of Flags are the channel selection 0xABCDEF; the low byte 0x27 holds the
    // single flags, with bit 0x08 clear. Offset 0x1234 masked by 0xFF gives 0x34, and ReadPtr
    // keeps only the bits in 0x300FFFFF.
    const TCDCHeaderBlock header =
        Header({CDCHeaderMagic, 0x100, 0x20, 0x1234, 0xABCDEF27, 0x1, 0xFFFFFFFF, 0});
    EXPECT_EQ(CDCSize(header), 0x100u);
    EXPECT_EQ(CDCByteCount(header), 0x20u);
    EXPECT_EQ(CDCOffset(header), 0x34u);
    EXPECT_EQ(CDCWritePtr(header), 0x1u);
    EXPECT_EQ(CDCReadPtr(header), 0x300FFFFFu);
    EXPECT_TRUE(CDCBufferCleared(header));
    EXPECT_TRUE(CDCToolsData(header));
    EXPECT_TRUE(CDCHasChannelSelection(header));
    EXPECT_EQ(CDCChannelSelection(header), 0xABCDEFu);
    EXPECT_FALSE(CDCRepeatAddress(header));
    EXPECT_TRUE(CDCMultiUser(header));

    // The reverse of the header above: only bit 0x08 is set, so a getter testing a wrong bit fails
    // in one of the two.
    const TCDCHeaderBlock other = Header({CDCHeaderMagic, 0x100, 0, 0, 0x08});
    EXPECT_FALSE(CDCBufferCleared(other));
    EXPECT_FALSE(CDCToolsData(other));
    EXPECT_FALSE(CDCHasChannelSelection(other));
    EXPECT_TRUE(CDCRepeatAddress(other));
    EXPECT_FALSE(CDCMultiUser(other));
}

// A WritePtr from 0x70000000 up selects the large ring, a smaller one the small ring. The user
// number is the two bits just above the ring mask, plus one: 0x70180000 has 0x180000 / 0x80000 =
// 3, hence user 4. Higher bits are left out, as 0x7FE7FFFF with user 1 shows.
TEST(CDCRing, GeometryAndUserNumberFollowWritePtr) {
    struct Case {
        std::uint32_t writePtr;
        std::uint32_t mask;
        std::uint32_t user;
    };
    const std::vector<Case> cases = {
        {0x70180000, 0x7FFFF, 4}, {0x00060000, 0x1FFFF, 4}, {0x70000000, 0x7FFFF, 1},
        {0x70080000, 0x7FFFF, 2}, {0x70100000, 0x7FFFF, 3}, {0x00000000, 0x1FFFF, 1},
        {0x00020000, 0x1FFFF, 2}, {0x00040000, 0x1FFFF, 3}, {0x6FFFFFFF, 0x1FFFF, 4},
        {0x7FE7FFFF, 0x7FFFF, 1},
    };
    for (const auto& c : cases) {
        const TCDCHeaderBlock header = Header({.WritePtr = c.writePtr});
        EXPECT_EQ(CDCRingMask(header), c.mask) << std::hex << c.writePtr;
        EXPECT_EQ(CDCUserNumber(header), c.user) << std::hex << c.writePtr;
    }
}

// Pending bytes are write minus read position, taken modulo the ring. In the wrapped large ring
// 0x100 - 0x7FF00 is negative and masks to 0x200. A write position one behind the read position
// therefore counts as 0x1FFFF pending bytes, not as an error.
TEST(CDCRing, PendingBytesInBothRingsWithAndWithoutWrap) {
    struct Case {
        const char* name;
        std::uint32_t writePtr;
        std::uint32_t readPtr;
        std::uint32_t pending;
    };
    const std::vector<Case> cases = {
        {"large ring", 0x70180100, 0x00000080, 0x80},
        {"large ring, wrapped", 0x70180100, 0x0007FF00, 0x200},
        {"large ring, read bits above the mask", 0x70180100, 0x30080040, 0xC0},
        {"large ring, empty", 0x70000500, 0x00000500, 0},
        {"small ring", 0x00060100, 0x00000040, 0xC0},
        {"small ring, wrapped", 0x00060100, 0x0001FF00, 0x200},
        {"small ring, read bits above the mask", 0x00060100, 0x000E0040, 0xC0},
        {"small ring, one behind", 0x00000000, 0x00000001, 0x1FFFF},
    };
    for (const auto& c : cases) {
        const TCDCHeaderBlock header = Header({.WritePtr = c.writePtr, .ReadPtr = c.readPtr});
        EXPECT_EQ(CDCPendingBytes(header), c.pending) << c.name;
    }
}

// The masked offset plus ByteCount must match the low 16 bits of ReadPtr: 0x510 masked by 0x3FF is
// 0x110, and 0x110 + 0x30 = 0x140. In the last case 0x3FFF0 masked by 0x3F is 0x30, and 0x30 +
// 0x10 = 0x40.
TEST(CDCBlockConsistent, ReadPtrLow16BitsEndTheBlockData) {
    struct Case {
        const char* name;
        Words words;
        bool consistent;
    };
    const std::vector<Case> cases = {
        {"read position at the data end",
         {.Size = 0x400, .ByteCount = 0x30, .Offset = 0x510, .ReadPtr = 0x140},
         true},
        {"bits above 16 do not count",
         {.Size = 0x400, .ByteCount = 0x30, .Offset = 0x510, .ReadPtr = 0x300F0140},
         true},
        {"one byte off",
         {.Size = 0x400, .ByteCount = 0x30, .Offset = 0x510, .ReadPtr = 0x141},
         false},
        {"wraps below zero",
         {.Size = 0x400, .ByteCount = 0x30, .Offset = 0x100, .ReadPtr = 0x10000},
         false},
        {"offset is masked",
         {.Size = 0x40, .ByteCount = 0x10, .Offset = 0x3FFF0, .ReadPtr = 0x40},
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDCBlockConsistent(Header(c.words)), c.consistent) << c.name;
}

TEST(CDCHeaderText, DumpIs78CharactersUnderItsColumnTitles) {
    const TCDCHeaderBlock header =
        Header({CDCHeaderMagic, 0x400, 0x300, 0x500, 0xAB, 0x70180000, 0x30000123, 0x0000000F});
    const std::string dump = DumpCDCHeader(header);
    EXPECT_EQ(dump, "BFBFBFBF, 00000400, 00000300, 00000500, 000000AB, 70180000, 30000123, "
                    "0000000F");
    // Eight words of 8 hex digits and seven separators of 2 characters make 64 + 14 = 78.
    EXPECT_EQ(dump.size(), 78u);
    EXPECT_EQ(DumpCDCHeader(TCDCHeaderBlock{}).size(), 78u);
    EXPECT_EQ(CDCHeaderDumpTitle.size(), dump.size());
    for (const char* title :
         {"Size", "ByteCount", "Offset", "Flags", "WritePtr", "ReadPtr", "Reserved"}) {
        const std::size_t column = CDCHeaderDumpTitle.find(title);
        // Each title starts right after a comma and a space of the dump. The first column has no
        // separator before it and is not in the list.
        EXPECT_EQ(dump[column - 2], ',') << title;
    }
}

// Count and masked offset are printed in decimal: 0x500 masked by 0x3FF is 256. Flags are split
// into the upper 24 bits and the low byte, in hex with leading zeros. ToolsData follows bit 0x02,
// set in 06 but not in 05.
TEST(CDCHeaderText, DescriptionShowsCountOffsetFlagsAndToolsData) {
    EXPECT_EQ(DescribeCDCHeader(
                  Header({.Size = 0x400, .ByteCount = 768, .Offset = 0x500, .Flags = 0x12345606})),
              "CDC ByteCount=768, Offset=256, Flags=123456.06 ToolsData");
    EXPECT_EQ(
        DescribeCDCHeader(Header({.Size = 0x10, .ByteCount = 0, .Offset = 0x3, .Flags = 0x5})),
        "CDC ByteCount=0, Offset=3, Flags=000000.05");
}

} // namespace
