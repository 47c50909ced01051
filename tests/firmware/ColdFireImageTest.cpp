// What a ColdFire file will do to a device, worked out before it is touched:
// the packing of records into write commands, the refusals and the notes.

#include "firmware/ColdFireImage.h"

#include "firmware/SRecordLines.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// `n` bytes counting up from `seed`, as hex digits.
std::string PatternHex(std::size_t n, int seed = 0) {
    // Two upper- or lower-case digits per byte from IntToHex; the mask with 0xFF wraps the count,
    // so PatternHex(3, 255) counts FF, 00, 01 instead of running into three digits.
    std::string hex;
    for (std::size_t i = 0; i < n; ++i)
        hex += IntToHex(static_cast<unsigned>((seed + static_cast<int>(i)) & 0xFF), 2);
    return hex;
}

// Must count exactly as PatternHex does: the tests feed PatternHex to MakeSRecord and compare the
// resulting write with PatternBytes, so a change to the formula in one has to be made in the
// other.
std::string PatternBytes(std::size_t n, int seed = 0) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i)
        bytes += static_cast<char>((seed + static_cast<int>(i)) & 0xFF);
    return bytes;
}

// A command as the table shows it: where, how many bytes, lines finished.
struct TShape {
    // Flash address as the record gives it; PackStagingWrites adds no staging offset, so the
    // tables below use 0x4000 and not 0x30004000.
    std::uint32_t address;
    std::size_t size;
    // A file line counts for the command that carries its last byte, so a command that ends inside
    // a record does not count that record's line.
    std::size_t lines;
    bool operator==(const TShape&) const = default;
};

// GoogleTest finds this overload by its name and argument type and prints a failed comparison as
// addresses and sizes instead of raw object bytes.
void PrintTo(const TShape& s, std::ostream* os) {
    *os << "{0x" << IntToHex(s.address, 8) << ", " << s.size << ", " << s.lines << "}";
}

// A record without its content: the test fills in the bytes, and line is the 1-based number of the
// line in the file that holds it.
struct TRecordLayout {
    std::uint32_t address;
    std::size_t size;
    std::size_t line;
};

struct TPackCase {
    const char* name;
    std::vector<TRecordLayout> records;
    // Number of lines in the whole file, which may be larger than the line of the last record when
    // lines without data follow it.
    std::size_t lines;
    std::vector<TShape> commands;
};

// GetParam() gives the layout to pack together with the commands expected from it.
class StagingPacking : public testing::TestWithParam<TPackCase> {};

// Checks a packing twice: the shapes must match the table, and replaying the commands into a map
// must leave the same bytes as replaying the records one by one.
TEST_P(StagingPacking, JoinsAdjacentBytesAndStagesTheSameBytes) {
    std::vector<TStagedRecord> records;
    int seed = 0;
    for (const TRecordLayout& layout : GetParam().records) {
        records.push_back({layout.address, PatternBytes(layout.size, seed), layout.line});
        // A different start for each record makes overlapping records disagree about a byte. In
        // the overlap case 0x4008 holds 8 from the first record and 37 from the second, so a wrong
        // order shows up.
        seed += 37;
    }
    // The total line count is handed over separately because the records alone do not tell how
    // many lines follow the last of them.
    const std::vector<TStagingWrite> writes = PackStagingWrites(records, GetParam().lines);

    std::vector<TShape> shapes;
    for (const TStagingWrite& write : writes) {
        EXPECT_LE(write.data.size(), PramixColdFireStaging::MaxWriteData);
        shapes.push_back({write.address, write.data.size(), write.lines});
    }
    // Compares the order as well as the content, since commands are sent in the order of the
    // vector.
    EXPECT_EQ(shapes, GetParam().commands);
    // Every address holds the same byte as with one command per record.
    std::map<std::uint32_t, char> perRecord;
    // Assignment in file order lets a later record replace the byte of an earlier one, which is
    // the result the packed commands have to reproduce.
    for (const TStagedRecord& record : records)
        for (std::size_t i = 0; i < record.data.size(); ++i)
            perRecord[record.address + static_cast<std::uint32_t>(i)] = record.data[i];
    std::map<std::uint32_t, char> packed;
    for (const TStagingWrite& write : writes)
        for (std::size_t i = 0; i < write.data.size(); ++i)
            packed[write.address + static_cast<std::uint32_t>(i)] = write.data[i];
    // Map equality covers the keys too, so a byte that was dropped or written to an extra address
    // fails here as well as a wrong value.
    EXPECT_EQ(packed, perRecord);
}

