/*
 * Tests the whole-file check of S-record lines, the splitting of text into lines and the loading
 * of a file. Many inputs come from MakeSRecord, which computes a correct checksum unless the case
 * shifts it; handwritten lines cover faults in the count, the length and the hex digits. The check
 * takes lines that are already split, so its tests pass vectors directly, while the load tests go
 * through a temporary folder. Line numbers and character positions in the expected messages count
 * from 1.
 */
#include "firmware/SRecordFile.h"

#include "firmware/SRecordLines.h"

#include "common/TempDir.h"
#include "device/CaseName.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using TLines = std::vector<std::string>;

// One list of lines, without their line breaks, and the exact message expected for it, including
// the "Line n: " prefix.
struct TCheckCase {
    std::string name;
    TLines lines;
    std::string error; // empty: the file passes
};

class SRecordFileCheck : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(SRecordFileCheck, FindsTheFirstFaultyLine) {
    const TCheckCase& c = GetParam();
    const TSRecordFileSummary summary = CheckSRecordLines(c.lines);
    EXPECT_EQ(summary.error, c.error);
    // Ok() has to agree with the message: an empty error means a pass, even for a file with no
    // lines at all.
    EXPECT_EQ(summary.Ok(), c.error.empty());
    if (!c.error.empty()) {
        // The check stops at the faulty line: nothing after it is looked at.
        EXPECT_EQ(summary.lines, summary.errorLine);
        EXPECT_EQ(c.error, "Line " + std::to_string(summary.errorLine) + ": " +
                               c.error.substr(c.error.find(": ") + 2));
    }
}

// Gives S00600004844521B, the text HDR as a header record: $06+$48+$44+$52 is $E4, and its
// complement is the checksum $1B.
const std::string Header = MakeSRecord(0, 0, "484452");

// The checksum is the complement of the byte sum: $05+$40+$02+$03+$04 is $4E, so $B1 is right and
// a delta of 1 gives $B2. A line must have 4 + 2 * count characters; count $04 asks for 12, so 14
// are refused, and the length is reported although the checksum is wrong too. The address limits
// go by the last byte: two bytes at 0xFFFE end at 0xFFFF and pass, two at 0xFFFF do not. For S3
// that end does not fit in 32 bits, so a wrapped sum would hide the fault.
INSTANTIATE_TEST_SUITE_P(
    Files, SRecordFileCheck,
    ::testing::Values(
        TCheckCase{"every_accepted_type",
                   {Header, MakeSRecord(1, 0x4000, "0102"), MakeSRecord(2, 0x012345, "03"),
                    MakeSRecord(3, 0x2000F700, "4E75"), MakeSRecord(5, 3), MakeSRecord(7, 0),
                    MakeSRecord(8, 0), MakeSRecord(9, 0)},
                   ""},
        TCheckCase{"empty_file", {}, ""},
        TCheckCase{"wrong_checksum_in_data",
                   {Header, MakeSRecord(1, 0x4000, "0102"), MakeSRecord(1, 0x4002, "0304", 1),
                    MakeSRecord(9, 0)},
                   "Line 3: Wrong checksum $B2, expected $B1"},
        TCheckCase{"wrong_checksum_in_header",
                   {MakeSRecord(0, 0, "484452", -1)},
                   "Line 1: Wrong checksum $1A, expected $1B"},
        TCheckCase{"wrong_checksum_in_start_record",
                   {MakeSRecord(7, 0x2000FBF0, "", 0x10)},
                   "Line 1: Wrong checksum $FF, expected $EF"},
        TCheckCase{"count_larger_than_the_line",
                   {"S1060000AABBCC"},
                   "Line 1: No hex value () on position 15"},
        TCheckCase{"count_smaller_than_the_line",
                   {"S1040000AABBCC"},
                   "Line 1: Byte count $04 does not match the line length 14"},
        TCheckCase{"count_too_small_for_the_address",
                   {"S3030000000000"},
                   "Line 1: Byte count $03 does not match the line length 14"},
        TCheckCase{"characters_after_the_checksum",
                   {MakeSRecord(9, 0) + " "},
                   "Line 1: Byte count $03 does not match the line length 11"},
        TCheckCase{"short_line", {Header, "S10500"}, "Line 2: No address value (00) on position 5"},
        TCheckCase{
            "bad_hex", {Header, "S1050000AAXX00"}, "Line 2: No hex value (XX) on position 11"},
        TCheckCase{"empty_line_inside", {Header, "", MakeSRecord(9, 0)}, "Line 2: Null string"},
        TCheckCase{"record_count_agrees",
                   {MakeSRecord(1, 0, "00"), MakeSRecord(1, 1, "00"), MakeSRecord(5, 2)},
                   ""},
        TCheckCase{"record_count_disagrees",
                   {MakeSRecord(1, 0, "00"), MakeSRecord(1, 1, "00"), MakeSRecord(5, 3)},
                   "Line 3: Record count 3 differs from 2 data records"},
        TCheckCase{"S1_last_byte_at_FFFF", {MakeSRecord(1, 0xFFFE, "0102")}, ""},
        TCheckCase{"S1_past_FFFF",
                   {MakeSRecord(1, 0xFFFF, "0102")},
                   "Line 1: Data beyond the end of the address space at 0x0000FFFF"},
        TCheckCase{"S2_last_byte_at_FFFFFF", {MakeSRecord(2, 0xFFFFFF, "01")}, ""},
        TCheckCase{"S2_past_FFFFFF",
                   {MakeSRecord(2, 0xFFFFFE, "010203")},
                   "Line 1: Data beyond the end of the address space at 0x00FFFFFE"},
        TCheckCase{"S3_last_byte_at_FFFFFFFF", {MakeSRecord(3, 0xFFFFFFFC, "01020304")}, ""},
        TCheckCase{"S3_past_FFFFFFFF",
                   {MakeSRecord(3, 0xFFFFFFFD, "01020304")},
                   "Line 1: Data beyond the end of the address space at 0xFFFFFFFD"},
        TCheckCase{"S3_at_address_zero", {MakeSRecord(3, 0, "01")}, ""}),
    TCaseName());

