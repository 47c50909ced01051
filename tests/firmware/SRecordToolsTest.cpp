// The whole-file check on S-record files made by outside tools: objcopy from
// binutils and srec_cat from SRecord.

#include "firmware/SRecord.h"
#include "firmware/SRecordFile.h"

#include "base/ChildProcess.h"
#include "common/TempDir.h"
#include "device/CaseName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

// One tool run and what its output must contain: `size` image bytes starting at address `offset`.
struct TToolCase {
    std::string name;
    std::string program;
    // Arguments with "IN" and "OUT" standing for the binary and the S-record file.
    std::vector<std::string> arguments;
    std::uint32_t offset;
    std::size_t size;
    char recordType; // the data record type the tool writes
    // Empty if the output must have no start record; the comparison then fails on any start
    // address.
    std::optional<std::uint32_t> startAddress;
};

// Shares the conversion between the tests. Convert appends to FImage, so it may be called once per
// test; a second call would double the image.
class SRecordFromTools : public ::testing::TestWithParam<TToolCase> {
protected:
    // Runs the tool on `size` bytes and returns the lines of its output.
    std::vector<std::string> Convert(const TToolCase& c) {
        // Since 37 is odd, the first 256 bytes all differ (0x0B, 0x30, 0x55 and so on), so shifted
        // or swapped bytes show up in the comparison.
        for (std::size_t i = 0; i < c.size; ++i)
            FImage += static_cast<char>((i * 37 + 11) & 0xFF);
        const std::string in = FFolder.File("image.bin");
        const std::string out = FFolder.File("image.srec");
        // Binary mode keeps byte values such as 0x0A unchanged, and the unnamed stream is closed
        // before the tool starts to read.
        std::ofstream(in, std::ios::binary) << FImage;
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments)
            arguments.push_back(a == "IN" ? in : a == "OUT" ? out : a);
        const TChildProcessResult run = RunChildProcess(c.program, arguments);
        // ASSERT macros need a void function, so a failure here is recorded and the function goes
        // on. The callers stop on their own checks of the returned lines.
        EXPECT_TRUE(run.Started) << c.program << " is not installed (scripts/deps test)";
        EXPECT_EQ(run.ExitCode, 0);
        std::vector<std::string> lines;
        const TFirmwareFileRead read = LoadSRecordFile(out, lines);
        EXPECT_EQ(read.Result, 0) << read.Error;
        return lines;
    }

    TTempDir FFolder;
    std::string FImage;
};

TEST_P(SRecordFromTools, PassTheCheckAndLoadTheImage) {
    const TToolCase& c = GetParam();
    const std::vector<std::string> lines = Convert(c);
    ASSERT_FALSE(lines.empty());

    const TSRecordFileSummary summary = CheckSRecordLines(lines);
    ASSERT_TRUE(summary.Ok()) << summary.error;
    // The end is inclusive: 1000 bytes at 0x4000 end at 0x43E7.
    EXPECT_EQ(summary.ranges, (std::vector<TSRecordRange>{
                                  {c.offset, static_cast<std::uint32_t>(c.offset + c.size - 1)}}));
    // Together with the single range of the same size, this total rules out a byte that is written
    // twice.
    EXPECT_EQ(summary.dataBytes, c.size);
    EXPECT_EQ(summary.startAddress, c.startAddress);

    // The parsed data records rebuild the image byte for byte.
    std::string image(c.size, '\0');
    for (const std::string& line : lines) {
        const TSRecord record = Parse(line);
        if (!IsDataRecord(record.type))
            continue;
        EXPECT_EQ(line[1], c.recordType) << line;
        // The range check above keeps the difference from going below 0 and the data inside the
        // image. A record at 0x4010 with offset 0x4000 goes to index 16.
        image.replace(record.address - c.offset, record.data.size(), record.data);
    }
    EXPECT_EQ(image, FImage);
}

TEST_P(SRecordFromTools, OneChangedDigitIsFound) {
    std::vector<std::string> lines = Convert(GetParam());
    // Keeps the middle line away from the header at the start and the closing records at the end;
    // with 5 lines the damaged index is 2.
    ASSERT_GT(lines.size(), 4u);
    const std::size_t damaged = lines.size() / 2;
    std::string& line = lines[damaged];
    // Counted from the end, two digits are the checksum and the next two the last data byte; this
    // is the upper digit of that byte.
    char& digit = line[line.size() - 4]; // a data byte, not the checksum
    // Always a different digit. The byte changes by a multiple of 16 below 256, so the low byte of
    // the sum changes as well, while the line length stays valid.
    digit = digit == '0' ? '1' : '0';
    const TSRecordFileSummary summary = CheckSRecordLines(lines);
    // errorLine counts from 1, the vector from 0.
    EXPECT_EQ(summary.errorLine, damaged + 1);
    EXPECT_NE(summary.error.find("Wrong checksum"), std::string::npos) << summary.error;
}

// The tools choose the address width unless told otherwise: 0x43E7 fits in 16 bits and gives S1,
// 0x7F000 needs S2 and 0x2000F700 needs S3. The second case would fit S2 and is forced to S3; its
// last byte is at 0x7FFFF. From objcopy the start address is expected to equal the offset, while
// srec_cat has one only where the argument sets it.
INSTANTIATE_TEST_SUITE_P(
    Tools, SRecordFromTools,
    ::testing::Values(TToolCase{"objcopy_application_S1",
                                "objcopy",
                                {"-I", "binary", "-O", "srec", "--change-addresses", "0x4000", "IN",
                                 "OUT"},
                                0x4000,
                                1000,
                                '1',
                                0x4000},
                      TToolCase{"objcopy_forced_S3_up_to_end_of_flash",
                                "objcopy",
                                {"-I", "binary", "-O", "srec", "--srec-forceS3",
                                 "--change-addresses", "0x7FC00", "IN", "OUT"},
                                0x7FC00,
                                0x400,
                                '3',
                                0x7FC00},
                      TToolCase{"srec_cat_S2_with_record_count",
                                "srec_cat",
                                {"IN", "-binary", "-offset", "0x7F000", "-o", "OUT", "-motorola"},
                                0x7F000,
                                80,
                                '2',
                                std::nullopt},
                      TToolCase{"srec_cat_S3_with_start_address",
                                "srec_cat",
                                {"IN", "-binary", "-offset", "0x2000F700", "-o", "OUT", "-motorola",
                                 "-execution-start-address=0x2000FBF0"},
                                0x2000F700,
                                0x900,
                                '3',
                                0x2000FBF0}),
    TCaseName());

} // namespace
