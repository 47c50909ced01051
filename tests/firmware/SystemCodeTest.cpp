/*
 * Checks the flash-programming routine that the build embeds as S-record lines. The first test
 * holds for whichever routine is embedded: the lines pass the whole-file check, stay in internal
 * RAM and start at the entry. The second applies only to the placeholder and is skipped otherwise;
 * the third tells the placeholder's header from other input.
 */
#include "firmware/SystemCode.h"

#include "firmware/SRecord.h"
#include "firmware/SRecordAddress.h"
#include "firmware/SRecordFile.h"
#include "firmware/SRecordLines.h"

#include <gtest/gtest.h>

namespace {

using namespace PramixColdFireMemory;

// Whatever routine the build embedded must pass the whole-file check, load
// only into internal RAM and start at the routine's entry.
TEST(SystemCode, TheEmbeddedRoutineIsASoundSRecordText) {
    const std::vector<std::string> lines = SystemCodeLines();
    ASSERT_FALSE(lines.empty());
    const TSRecordFileSummary summary = CheckSRecordLines(lines);
    ASSERT_TRUE(summary.Ok()) << summary.error;
    ASSERT_FALSE(summary.ranges.empty());
    EXPECT_GE(summary.ranges.front().first, InternalRAMFirst);
    // The first and last range bound all the others only if the ranges are in ascending order.
    EXPECT_LE(summary.ranges.back().last, InternalRAMLast);
    // Has to stop the test, since the next line dereferences the optional.
    ASSERT_TRUE(summary.startAddress.has_value());
    EXPECT_EQ(*summary.startAddress, SystemCodeEntry);
}

TEST(SystemCode, ThePlaceholderIsMarkedAndFillsTheRoutinesAddresses) {
    const std::vector<std::string> lines = SystemCodeLines();
    // GTEST_SKIP returns from the test, so the rest runs on a placeholder only.
    if (!IsSystemCodePlaceholder(lines))
        GTEST_SKIP() << "built with a real flash-programming routine";
    const TSRecordFileSummary summary = CheckSRecordLines(lines);
    EXPECT_EQ(summary.header, SystemCodePlaceholderHeader);
    // Every data record is one the update sends, and one starts at the entry.
    bool entryLoaded = false;
    for (const std::string& line : lines) {
        const TSRecord record = Parse(line);
        if (!IsDataRecord(record.type))
            continue;
        EXPECT_EQ(ClassifyDataRecord(TSRecordTarget::SystemCode, record.address).action,
                  TSRecordAction::Send)
            << line;
        // A record must begin exactly at the entry; one that merely covers it does not count.
        entryLoaded = entryLoaded || record.address == SystemCodeEntry;
    }
    EXPECT_TRUE(entryLoaded);
}

TEST(SystemCode, OnlyTheMarkedHeaderCountsAsPlaceholder) {
    const std::string marker(SystemCodePlaceholderHeader);
    std::string markerHex;
    // The cast keeps a byte from 0x80 up from being sign-extended into a large number.
    for (char c : marker)
        markerHex += IntToHex(static_cast<unsigned char>(c), 2);
    const std::string entry = MakeSRecord(7, SystemCodeEntry);
    EXPECT_TRUE(IsSystemCodePlaceholder({MakeSRecord(0, 0, markerHex), entry}));
    EXPECT_FALSE(IsSystemCodePlaceholder({MakeSRecord(0, 0, "524F5554494E45"), entry}));
    EXPECT_FALSE(IsSystemCodePlaceholder({entry}));
    // An empty list is simply not a placeholder.
    EXPECT_FALSE(IsSystemCodePlaceholder({}));
}

} // namespace
