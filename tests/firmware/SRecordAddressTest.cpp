/*
 * Pins down whether a data record of an S-record file is sent, skipped or rejected, depending on
 * its address and the memory target chosen. The parameterised test asks for the decision on single
 * addresses around the ends of each range. The remaining tests run whole files through the search
 * for the first rejected record, which reports a line number and a message. Skipped records do not
 * make that search fail.
 */
#include "firmware/SRecordAddress.h"

#include "firmware/SRecordLines.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

struct TAddressCase {
    std::string name;
    TSRecordTarget target;
    std::uint32_t address;
    // Skip and Reject differ in their effect on a file: a rejected address makes
    // FindRejectedRecord report it, a skipped one does not.
    TSRecordAction action;
    // Empty for Send. Otherwise it ends in the address as eight upper-case hex digits, so 0x4000
    // appears as 0x00004000.
    std::string message;
};

class SRecordAddressRules : public ::testing::TestWithParam<TAddressCase> {};

TEST_P(SRecordAddressRules, DecidePerDataRecord) {
    const TAddressCase& c = GetParam();
    const TSRecordDecision decision = ClassifyDataRecord(c.target, c.address);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.message, c.message);
}

using enum TSRecordTarget;
using enum TSRecordAction;

// Range ends are inclusive and tested from both sides. Application takes 0x4000 to 0x7FFFF; other
// addresses up to 0x00FFFFFF are rejected, and from 0x01000000 on they are skipped. Bootloader
// stops at 0x3FFF, one byte before the application starts. SystemCode takes 0x2000F700 to
// 0x2000FFFF and has no rejecting row: RAM from 0x20000000 up to that range is skipped with a
// message of its own.
INSTANTIATE_TEST_SUITE_P(
    RangeEnds, SRecordAddressRules,
    ::testing::Values(TAddressCase{"application_first", Application, 0x00004000, Send, ""},
                      TAddressCase{"application_last", Application, 0x0007FFFF, Send, ""},
                      TAddressCase{"application_below", Application, 0x00003FFF, Reject,
                                   "No Firmware address: 0x00003FFF"},
                      TAddressCase{"application_bootloader_record", Application, 0x00002000, Reject,
                                   "No Firmware address: 0x00002000"},
                      TAddressCase{"application_above", Application, 0x00080000, Reject,
                                   "No Firmware address: 0x00080000"},
                      TAddressCase{"application_last_flash_address", Application, 0x00FFFFFF,
                                   Reject, "No Firmware address: 0x00FFFFFF"},
                      TAddressCase{"application_first_beyond_flash", Application, 0x01000000, Skip,
                                   "No Flash address: 0x01000000"},
                      TAddressCase{"application_ram", Application, 0x20000000, Skip,
                                   "No Flash address: 0x20000000"},
                      TAddressCase{"bootloader_first", Bootloader, 0x00000000, Send, ""},
                      TAddressCase{"bootloader_last", Bootloader, 0x00003FFF, Send, ""},
                      TAddressCase{"bootloader_above", Bootloader, 0x00004000, Reject,
                                   "No Bootloader address: 0x00004000"},
                      TAddressCase{"bootloader_ram", Bootloader, 0xFFFFFFFF, Skip,
                                   "No Flash address: 0xFFFFFFFF"},
                      TAddressCase{"system_code_first", SystemCode, 0x2000F700, Send, ""},
                      TAddressCase{"system_code_last", SystemCode, 0x2000FFFF, Send, ""},
                      TAddressCase{"system_code_ram_below", SystemCode, 0x2000F6FF, Skip,
                                   "Ignore internal RAM address: 0x2000F6FF"},
                      TAddressCase{"system_code_ram_first", SystemCode, 0x20000000, Skip,
                                   "Ignore internal RAM address: 0x20000000"},
                      TAddressCase{"system_code_below_ram", SystemCode, 0x1FFFFFFF, Skip,
                                   "No internal RAM address: 0x1FFFFFFF"},
                      TAddressCase{"system_code_above_ram", SystemCode, 0x20010000, Skip,
                                   "No internal RAM address: 0x20010000"},
                      TAddressCase{"system_code_flash", SystemCode, 0x00004000, Skip,
                                   "No internal RAM address: 0x00004000"}),
    TCaseName());

// The S0 header carries address 0, which is below the application range, but only data records are
// judged by address, so it causes no rejection.
TEST(SRecordRejection, FindsTheFirstRecordOutsideTheFlashRangeBeforeAnythingIsSent) {
    const std::vector<std::string> lines = {
        MakeSRecord(0, 0, "41"),
        MakeSRecord(1, 0x4000, "0102"),
        MakeSRecord(3, 0x20000000, "03"), // skipped, not rejected
        MakeSRecord(1, 0x2000, "04"),
        MakeSRecord(1, 0x1000, "05"),
        MakeSRecord(9, 0x4000)};
    const auto rejection = FindRejectedRecord(lines, Application);
    ASSERT_TRUE(rejection.has_value());
    EXPECT_EQ(rejection->line, 4u);
    EXPECT_EQ(rejection->message, "No Firmware address: 0x00002000");

    const auto asBootloader = FindRejectedRecord(lines, Bootloader);
    ASSERT_TRUE(asBootloader.has_value());
    EXPECT_EQ(asBootloader->line, 2u);
    EXPECT_EQ(asBootloader->message, "No Bootloader address: 0x00004000");

    // Addresses outside the system code range are skipped, so even a file with nothing to send for
    // this target gives no rejection.
    EXPECT_FALSE(FindRejectedRecord(lines, SystemCode).has_value());
}

TEST(SRecordRejection, AFileInsideItsRangeIsNotRejected) {
    // Covers both ends of the application range and an address beyond flash. The last line is no
    // S-record, and the search passes over it, so a format error does not show up as a rejection.
    const std::vector<std::string> lines = {MakeSRecord(1, 0x4000, "01"),
                                            MakeSRecord(3, 0x0007FFFF, "02"),
                                            MakeSRecord(3, 0x01000000, "03"), "not a record"};
    EXPECT_FALSE(FindRejectedRecord(lines, Application).has_value());
}

} // namespace
