// Random and mutated bytes through the stream-header decoders: run under the
// sanitizers, any read past the given bytes fails the test.
#include "device/CDCHeader.h"
#include "device/ESPReport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Applies to each of the two tests separately. Fewer rounds make the rare combinations, such as a
// valid header with a block that just fits, less likely to occur.
constexpr int Rounds = 20000;

// Seeded generator behind both tests. With a fixed seed a failing round comes again on the next
// run with the same standard library; the distribution's mapping may differ between libraries.
class ByteSource {
public:
    explicit ByteSource(std::uint32_t seed) : FRandom(seed) {}

    // Gives 0 to limit - 1. The limit must be at least 1, because 0 - 1 wraps round to the largest
    // size_t.
    std::size_t Below(std::size_t limit) {
        return std::uniform_int_distribution<std::size_t>(0, limit - 1)(FRandom);
    }

    std::string Bytes(std::size_t count) {
        std::string bytes(count, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(Below(256));
        return bytes;
    }

    // Random bytes that often begin like a real header, so the deeper paths run too.
    std::string Stream(std::string_view magic, std::size_t maxLength) {
        // The + 1 makes maxLength itself possible, and length 0 is possible too, so the decoders
        // also meet an empty input.
        std::string bytes = Bytes(Below(maxLength + 1));
        // The size check keeps replace from lengthening a short stream past the length that was
        // drawn.
        if (Below(2) == 0 && bytes.size() >= magic.size())
            bytes.replace(0, magic.size(), magic);
        return bytes;
    }

private:
    std::mt19937 FRandom;
};

TEST(DeviceHeaderFuzz, CDCDecodersStayInsideTheirBytes) {
    ByteSource source(20240611);
    const std::string magic(4, '\xBF');
    for (int round = 0; round < Rounds; ++round) {
        std::string stream = source.Stream(magic, 300);
        if (stream.size() >= 8 && source.Below(2) == 0) {
            // A small Size makes complete blocks likely.
            const char size[4] = {0, 0, 0, static_cast<char>(1 << source.Below(8))};
            // The explicit length 4 is needed because the array starts with zero bytes and has no
            // terminator. The last byte is 1, 2, 4 and so on up to 128, so a block of that Size
            // often fits into the 300 bytes at most.
            stream.replace(4, 4, size, 4);
        }
        TCDCHeaderBlock header;
        const int parsed = ParseCDCHeader(header, stream);
        const int complete = CDCBlockComplete(stream);
        ASSERT_TRUE(parsed >= -1 && parsed <= 1);
        // The two decoders may disagree in one way only: the header parses (0) but the block has
        // not fully arrived (1).
        ASSERT_TRUE(complete == parsed || (parsed == 0 && complete == 1));
        // The dump has a fixed width, also for a header that a failed parse left at its defaults
        // or half filled.
        ASSERT_EQ(DumpCDCHeader(header).size(), 78u);
        // The results of this call and the next are dropped; they run so that the sanitizers see
        // their reads.
        DescribeCDCHeader(header);
        CDCPendingBytes(header);
        ASSERT_GE(CDCUserNumber(header), 1u);
        ASSERT_LE(CDCUserNumber(header), 4u);

        // ExtractCDCBlock shortens the stream in place, so its size has to be kept beforehand.
        const std::size_t before = stream.size();
        const std::string data = ExtractCDCBlock(stream);
        if (complete == 0) {
            // The caller gets ByteCount bytes, but the stream loses the header and the full Size.
            // The two numbers are checked apart because they need not be equal.
            ASSERT_EQ(data.size(), header.ByteCount);
            ASSERT_EQ(before - stream.size(), CDCHeaderLength + header.Size);
        } else {
            // Without a complete block nothing may be consumed, or the bytes still to come would
            // no longer fit the start of their block.
            ASSERT_TRUE(data.empty());
            ASSERT_EQ(stream.size(), before);
        }
    }
}

TEST(DeviceHeaderFuzz, ESPDecodersStayInsideTheirBytes) {
    ByteSource source(19700101);
    for (int round = 0; round < Rounds; ++round) {
        std::string bytes = source.Stream(ReportMagic, 230);
        // Byte 5 is the value count. Drawing it from 0 to 29 gives frames that fit into the 230
        // bytes more often than a random byte would.
        if (bytes.size() >= 6 && source.Below(2) == 0)
            bytes[5] = static_cast<char>(source.Below(30));
        for (const bool headerOnly : {true, false}) {
            // Declared inside the loop so that the second mode does not start with what the first
            // one parsed.
            tReport report;
            const bool parsed = ParseReport(report, bytes, headerOnly);
            if (parsed) {
                ASSERT_LE(report.ValueCount, ReportMaxValues);
                ASSERT_LE(ReportLength(report), ReportMaxLength);
            }
            // Every reader, also on what a failed parse left behind.
            IsReportMagicAt8(bytes);
            const int embedded = FindEmbeddedReport(report);
            // The upper bound is inclusive: the result may equal ReportMaxValues, one past the
            // last value index.
            ASSERT_TRUE(embedded >= 0 && embedded <= static_cast<int>(ReportMaxValues));
            ASSERT_LE(ReportText(report).size(), ReportMaxValues * ReportValueLength);
            ASSERT_LE(ReportBytes(report).size(), ReportMaxLength);
            ASSERT_LT(NextBufferPtr(report), 0x80000u);
            ReportRateMs(report);
            ReportNVSKind(report);
            LegacyReportHeader(report, headerOnly);
            // The index runs to 29 whatever the report's own ValueCount is, so the reader has to
            // check it by itself.
            for (std::size_t i = 0; i < 30; ++i)
                ReportMeasurementValue(report, i);
            DumpReportWithValues(report, headerOnly);
            DumpReportCompact(report);
        }
    }
}

} // namespace