INSTANTIATE_TEST_SUITE_P(Cases, StagingPacking,
                         testing::Values(
                             // Eight 16-byte records after an S0 line, an S7 line at the end.
                             TPackCase{"SixteenByteRecordsFillCommands",
                                       {{0x4000, 16, 2},
                                        {0x4010, 16, 3},
                                        {0x4020, 16, 4},
                                        {0x4030, 16, 5},
                                        {0x4040, 16, 6},
                                        {0x4050, 16, 7},
                                        {0x4060, 16, 8},
                                        {0x4070, 16, 9}},
                                       10,
                                       {{0x4000, 121, 8}, {0x4079, 7, 2}}},
                             TPackCase{"GapStartsANewCommand",
                                       {{0x4000, 16, 1}, {0x4020, 16, 2}},
                                       2,
                                       {{0x4000, 16, 1}, {0x4020, 16, 1}}},
                             TPackCase{"LongRecordInPieces",
                                       {{0x4000, 250, 1}},
                                       1,
                                       {{0x4000, 121, 0}, {0x4079, 121, 0}, {0x40F2, 8, 1}}},
                             TPackCase{"RecordBelowThePreviousIsNotJoined",
                                       {{0x4010, 16, 1}, {0x4000, 16, 2}},
                                       2,
                                       {{0x4010, 16, 1}, {0x4000, 16, 1}}},
                             TPackCase{"OverlapKeepsTheFileOrder",
                                       {{0x4000, 16, 1}, {0x4008, 8, 2}, {0x4010, 4, 3}},
                                       3,
                                       {{0x4000, 16, 1}, {0x4008, 12, 2}}},
                             TPackCase{"LinesWithoutDataGoWithTheNextRecord",
                                       {{0x4000, 4, 3}, {0x4004, 4, 6}},
                                       7,
                                       {{0x4000, 8, 7}}}),
                         TCaseName());

// One file that must be refused, with the three parts of the fault it must report.
struct TRefusalCase {
    const char* name;
    TSRecordTarget target;
    std::vector<std::string> lines;
    std::int32_t result;
    // Stays empty when no single address is to blame, as with a checksum fault or a file without
    // usable data.
    std::string info;
    std::string error; // the start of the error text
};

class ColdFireImageRefusal : public testing::TestWithParam<TRefusalCase> {};

// The fault is judged for the file as a whole: even where good records come before the bad one, no
// write may be left over that a caller could send.
TEST_P(ColdFireImageRefusal, RefusesTheWholeFileWithNothingToSend) {
    const TColdFireImage image = TColdFireImage::FromLines(GetParam().lines, GetParam().target);
    EXPECT_FALSE(image.Ok());
    EXPECT_EQ(image.Fault().result, GetParam().result);
    EXPECT_EQ(image.Fault().info, GetParam().info);
    // rfind with position 0 can only match at the start, so this is a prefix test; the full text
    // is printed when it fails.
    EXPECT_EQ(image.Fault().error.rfind(GetParam().error, 0), 0u) << image.Fault().error;
    EXPECT_TRUE(image.Writes().empty());
}

const std::string Header = MakeSRecord(0, 0, "48454C4C4F");
const std::string AppRecord = MakeSRecord(3, 0x4000, PatternHex(16));

// The address in the info is the first one outside the range, not the start of the record. Sixteen
// bytes at 0x7FFF8 reach 0x80007, and the fault names 0x00080000; at 0x3FF8 the bootloader's limit
// gives 0x00004000. A record at 0x20000000 is no fault by itself, but a file with nothing else has
// no data to send and is refused with an empty info.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColdFireImageRefusal,
    testing::Values(
        TRefusalCase{"ApplicationRecordAt0x2000",
                     TSRecordTarget::Application,
                     {Header, AppRecord, MakeSRecord(3, 0x2000, PatternHex(16))},
                     -15,
                     "No Firmware address: 0x00002000",
                     "Transmit canceled: Not a firmware file"},
        TRefusalCase{"BootloaderFileWithAnApplicationRecord",
                     TSRecordTarget::Bootloader,
                     {MakeSRecord(1, 0x0000, PatternHex(16)), AppRecord},
                     -14,
                     "No Bootloader address: 0x00004000",
                     "Transmit canceled: Not a bootloader file"},
        TRefusalCase{"RecordThatEndsAboveTheApplication",
                     TSRecordTarget::Application,
                     {AppRecord, MakeSRecord(3, 0x7FFF8, PatternHex(16))},
                     -15,
                     "No Firmware address: 0x00080000",
                     "Transmit canceled: Not a firmware file"},
        TRefusalCase{"RecordThatEndsAboveTheBootloader",
                     TSRecordTarget::Bootloader,
                     {MakeSRecord(1, 0x3FF8, PatternHex(16))},
                     -14,
                     "No Bootloader address: 0x00004000",
                     "Transmit canceled: Not a bootloader file"},
        TRefusalCase{"ChecksumFault",
                     TSRecordTarget::Application,
                     {Header, MakeSRecord(3, 0x4000, PatternHex(16), 1)},
                     -4,
                     "",
                     "Line 2: Wrong checksum"},
        TRefusalCase{"EmptyLine",
                     TSRecordTarget::Application,
                     {AppRecord, "", AppRecord},
                     -4,
                     "",
                     "Line 2: Null string"},
        TRefusalCase{"NoDataInTheApplicationRange",
                     TSRecordTarget::Application,
                     {Header, MakeSRecord(3, 0x20000000, PatternHex(16))},
                     -15,
                     "",
                     "Transmit canceled: the file holds no data for the firmware range"},
        TRefusalCase{"RoutineWithoutDataInItsRange",
                     TSRecordTarget::SystemCode,
                     {MakeSRecord(3, 0x20000000, PatternHex(16))},
                     -8,
                     "",
                     "Transmit canceled: the file holds no data for the flash routine"}),
    TCaseName());

