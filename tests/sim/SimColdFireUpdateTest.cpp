// The ColdFire side of a firmware update in the simulated device: staging and
// RAM writes, memory reads, the flash routine with its parameter words and
// status word, and the restart after programming.

#include "sim/SimDevice.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Marks an address as staged data for flash: 0x4000 becomes 0x30004000. Flash is 0x80000 bytes
// long, so its addresses never overlap these bits and OR works like addition.
constexpr std::uint32_t Staging = 0x30000000;

// Four bytes, highest first, as the device expects addresses and parameter words: 0x2000F604 gives
// 20 00 F6 04.
std::string Word(std::uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

// No byte count is sent; the data is whatever follows the six bytes of code and address.
std::string WriteCommand(std::uint32_t address, const std::string& data) {
    return std::string("\x85\x20", 2) + Word(address) + data;
}

// The count travels in a single byte, so one read covers at most 255 bytes.
std::string ReadCommand(std::uint32_t address, std::uint8_t count) {
    return std::string("\x85\x40", 2) + Word(address) + static_cast<char>(count);
}

// Byte i is seed + 7 * i, cut to eight bits: seed 1 gives 01 08 0F 16. Neighbouring bytes differ
// and so do blocks with different seeds, so a shifted or swapped copy does not pass as the right
// one.
std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((seed + 7 * i) & 0xFF);
    return bytes;
}

class SimColdFireUpdate : public testing::Test {
protected:
    // Must come before any other helper, as they use FDevice. It also connects the tool, without
    // which commands are answered with "nc". A second call replaces the device with a new one.
    void Start(TSimOptions options) {
        FDevice = std::make_unique<TSimDevice>(std::move(options));
        ASSERT_EQ(FDevice->Connect(-1, FTool).Bytes, "ok\r\n");
    }

    TSimAnswer Send(const std::string& command) { return FDevice->Command(FTool, command); }

    // Stages `data` for flash address `address`, as the tool's transfer does.
    void Stage(std::uint32_t address, const std::string& data) {
        ASSERT_EQ(Send(WriteCommand(address | Staging, data)).Bytes, "ok\r\n");
    }

    // The routine in RAM and its three parameter words for `first`…`last`.
    void LoadRoutine(std::uint32_t first, std::uint32_t last) {
        // The contents are filler; the tests depend on where the bytes lie. The second block, at
        // 0x2000FBF0, is far beyond the first 24 bytes from 0x2000F700, which alone do not count
        // as a routine in the timer fix test.
        ASSERT_EQ(Send(WriteCommand(0x2000F700, std::string(16, '\x4E'))).Bytes, "ok\r\n");
        ASSERT_EQ(Send(WriteCommand(0x2000FBF0, std::string(12, '\x4E'))).Bytes, "ok\r\n");
        // The first two words carry the staging flag, the third is the plain flash address of the
        // start. `last` is the last byte itself, so 0x4000 and 0x401F name 32 bytes.
        SetParameters(first | Staging, last | Staging, first);
    }

    // Writes just the three words, so a test can spoil them after LoadRoutine and leave the staged
    // data and the routine intact.
    void SetParameters(std::uint32_t word1, std::uint32_t word2, std::uint32_t word3) {
        ASSERT_EQ(Send(WriteCommand(0x2000F604, Word(word1))).Bytes, "ok\r\n");
        ASSERT_EQ(Send(WriteCommand(0x2000F608, Word(word2))).Bytes, "ok\r\n");
        ASSERT_EQ(Send(WriteCommand(0x2000F60C, Word(word3))).Bytes, "ok\r\n");
    }

    // The command's answer is only "ok"; the bytes read arrive separately and are fetched from the
    // tool's data. EXPECT is used because ASSERT needs a function returning void.
    std::string Read(std::uint32_t address, std::uint8_t count) {
        EXPECT_EQ(Send(ReadCommand(address, count)).Bytes, "ok\r\n");
        return FDevice->TakeToolsData(1);
    }

