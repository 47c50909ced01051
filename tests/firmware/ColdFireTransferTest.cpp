// The ColdFire update's device steps against a link that records the
// commands and answers memory reads from a map: what is sent, in which
// order, and how answers and failures are judged.

#include "firmware/ColdFireTransfer.h"
#include "firmware/FakeColdFireLink.h"

#include "firmware/FirmwareResult.h"
#include "firmware/SRecordLines.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

// The expected command: two command bytes, the address with its high byte first, then the data.
// For 0x30004000 the header is 85 20 30 00 40 00, six bytes.
std::string Write(std::uint32_t address, const std::string& data) {
    return std::string("\x85\x20", 2) + BigEndian32(address) + data;
}

// The blocks leave gaps: each 64 bytes are followed by 64 untouched ones, and the last block
// starts at 0x30004000 + 63 * 0x80 = 0x30005F80. The count of transmitted bytes therefore is 4096,
// half of the span.
TEST(ColdFireTransfer, ClearCheckSumRangeWrites64BytesOfFFEvery128Bytes) {
    TFakeLink link;
    EXPECT_EQ(TColdFireTransfer(link).ClearCheckSumRange(), PramixFW::NoError);
    ASSERT_EQ(link.Commands.size(), 64u);
    for (std::uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(link.Commands[i], Write(0x30004000 + i * 0x80, std::string(64, '\xFF'))) << i;
    EXPECT_EQ(link.Transmitted_, 64u * 64u);
    EXPECT_TRUE(link.HasMessage("Clearing RAM finished", mkInfo));
}

// Three writes pass and the fourth fails; the remaining blocks must not be tried, and the code of
// the failed write is returned unchanged.
TEST(ColdFireTransfer, ClearCheckSumRangeStopsAtTheFirstFailure) {
    TFakeLink link;
    link.FailWritesFrom = 3;
    EXPECT_EQ(TColdFireTransfer(link).ClearCheckSumRange(), PramixFW::NoConnection);
    EXPECT_EQ(link.Commands.size(), 3u);
    EXPECT_TRUE(link.HasMessage("Transmit canceled: No connection", mkErrorBox));
}

// The 200 bytes end at 0x40C7, so the second record at 0x40C8 joins them. The 216 bytes are cut
// into 121 and 95, and each command goes to its flash address plus 0x30000000.
TEST(ColdFireTransfer, ApplicationGoesIntoStagingInPackedCommands) {
    TFakeLink link;
    const std::string first = TestPattern(200, 1);
    const std::string second = TestPattern(16, 2);
    const TColdFireImage image = TColdFireImage::FromLines(
        {MakeSRecord(3, 0x4000, HexDigits(first)), MakeSRecord(3, 0x40C8, HexDigits(second))},
        TSRecordTarget::Application);
    ASSERT_TRUE(image.Ok()) << image.Fault().error;
    EXPECT_EQ(TColdFireTransfer(link).Transmit(image), PramixFW::NoError);
    const std::string all = first + second;
    ASSERT_EQ(link.Commands.size(), 2u);
    EXPECT_EQ(link.Commands[0], Write(0x30004000, all.substr(0, 121)));
    EXPECT_EQ(link.Commands[1], Write(0x30004079, all.substr(121)));
    // The range is kept in flash addresses, without the staging offset: 0x4000 + 216 - 1 = 0x40D7.
    EXPECT_EQ(link.First, 0x4000u);
    EXPECT_EQ(link.Last_, 0x40D7u);
    // Progress counts file lines and not commands. The first command finishes no line, the second
    // finishes both.
    EXPECT_EQ(link.Advanced, 2);
    EXPECT_TRUE(link.HasMessage("Transmitting user code finished: 0x0000D8 (216) Bytes", mkInfo));
}

// System code is sent to the address in its record, without the staging offset. The record at
// 0x20000000 lies outside the routine's range and is skipped, so only two bytes are sent.
TEST(ColdFireTransfer, TheRoutineGoesIntoRamAndLeavesTheRangeOfTheCode) {
    TFakeLink link;
    const TColdFireImage routine = TColdFireImage::FromLines(
        {MakeSRecord(3, 0x2000F700, "4E75"), MakeSRecord(3, 0x20000000, "4E71")},
        TSRecordTarget::SystemCode);
    ASSERT_TRUE(routine.Ok());
    EXPECT_EQ(TColdFireTransfer(link).Transmit(routine), PramixFW::NoError);
    EXPECT_EQ(link.Commands, std::vector<std::string>{Write(0x2000F700, "\x4E\x75")});
    // The range must keep describing the user code sent earlier, because it tells the routine what
    // to program; a transfer of the routine that reset or extended it would make the routine
    // program the wrong area.
    EXPECT_EQ(link.First, 0x12345678u);
    EXPECT_EQ(link.Last_, 0x12345678u);
    EXPECT_TRUE(link.HasMessage("Transmitting system code finished: 0x000002 (2) Bytes", mkInfo));
}

// The records lie 0x100 apart, so none can be joined and 40 commands are due. Stopping after two
// shows that the cancel state is asked between single commands.
TEST(ColdFireTransfer, CancelStopsBetweenCommandsWithoutTheFinishedMessage) {
    TFakeLink link;
    link.CancelAfter = 2;
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < 40; ++i)
        lines.push_back(MakeSRecord(3, 0x4000 + i * 0x100, HexDigits(TestPattern(16, 0))));
    const TColdFireImage image = TColdFireImage::FromLines(lines, TSRecordTarget::Application);
    EXPECT_EQ(TColdFireTransfer(link).Transmit(image), PramixFW::Canceled);
    EXPECT_EQ(link.Commands.size(), 2u);
    EXPECT_TRUE(link.HasMessage("Canceled by user", mkInfo));
    EXPECT_FALSE(link.HasMessageStarting("Transmitting user code finished"));
}