TEST(SRecordFileCheck, SummarisesRangesHeaderAndStart) {
    const TSRecordFileSummary summary = CheckSRecordLines({
        Header,
        MakeSRecord(1, 0x4010, "0506"),       // out of order
        MakeSRecord(1, 0x4000, "0102030405"), // 0x4000 ... 0x4004
        MakeSRecord(1, 0x4005, "06"),         // touches the one before
        MakeSRecord(1, 0x4011, "070809"),     // overlaps 0x4010 ... 0x4011
        MakeSRecord(3, 0x0007FFFF, "FF"),     // single byte at the end of flash
        MakeSRecord(1, 0x5000, ""),           // no data: no range
        MakeSRecord(7, 0x2000FBF0),
    });
    ASSERT_TRUE(summary.Ok()) << summary.error;
    EXPECT_EQ(summary.header, "HDR");
    EXPECT_EQ(summary.lines, 8u);
    EXPECT_EQ(summary.dataRecords, 6u);
    // Adds up 2 + 5 + 1 + 3 + 1 + 0. The byte at 0x4011 comes in two records and counts twice, so
    // the total is one more than the 11 addresses in the ranges.
    EXPECT_EQ(summary.dataBytes, 12u);
    // Ranges are sorted and inclusive at both ends, and neighbours merge: 0x4000 to 0x4004 and
    // 0x4005 become one, as do 0x4010 to 0x4011 and 0x4011 to 0x4013. The gap from 0x4006 to
    // 0x400F keeps these two apart.
    EXPECT_EQ(summary.ranges,
              (std::vector<TSRecordRange>{{0x4000, 0x4005}, {0x4010, 0x4013}, {0x7FFFF, 0x7FFFF}}));
    ASSERT_TRUE(summary.startAddress.has_value());
    EXPECT_EQ(*summary.startAddress, 0x2000FBF0u);
}

// A lone data record passes, so neither a header nor an end record is required. The start address
// is then absent rather than 0, which would be a valid address.
TEST(SRecordFileCheck, AFileWithoutStartRecordHasNoStartAddress) {
    const TSRecordFileSummary summary = CheckSRecordLines({MakeSRecord(1, 0, "00")});
    EXPECT_TRUE(summary.Ok());
    EXPECT_FALSE(summary.startAddress.has_value());
    EXPECT_EQ(summary.header, "");
}

struct TSplitCase {
    std::string name;
    std::string text;
    TLines lines;
};

class SRecordSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SRecordSplit, SplitsAtEveryKindOfLineBreak) {
    EXPECT_EQ(SplitSRecordText(GetParam().text), GetParam().lines);
}

// A break ends a line rather than separating two, so a final break adds no empty line, and empty
// text gives no lines. CR LF counts as one break in that order only; LF CR leaves an empty line
// between.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, SRecordSplit,
    ::testing::Values(TSplitCase{"empty", "", {}},
                      TSplitCase{"no_break", "S9030000FC", {"S9030000FC"}},
                      TSplitCase{"crlf", "A\r\nB\r\n", {"A", "B"}},
                      TSplitCase{"lf", "A\nB\n", {"A", "B"}},
                      TSplitCase{"cr", "A\rB\r", {"A", "B"}},
                      TSplitCase{"mixed_without_final_break", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
                      TSplitCase{"empty_line_kept", "A\n\nB\n", {"A", "", "B"}},
                      TSplitCase{"lf_cr_is_two_breaks", "A\n\rB", {"A", "", "B"}}),
    TCaseName());

TEST(SRecordFileLoad, ReadsTheLinesOfAFile) {
    TTempDir folder;
    const std::string name = folder.File("app.s19");
    // Binary mode keeps CR LF as written on any platform. The unnamed stream closes at the end of
    // this statement, so the file is complete before it is loaded.
    std::ofstream(name, std::ios::binary) << Header << "\r\n" << MakeSRecord(9, 0) << "\r\n";
    std::vector<std::string> lines;
    const TFirmwareFileRead read = LoadSRecordFile(name, lines);
    ASSERT_EQ(read.Result, 0) << read.Error;
    EXPECT_EQ(lines, (TLines{Header, MakeSRecord(9, 0)}));
}

TEST(SRecordFileLoad, AMissingFileGivesTheSystemsReason) {
    TTempDir folder;
    // Starts with an entry to show that a failed load leaves the caller's lines as they were,
    // neither cleared nor extended.
    std::vector<std::string> lines{"untouched"};
    const TFirmwareFileRead read = LoadSRecordFile(folder.File("missing.s19"), lines);
    EXPECT_EQ(read.Result, -1);
    EXPECT_EQ(read.Error, "Error on opening file: " + folder.File("missing.s19") +
                              " No such file or directory");
    EXPECT_EQ(lines, TLines{"untouched"});
}

} // namespace