    // The device keeps its own notes, such as protocol violations, in the same list as the
    // requests, so both are found by how they start.
    bool Noted(const std::string& start) const {
        for (const std::string& line : FDevice->Requests())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    const TSimEndpoint FTool{{127, 0, 0, 1}, 4000};
    std::unique_ptr<TSimDevice> FDevice;
};

TEST_F(SimColdFireUpdate, TheRoutineCopiesTheStagedRangeIntoFlashAndNothingElse) {
    TSimOptions options;
    options.Bootloader = true; // stays up, so that RAM can be read afterwards
    Start(options);
    const std::string first = Pattern(16, 1);
    const std::string second = Pattern(16, 2);
    Stage(0x4000, first);
    Stage(0x4010, second);
    Stage(0x6000, Pattern(16, 3)); // staged, but outside the range
    LoadRoutine(0x4000, 0x401F);
    // Taken after staging, so the comparison below shows the effect of the routine alone.
    const std::string before = FDevice->Flash();

    const TSimAnswer answer = Send(std::string("\x85\x30", 2));

    EXPECT_FALSE(answer.Restarts);
    const std::string flash = FDevice->Flash();
    // Stops the test on a wrong size, as substr throws when its start lies past the end.
    ASSERT_EQ(flash.size(), 0x80000u);
    EXPECT_EQ(flash.substr(0x4000, 32), first + second);
    EXPECT_EQ(flash.substr(0, 0x4000), before.substr(0, 0x4000));
    EXPECT_EQ(flash.substr(0x4020), before.substr(0x4020));
    EXPECT_EQ(Read(0x4000, 32), first + second) << "85 40 reads flash";
    EXPECT_EQ(Read(0x2000F614, 4), Word(0)) << "status word";
}

TEST_F(SimColdFireUpdate, StagingIsNotErasedSoAGapInTheRangeIsProgrammedFromWhatItHeld) {
    TSimOptions options;
    options.Bootloader = true;
    Start(options);
    Stage(0x4000, Pattern(16, 1));
    Stage(0x4020, Pattern(16, 2));
    LoadRoutine(0x4000, 0x402F);
    Send(std::string("\x85\x30", 2));
    EXPECT_EQ(FDevice->Flash().substr(0x4010, 16), std::string(16, '\0'));
}

// The data of the first block of `stream` whose flags mark tools data.
std::string ToolsBlockData(const std::string& stream) {
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<std::uint8_t>(stream[at + i]);
        return value;
    };
    for (std::size_t at = 0; at + 32 <= stream.size(); at += 32 + word(at + 4))
        if ((word(at + 16) & 0x02) != 0)
            return stream.substr(at + 32, word(at + 8));
    return "";
}

struct TReadsCase {
    const char* name;
    bool oneReadPerBlock;
    std::size_t answered; // of the three reads
    std::size_t lost;
};

class SimColdFireReads : public SimColdFireUpdate,
                         public testing::WithParamInterface<TReadsCase> {};

TEST_P(SimColdFireReads, AreAnsweredInTheNextStreamBlockInOrder) {
    TSimOptions options;
    options.OneReadPerBlock = GetParam().oneReadPerBlock;
    Start(options);
    FDevice->NextStreamBytes(1); // the stream has begun
    std::string expected;
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Send(ReadCommand(0x2000F700 + i * 0x40, 0x40)).Bytes, "ok\r\n");
        if (i < GetParam().answered)
            expected += FDevice->Ram().substr(0xF700 + i * 0x40, 0x40);
    }
    Send(WriteCommand(0x2000F700, Pattern(0xC0, 5))); // later bytes are not read
    EXPECT_EQ(ToolsBlockData(FDevice->NextStreamBytes(1)), expected);
    std::size_t lost = 0;
    for (const std::string& line : FDevice->Requests())
        lost += line == "READ LOST" ? 1 : 0;
    EXPECT_EQ(lost, GetParam().lost);
}

INSTANTIATE_TEST_SUITE_P(Devices, SimColdFireReads,
                         testing::Values(TReadsCase{"Streaming", false, 3, 0},
                                         TReadsCase{"OneReadPerBlock", true, 1, 2}),
                         TCaseName());