// The message takes its reason from DeviceErrorText and names the flash address of the failed
// write, 0x5000, not its staging address.
TEST(ColdFireTransfer, ADeviceThatStopsAnsweringEndsTheTransferWithItsReason) {
    TFakeLink link;
    link.FailWritesFrom = 1;
    const TColdFireImage image =
        TColdFireImage::FromLines({MakeSRecord(3, 0x4000, HexDigits(TestPattern(16, 0))),
                                   MakeSRecord(3, 0x5000, HexDigits(TestPattern(16, 0)))},
                                  TSRecordTarget::Application);
    EXPECT_EQ(TColdFireTransfer(link).Transmit(image), PramixFW::NoConnection);
    EXPECT_EQ(link.Commands.size(), 1u);
    EXPECT_TRUE(
        link.HasMessage("Transmit canceled: connection refused (at 0x00005000)", mkErrorBox));
    EXPECT_FALSE(link.HasMessageStarting("Transmitting user code finished"));
}

// The size is checked before anything is sent. The limit of 121 data bytes gives, with the six
// header bytes, a command of 127 bytes.
TEST(ColdFireTransfer, WriteRAMRefusesMoreThan121Bytes) {
    TFakeLink link;
    TColdFireTransfer transfer(link);
    EXPECT_EQ(transfer.WriteRAM(0x4000, 0x30000000, TestPattern(122, 0)),
              PramixFW::InvalidParameter);
    EXPECT_TRUE(link.Commands.empty());
    EXPECT_EQ(transfer.WriteRAM(0x4000, 0x30000000, TestPattern(121, 0)), PramixFW::NoError);
    EXPECT_EQ(link.Commands.size(), 1u);
    EXPECT_EQ(link.Commands[0].size(), 127u);
}