// Skipped and data-free lines must still be counted, so the progress reaches the end of the file
// although only one of the four lines is sent.
TEST(ColdFireImage, RecordAtTheTopIsSentAndOneInRamIsSkippedWithANote) {
    const TColdFireImage image = TColdFireImage::FromLines(
        {Header, MakeSRecord(3, 0x7FFF0, PatternHex(16)), MakeSRecord(3, 0x20000000, PatternHex(8)),
         MakeSRecord(7, 0x4000)},
        TSRecordTarget::Application);
    // Fatal assertions, because the checks below index the first write and would read past an
    // empty vector.
    ASSERT_TRUE(image.Ok()) << image.Fault().error;
    ASSERT_EQ(image.Writes().size(), 1u);
    EXPECT_EQ(image.Writes()[0].address, 0x7FFF0u);
    EXPECT_EQ(image.Writes()[0].data, PatternBytes(16));
    EXPECT_EQ(image.Writes()[0].lines, 4u);
    // No write follows the skipped record, so its note has no command to travel with and ends up
    // here.
    EXPECT_EQ(image.TrailingNotes(), std::vector<std::string>{"No Flash address: 0x20000000"});
    EXPECT_EQ(image.First(), 0x7FFF0u);
    // The range is inclusive: 16 bytes from 0x7FFF0 end at 0x7FFFF, the highest address an
    // application may use.
    EXPECT_EQ(image.Last(), 0x7FFFFu);
    EXPECT_EQ(image.SentRecords(), 1u);
}

// Notes are attached to the write that follows the skipped record, which keeps messages in file
// order when the writes are sent one after another.
TEST(ColdFireImage, NotesOfSkippedRecordsGoBeforeTheNextWrite) {
    const TColdFireImage image = TColdFireImage::FromLines(
        {MakeSRecord(3, 0x4000, PatternHex(4)), MakeSRecord(3, 0x20000000, PatternHex(8)),
         MakeSRecord(3, 0x4100, PatternHex(4))},
        TSRecordTarget::Application);
    ASSERT_TRUE(image.Ok()) << image.Fault().error;
    ASSERT_EQ(image.Writes().size(), 2u);
    EXPECT_TRUE(image.Writes()[0].notes.empty());
    EXPECT_EQ(image.Writes()[1].notes, std::vector<std::string>{"No Flash address: 0x20000000"});
    EXPECT_TRUE(image.TrailingNotes().empty());
}

// The second record overwrites the upper half of the first, so 0x4000 to 0x4003 read 11 11 22 22.
TEST(ColdFireImage, TheLastRecordThatWritesAnAddressDefinesItsByte) {
    const TColdFireImage image =
        TColdFireImage::FromLines({MakeSRecord(3, 0x4000, "11111111"),
                                   MakeSRecord(3, 0x4002, "2222"), MakeSRecord(3, 0x4010, "33")},
                                  TSRecordTarget::Application);
    ASSERT_TRUE(image.Ok());
    EXPECT_EQ(image.ByteAt(0x4001), 0x11);
    EXPECT_EQ(image.ByteAt(0x4003), 0x22);
    EXPECT_EQ(image.Defined(), (std::vector<TSRecordRange>{{0x4000, 0x4003}, {0x4010, 0x4010}}));
    // Counts the bytes of the records, 4 + 2 + 1, and not the five distinct addresses that
    // Defined() covers.
    EXPECT_EQ(image.Bytes(), 7u);
}

// One shared byte is enough to be flagged: the record at 0x7EFF8 reaches 0x7F007, while the one at
// 0x7EFF0 ends at 0x7EFFF, just below the block. At the upper side 0x7F040 still touches it and
// 0x7F050 does not.
TEST(ColdFireImage, OnlyApplicationDataInTheConfigurationBlockIsFlagged) {
    auto flagged = [](std::uint32_t address, TSRecordTarget target) {
        return TColdFireImage::FromLines({MakeSRecord(3, address, PatternHex(16))}, target)
            .WritesConfigurationBlock();
    };
    EXPECT_TRUE(flagged(0x7F000, TSRecordTarget::Application));
    EXPECT_TRUE(flagged(0x7EFF8, TSRecordTarget::Application));
    EXPECT_TRUE(flagged(0x7F040, TSRecordTarget::Application));
    EXPECT_FALSE(flagged(0x7F050, TSRecordTarget::Application));
    EXPECT_FALSE(flagged(0x7EFF0, TSRecordTarget::Application));
    EXPECT_FALSE(flagged(0x0000, TSRecordTarget::Bootloader));
}

} // namespace