TEST_F(SimColdFireUpdate, WritesWithoutTheStagingFlagGoToRamAndReadBack) {
    Start({});
    const std::string code = Pattern(24, 9);
    ASSERT_EQ(Send(WriteCommand(0x2000F700, code)).Bytes, "ok\r\n");

    // The RAM image starts at 0x20000000, so address 0x2000F700 is offset 0xF700.
    EXPECT_EQ(FDevice->Ram().substr(0xF700, 24), code);
    EXPECT_EQ(Read(0x2000F700, 24), code);
    EXPECT_EQ(FDevice->Flash().substr(0, 16), std::string(16, '\xFF')) << "flash untouched";
}

struct TOutsideCase {
    const char* name;
    std::uint32_t address;
    std::size_t size;
};

class SimColdFireWriteOutside : public SimColdFireUpdate,
                                public testing::WithParamInterface<TOutsideCase> {};

// A refused write must leave no trace: both memories are compared whole, which also catches a
// write that was cut short at the border instead of refused.
TEST_P(SimColdFireWriteOutside, IsRefusedAndNotedAsAViolation) {
    Start({});
    const std::string flash = FDevice->Flash();
    const std::string ram = FDevice->Ram();

    EXPECT_EQ(Send(WriteCommand(GetParam().address, std::string(GetParam().size, 'x'))).Bytes,
              "er\r\n");

    EXPECT_TRUE(Noted("PROTOCOL VIOLATION: write of"));
    EXPECT_EQ(FDevice->Flash(), flash);
    EXPECT_EQ(FDevice->Ram(), ram);
}

// The two "across" cases start 8 bytes before an end and write 16: 0x3007FFF8 would reach 8 bytes
// past the flash, 0x2000FFF8 as far past the 64 KB of RAM. "staging_beyond_flash" starts exactly
// at the first address after flash.
INSTANTIATE_TEST_SUITE_P(Addresses, SimColdFireWriteOutside,
                         testing::Values(TOutsideCase{"flash_without_flag", 0x00004000, 16},
                                         TOutsideCase{"staging_beyond_flash", 0x30080000, 16},
                                         TOutsideCase{"staging_across_the_end", 0x3007FFF8, 16},
                                         TOutsideCase{"ram_across_the_end", 0x2000FFF8, 16},
                                         TOutsideCase{"below_ram", 0x1FFFFFF0, 8}),
                         TCaseName());

struct TStatusCase {
    const char* name;
    std::uint32_t status;
    bool programmed;
};

class SimColdFireStatus : public SimColdFireUpdate,
                          public testing::WithParamInterface<TStatusCase> {};

TEST_P(SimColdFireStatus, IsReportedAndAFailureLeavesFlashUnchanged) {
    TSimOptions options;
    options.Bootloader = true;
    options.ProgramStatus = GetParam().status;
    Start(options);
    const std::string data = Pattern(64, 4);
    Stage(0x10000, data);
    LoadRoutine(0x10000, 0x1003F);

    Send(std::string("\x85\x30", 2));

    // After a failure the range still reads as 0xFF, its state before programming; no partial copy
    // is left.
    EXPECT_EQ(FDevice->Flash().substr(0x10000, 64),
              GetParam().programmed ? data : std::string(64, '\xFF'));
    EXPECT_EQ(Read(0x2000F614, 4), Word(GetParam().status));
}

// A status other than 0 is not in itself a failure: 0x77 and 0x80000000 still program the data. In
// each case the word read back is the one set in the options.
INSTANTIATE_TEST_SUITE_P(Statuses, SimColdFireStatus,
                         testing::Values(TStatusCase{"success", 0, true},
                                         TStatusCase{"unknown_counts_as_success", 0x77, true},
                                         TStatusCase{"top_bit", 0x80000000, true},
                                         TStatusCase{"erase_block0_protected", 2, false},
                                         TStatusCase{"erase_block0_sequence", 3, false},
                                         TStatusCase{"erase_all_protected", 0x12, false},
                                         TStatusCase{"erase_all_sequence", 0x13, false},
                                         TStatusCase{"write_all_protected", 0x22, false},
                                         TStatusCase{"write_all_sequence", 0x23, false},
                                         TStatusCase{"verify", 0x30, false},
                                         TStatusCase{"checksum", 0x40, false}),
                         TCaseName());

struct TParameterCase {
    const char* name;
    std::uint32_t word1, word2, word3;
};