// Each argument is already a string of four bytes, and the order of the arguments is the order of
// the addresses 0x2000F604, 0x2000F608 and 0x2000F60C.
TEST(ColdFireTransfer, InitSystemCodeSendsTheThreeWordsUntilOneFails) {
    TFakeLink link;
    EXPECT_EQ(TColdFireTransfer(link).InitSystemCode(BigEndian32(0x30004000),
                                                     BigEndian32(0x3007FFFF), BigEndian32(0x4000)),
              PramixFW::NoError);
    EXPECT_EQ(link.Commands, (std::vector<std::string>{Write(0x2000F604, BigEndian32(0x30004000)),
                                                       Write(0x2000F608, BigEndian32(0x3007FFFF)),
                                                       Write(0x2000F60C, BigEndian32(0x4000))}));
    EXPECT_TRUE(link.HasMessage("Initializing finished", mkInfo));

    // A fresh link, since the first one already holds three commands and its count would trigger
    // the failure at once.
    TFakeLink failing;
    failing.FailWritesFrom = 1;
    EXPECT_EQ(TColdFireTransfer(failing).InitSystemCode("1234", "5678", "9ABC"),
              PramixFW::NoConnection);
    // The second word failed, so the third was not tried; otherwise the routine could be taken for
    // initialized with an incomplete set.
    EXPECT_EQ(failing.Commands.size(), 1u);
    EXPECT_TRUE(failing.HasMessage("Initializing system code: No connection", mkErrorBox));
}

// A status word as the device holds it, with the result and message it leads to.
struct TStatusCase {
    const char* name;
    std::uint32_t status;
    std::int32_t result;
    const char* text;
};

class ProgrammingStatus : public testing::TestWithParam<TStatusCase> {};

// Puts the status into the fake memory and lets the transfer read and judge it.
TEST_P(ProgrammingStatus, IsJudgedByTheTable) {
    TFakeLink link;
    // The word lies in memory with its high byte first, so the transfer has to assemble it in that
    // order; reversed, 0x30 would arrive as 0x30000000.
    const std::string word = BigEndian32(GetParam().status);
    for (std::uint32_t i = 0; i < 4; ++i)
        link.Memory[TColdFireTransfer::StatusAddress + i] = static_cast<std::uint8_t>(word[i]);
    EXPECT_EQ(TColdFireTransfer(link).CheckProgrammingStatus(), GetParam().result);
    // The kind follows from the result: 0 is reported as information, any other code as an error
    // box.
    EXPECT_TRUE(link.HasMessage(GetParam().text, GetParam().result == 0 ? mkInfo : mkErrorBox));
    // One read of four bytes; the status is neither polled nor fetched byte by byte.
    EXPECT_EQ(link.ReadSizes, std::vector<std::uint8_t>{4});
}

// Only the listed values are failures, and the entire word is compared: 0x30 is a failed verify,
// but 0x80000030 is not, although its low byte is the same. A value that is not listed, such as
// 0x77, counts as success.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgrammingStatus,
    testing::Values(
        TStatusCase{"Zero", 0x00, 0, "Programming successful"},
        TStatusCase{"EraseBlock0Protected", 0x02, -6, "Erase Block0 failed as flash is protected"},
        TStatusCase{"EraseBlock0Sequence", 0x03, -6,
                    "Erase Block0 failed due to a bad erase sequence"},
        TStatusCase{"EraseAllProtected", 0x12, -6, "Erase All Blocks failed as flash is protected"},
        TStatusCase{"EraseAllSequence", 0x13, -6,
                    "Erase All Blocks failed due to a bad erase sequence"},
        TStatusCase{"WriteAllProtected", 0x22, -6, "Write All Blocks failed as flash is protected"},
        TStatusCase{"WriteAllSequence", 0x23, -6,
                    "Write All Blocks failed due to a bad erase sequence"},
        TStatusCase{"Verify", 0x30, -6, "Verify failed"},
        TStatusCase{"Checksum", 0x40, -6, "Checksum write failed"},
        TStatusCase{"OtherValue", 0x77, 0, "Programming successful"},
        TStatusCase{"TopBitSet", 0x80000030, 0, "Programming successful"}),
    TCaseName());