class SimColdFireParameters : public SimColdFireUpdate,
                              public testing::WithParamInterface<TParameterCase> {};

TEST_P(SimColdFireParameters, ThatNameNoStagedRangeLeaveFlashUnchanged) {
    TSimOptions options;
    options.Bootloader = true;
    Start(options);
    Stage(0x4000, Pattern(32, 5));
    LoadRoutine(0x4000, 0x401F);
    // Overwrites the valid words from LoadRoutine, so the parameters are the only thing wrong when
    // the routine runs.
    SetParameters(GetParam().word1, GetParam().word2, GetParam().word3);
    const std::string flash = FDevice->Flash();

    Send(std::string("\x85\x30", 2));

    EXPECT_EQ(FDevice->Flash(), flash);
    EXPECT_TRUE(Noted("PROTOCOL VIOLATION: routine parameters"));
    // The same status as the "verify" case above, so a tool sees bad parameters as a failed run.
    EXPECT_EQ(Read(0x2000F614, 4), Word(0x30));
}

// Each case breaks one rule. The start 0x4020 lies one past the end 0x401F; the flag is absent
// from both range words; the third word is 0x4010 where the start is 0x4000; and the end
// 0x30080000 is one past 0x3007FFFF, the last byte of flash.
INSTANTIATE_TEST_SUITE_P(
    Words, SimColdFireParameters,
    testing::Values(TParameterCase{"start_after_end", 0x30004020, 0x3000401F, 0x4020},
                    TParameterCase{"no_staging_flag", 0x00004000, 0x0000401F, 0x4000},
                    TParameterCase{"third_word_differs", 0x30004000, 0x3000401F, 0x4010},
                    TParameterCase{"end_beyond_flash", 0x30004000, 0x30080000, 0x4000}),
    TCaseName());

TEST_F(SimColdFireUpdate, TheTimerFixAloneDoesNotProgramButALoadedRoutineDoes) {
    TSimOptions options;
    options.Firmware = 61;
    Start(options);
    Stage(0x4000, Pattern(16, 6));
    // Staged data and parameters are already valid, so only the lack of a routine can keep the
    // first run from programming.
    SetParameters(0x30004000, 0x3000400F, 0x4000);
    // Fills 0x2000F700 to 0x2000F717, the length that is taken for the timer fix.
    ASSERT_EQ(Send(WriteCommand(0x2000F700, std::string(24, '\x4E'))).Bytes, "ok\r\n");

    const TSimAnswer fix = Send(std::string("\x85\x32", 2));

    EXPECT_FALSE(fix.Restarts);
    EXPECT_EQ(FDevice->Flash().substr(0x4000, 16), std::string(16, '\xFF'));
    EXPECT_TRUE(Noted("TIMER FIX"));

    // Eight more bytes directly behind the fix are enough to make it a routine. The fix caused no
    // restart, so the staged data and parameters are still there, and the same command 85 32 now
    // programs.
    ASSERT_EQ(Send(WriteCommand(0x2000F718, std::string(8, '\x4E'))).Bytes, "ok\r\n");
    const TSimAnswer run = Send(std::string("\x85\x32", 2));

    EXPECT_TRUE(run.Restarts) << "the application restarts after programming";
    EXPECT_EQ(FDevice->Flash().substr(0x4000, 16), Pattern(16, 6));
}

TEST_F(SimColdFireUpdate, TheApplicationRestartsAfterProgrammingWithTheNewFirmwareNumber) {
    TSimOptions options;
    options.Firmware = 60;
    options.FirmwareAfter = 63;
    Start(options);
    // The space after the number keeps a longer one, such as 600, from matching.
    EXPECT_NE(FDevice->VersionText(1).find("PLV: 60 "), std::string::npos);
    Stage(0x4000, Pattern(16, 7));
    LoadRoutine(0x4000, 0x400F);

    const TSimAnswer answer = Send(std::string("\x85\x30", 2));

    EXPECT_TRUE(answer.Restarts);
    EXPECT_TRUE(answer.CloseData);
    EXPECT_EQ(FDevice->FirmwareNumber(), 63);
    EXPECT_NE(FDevice->VersionText(1).find("PLV: 63 "), std::string::npos);
    EXPECT_EQ(Send(std::string(1, '\x81')).Bytes, "nc\r\n") << "the user is gone";
    // The restart clears the status word along with the rest of RAM, which is why tests that read
    // it run in the bootloader.
    EXPECT_EQ(FDevice->Ram(), std::string(0x10000, '\0')) << "RAM starts afresh";
}

TEST_F(SimColdFireUpdate, ABootloaderStaysUpAndStartsTheApplicationOnTheReset) {
    // Both reset commands must behave alike; Start builds a new device for each, so nothing
    // carries over from the first pass.
    for (const char* reset : {"\x85\x50", "\x85\x51"}) {
        TSimOptions options;
        options.Bootloader = true;
        options.Firmware = 45;
        options.FirmwareAfter = 46;
        Start(options);
        EXPECT_TRUE(FDevice->InBootloader());
        // The bootloader reports 1 as its own number. The configured 45 does not show here, and 46
        // appears once the reset has started the application.
        EXPECT_EQ(FDevice->FirmwareNumber(), 1);
        EXPECT_NE(FDevice->VersionText(1).find("PLV: 1 UCF"), std::string::npos);
        EXPECT_NE(FDevice->VersionText(1).find("BOOTLOADER"), std::string::npos);
        Stage(0x4000, Pattern(16, 8));
        LoadRoutine(0x4000, 0x400F);
        // Programming alone does not leave the bootloader; that takes the reset sent below.
        EXPECT_FALSE(Send(std::string("\x85\x30", 2)).Restarts);
        EXPECT_TRUE(FDevice->InBootloader());

        EXPECT_TRUE(Send(std::string(reset, 2)).Restarts);

        EXPECT_FALSE(FDevice->InBootloader());
        EXPECT_EQ(FDevice->FirmwareNumber(), 46);
        EXPECT_EQ(FDevice->Flash().substr(0x4000, 16), Pattern(16, 8));
    }
}

// The 80 bytes at 0x7F000 can be changed by a command, through the configuration object or by the
// routine. Each way is followed by a look from another side, so a separate copy that went stale
// would be noticed.
TEST_F(SimColdFireUpdate, TheConfigurationBlockIsPartOfTheFlash) {
    TSimOptions options;
    options.Bootloader = true;
    Start(options);
    EXPECT_EQ(FDevice->Flash().substr(0x7F000, 80), FDevice->Config().Block());

    std::string block = FDevice->Config().Block();
    block[0] = 'Q';
    ASSERT_EQ(Send(std::string("\x85\x22", 2) + block).Bytes, "ok\r\n");
    EXPECT_EQ(FDevice->Flash().substr(0x7F000, 80), block) << "written by its own command";
    block[1] = 'R';
    FDevice->Config().SetBlock(block);
    EXPECT_EQ(Read(0x7F000, 80), block) << "written into the store directly";

    const std::string programmed = Pattern(80, 10);
    Stage(0x7F000, programmed);
    // The end is inclusive: 0x7F000 + 80 - 1 = 0x7F04F.
    LoadRoutine(0x7F000, 0x7F04F);
    Send(std::string("\x85\x30", 2));
    EXPECT_EQ(FDevice->Config().Block(), programmed) << "written by the routine";
    EXPECT_EQ(Read(0x7F000, 80), programmed);
}

TEST_F(SimColdFireUpdate, TheFlashFileHoldsTheFlashAfterEveryProgrammingRun) {
    // mkstemp writes the final name over the X characters, so this has to be a writable array.
    char name[] = "/tmp/pramix-sim-flash-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    TSimOptions options;
    options.Bootloader = true;
    options.FlashFile = name;
    Start(options);
    Stage(0x4000, Pattern(16, 11));
    LoadRoutine(0x4000, 0x400F);

    Send(std::string("\x85\x30", 2));

    std::ifstream file(name, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    // Removed before the checks, so a failed comparison leaves no file behind; the contents are
    // already in `written`.
    std::remove(name);
    // The file holds the entire flash image, not only the 16 bytes just programmed.
    EXPECT_EQ(written, FDevice->Flash());
    EXPECT_EQ(written.substr(0x4000, 16), Pattern(16, 11));
}

} // namespace