// Both links give a short read. The message tells them apart: an empty answer is called nothing
// received, while a partial one is shown in hex after the result text.
TEST(ColdFireTransfer, AStatusThatCannotBeReadIsAReadError) {
    TFakeLink nothing;
    EXPECT_EQ(TColdFireTransfer(nothing).CheckProgrammingStatus(), PramixFW::ReadError);
    EXPECT_TRUE(
        nothing.HasMessage("Error reading programming status: nothing received", mkErrorBox));
    TFakeLink partial;
    partial.Memory[TColdFireTransfer::StatusAddress] = 0xAB;
    EXPECT_EQ(TColdFireTransfer(partial).CheckProgrammingStatus(), PramixFW::ReadError);
    EXPECT_TRUE(
        partial.HasMessage("Error reading programming status: Read error read=AB", mkErrorBox));
}

// The inputs are the code of the status check, the code of the verification, and whether the
// verification really ran and matched.
struct TOutcomeCase {
    const char* name;
    std::int32_t status;
    std::int32_t verification;
    bool verified;
    TBootloaderOutcome outcome;
};

class BootloaderRun : public testing::TestWithParam<TOutcomeCase> {};

// JudgeBootloaderRun needs no link, so the table can combine codes freely.
TEST_P(BootloaderRun, IsSuccessOnlyWhenStatusOrVerificationConfirmsIt) {
    EXPECT_EQ(JudgeBootloaderRun(GetParam().status, GetParam().verification, GetParam().verified),
              GetParam().outcome);
}

// A status that could not be read, -5, is open: a matching verification turns it into 0, a
// difference into -6, and without either it stays -5. The flag of the outcome is false for -6 and
// -10 and true for 0, -5 and -3, so a verification that merely could not read does not clear it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootloaderRun,
    testing::Values(TOutcomeCase{"StatusSuccessVerified", 0, 0, true, {0, true}},
                    TOutcomeCase{"StatusSuccessVerificationOff", 0, 0, false, {0, true}},
                    TOutcomeCase{"StatusFailureStaysInTheBootloader", -6, 0, false, {-6, false}},
                    TOutcomeCase{
                        "StatusReadTimeoutStaysInTheBootloader", -10, 0, false, {-10, false}},
                    TOutcomeCase{"UnreadStatusVerifiedIsSuccess", -5, 0, true, {0, true}},
                    TOutcomeCase{"UnreadStatusNotVerifiedIsNoSuccess", -5, 0, false, {-5, true}},
                    TOutcomeCase{"UnreadStatusVerificationUnreadable", -5, -5, false, {-5, true}},
                    TOutcomeCase{"FlashDiffersStaysInTheBootloader", 0, -6, false, {-6, false}},
                    TOutcomeCase{"UnreadStatusFlashDiffers", -5, -6, false, {-6, false}},
                    TOutcomeCase{"VerificationCouldNotRead", 0, -3, false, {-3, true}}),
    TCaseName());

class VerifyAgainstMemory : public testing::Test {
protected:
    void SetUp() override {
        // 600 bytes at 0x4000 and 3 more at 0x7FFFD, with a gap between that
        // the device holds erased.
        const std::string low = TestPattern(600, 3);
        const std::string high = TestPattern(3, 9);
        Image = TColdFireImage::FromLines({MakeSRecord(3, 0x4000, HexDigits(low.substr(0, 250))),
                                           MakeSRecord(3, 0x40FA, HexDigits(low.substr(250, 250))),
                                           MakeSRecord(3, 0x41F4, HexDigits(low.substr(500))),
                                           MakeSRecord(3, 0x7FFFD, HexDigits(high))},
                                          TSRecordTarget::Application);
        ASSERT_TRUE(Image.Ok()) << Image.Fault().error;
        for (std::uint32_t at = 0x4000; at <= 0x7FFFF; ++at)
            Link.Memory[at] = 0xFF;
        for (std::uint32_t i = 0; i < low.size(); ++i)
            Link.Memory[0x4000 + i] = static_cast<std::uint8_t>(low[i]);
        for (std::uint32_t i = 0; i < high.size(); ++i)
            Link.Memory[0x7FFFD + i] = static_cast<std::uint8_t>(high[i]);
    }
    static constexpr std::uint32_t Staged = 0x7FFFF - 0x4000 + 1;
    TFakeLink Link;
    TColdFireImage Image;
};

TEST_F(VerifyAgainstMemory, ReadsTheWholeStagedRangeInReadsOfAtMost255) {
    EXPECT_EQ(TColdFireTransfer(Link).Verify(Image), PramixFW::NoError);
    std::uint32_t read = 0;
    for (const std::uint8_t size : Link.ReadSizes) {
        EXPECT_LE(size, 255);
        read += size;
    }
    EXPECT_EQ(read, Staged);
    EXPECT_TRUE(Link.Commands.empty());
    EXPECT_TRUE(Link.HasMessage("Verify successful: 507904 bytes equal the file", mkInfo));
}

TEST_F(VerifyAgainstMemory, CountsTheComparedBytesAsTheTransferCountsItsBytes) {
    Link.Transmitted_ = 1234; // left by the transfer before
    EXPECT_EQ(TColdFireTransfer(Link).Verify(Image), PramixFW::NoError);
    EXPECT_EQ(Link.TransmittedSeen, Staged);
    EXPECT_EQ(Link.Advanced, Staged);
    // The transfer's count stays what it was.
    EXPECT_EQ(Link.Transmitted_, 1234u);
}

// Two bytes are changed in different reads: 0x4105 is offset 261 and belongs to the second read,
// 0x4200 to the third. Only the lower one may be named.
TEST_F(VerifyAgainstMemory, NamesTheFirstDifferingAddress) {
    // Inverting all bits gives a different value whatever the pattern put there.
    Link.Memory[0x4105] ^= 0xFF;
    Link.Memory[0x4200] ^= 0xFF;
    EXPECT_EQ(TColdFireTransfer(Link).Verify(Image), PramixFW::ProgrammingFailed);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(Link.Messages.empty());
    EXPECT_EQ(Link.Messages.back().second, mkErrorBox);
    EXPECT_EQ(Link.Messages.back().first.rfind("Verify failed at 0x00004105: device 0x", 0), 0u)
        << Link.Messages.back().first;
}

TEST_F(VerifyAgainstMemory, AGapThatIsNotErasedFails) {
    Link.Memory[0x5000] = 0x00;
    EXPECT_EQ(TColdFireTransfer(Link).Verify(Image), PramixFW::ProgrammingFailed);
    EXPECT_TRUE(Link.HasMessage("Verify failed at 0x00005000: device 0x00, file 0xFF", mkErrorBox));
}

TEST_F(VerifyAgainstMemory, AReadThatComesShortIsAReadError) {
    Link.Memory.erase(0x7FFFF);
    EXPECT_EQ(TColdFireTransfer(Link).Verify(Image), PramixFW::ReadError);
    EXPECT_TRUE(
        Link.HasMessage("Verify: reading 199 bytes at 0x0007FF39 failed: Read error", mkErrorBox));
}

TEST(ColdFireTransfer, TheGapsBetweenTheRecordsAreStagedAsErasedFlash) {
    TFakeLink link;
    const std::string first = TestPattern(16, 1);
    const std::string second = TestPattern(16, 2);
    // 300 bytes between the records: 121 + 121 + 58.
    const TColdFireImage image = TColdFireImage::FromLines(
        {MakeSRecord(3, 0x4000, HexDigits(first)), MakeSRecord(3, 0x413C, HexDigits(second))},
        TSRecordTarget::Application);
    ASSERT_TRUE(image.Ok()) << image.Fault().error;
    EXPECT_EQ(TColdFireTransfer(link).Transmit(image), PramixFW::NoError);
    EXPECT_EQ(link.Commands,
              (std::vector<std::string>{Write(0x30004000, first), Write(0x3000413C, second),
                                        Write(0x30004010, std::string(121, '\xFF')),
                                        Write(0x30004089, std::string(121, '\xFF')),
                                        Write(0x30004102, std::string(58, '\xFF'))}));
    EXPECT_EQ(link.First, 0x4000u);
    EXPECT_EQ(link.Last_, 0x414Bu);
}

} // namespace
