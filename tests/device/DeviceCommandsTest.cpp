/*
 * Pins down how a command string is classified and which confirmation is awaited after it is sent.
 * Both parts are tables of raw command bytes run through one parameterised test each, with rows
 * placed at the edges of the byte ranges. The first table feeds the same string to four
 * independent predicates; the second also passes the header word and the current command kind,
 * because these can change the answer. No state is shared between the cases, so rows can be added
 * in any order.
 */
#include "CaseName.h"
#include "FakeDevice.h"

#include "device/DeviceCommands.h"

#include <gtest/gtest.h>

namespace {

// One command with the answer of each predicate. In the table at most one of the four flags is
// true, which keeps the classes disjoint; a new range that overlaps another would show up here.
struct TCommandCase {
    std::string name;
    std::string command;
    bool setting;
    bool channel;
    bool readNVS;
    bool tools;
};

class DeviceCommandTest : public testing::TestWithParam<TCommandCase> {};

// All four predicates run for every row, so a command that is newly accepted by one class also
// fails if it was meant to stay out of it.
TEST_P(DeviceCommandTest, Classifies) {
    const TCommandCase& c = GetParam();
    EXPECT_EQ(IsSettingCmd(c.command), c.setting);
    EXPECT_EQ(IsChannelCmd(c.command), c.channel);
    EXPECT_EQ(IsReadNVSCmd(c.command), c.readNVS);
    EXPECT_EQ(IsToolsCmd(c.command), c.tools);
}

// Single-byte commands are compared without bit 7: 0x8A counts as 10 and 0xBF as 63, the question
// mark. The prefix 0x85 is compared whole, as 0x05 0x40 belongs to no class. Length matters as
// well: 32 is a setting but 32 followed by 0 is not, and the channel query must have exactly two
// bytes. 0x85 'E' (0x45) lies just past the tools byte 0x44 and is an NVS read instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceCommandTest,
    testing::Values(
        TCommandCase{"PhaseReset", Bytes({10}), true, false, false, false},
        TCommandCase{"PhaseResetWithHighBit", Bytes({0x8A}), true, false, false,
                     false}, // high bit ignored
        TCommandCase{"BeforeTheFirstInterval", Bytes({31}), false, false, false, false},
        TCommandCase{"FirstInterval", Bytes({32}), true, false, false, false},
        TCommandCase{"LastInterval", Bytes({47}), true, false, false, false},
        TCommandCase{"FirstChannel", Bytes({'0'}), false, true, false, false},
        TCommandCase{"LastChannel", Bytes({';'}), false, true, false, false},
        TCommandCase{"AfterLastChannel", Bytes({'<'}), false, false, false, false},
        TCommandCase{"QuestionMarkAlone", Bytes({63}), false, false, false, false},
        TCommandCase{"FirstMode", Bytes({64}), true, false, false, false},
        TCommandCase{"LastScrambler", Bytes({95}), true, false, false, false},
        TCommandCase{"AfterLastScrambler", Bytes({96}), false, false, false, false},
        TCommandCase{"ChannelQuery", Bytes({'?', 3}), false, true, false, false},
        TCommandCase{"ChannelQueryWithHighBit", Bytes({0xBF, 3}), false, true, false, false},
        TCommandCase{"ChannelQueryTooLong", Bytes({'?', 3, 4}), false, false, false, false},
        TCommandCase{"SettingByteWithASecondByte", Bytes({32, 0}), false, false, false, false},
        TCommandCase{"ReadNVSBlob", Bytes({0x85, 'E', 'b', 1}), false, false, true, false},
        TCommandCase{"ReadNVSShortest", Bytes({0x85, 'E'}), false, false, true, false},
        TCommandCase{"ToolsPrefixAlone", Bytes({0x85}), false, false, false, false},
        TCommandCase{"FirstToolsCommand", Bytes({0x85, 0x38}), false, false, false, true},
        TCommandCase{"LastOfTheFirstToolsRange", Bytes({0x85, 0x3E, 1}), false, false, false, true},
        TCommandCase{"Gap3F", Bytes({0x85, 0x3F}), false, false, false, false},
        TCommandCase{"FlashRead", Bytes({0x85, 0x40, 0, 7, 0xF0, 0, 0x4C}), false, false, false,
                     true},
        TCommandCase{"LastOfTheSecondToolsRange", Bytes({0x85, 0x42}), false, false, false, true},
        TCommandCase{"Gap43", Bytes({0x85, 0x43}), false, false, false, false},
        TCommandCase{"Tools44", Bytes({0x85, 0x44}), false, false, false, true},
        TCommandCase{"WithoutToolsPrefix", Bytes({0x05, 0x40}), false, false, false, false},
        TCommandCase{"Empty", "", false, false, false, false}),
    TCaseName());

// The header word is an input here, while kind and refused are the expected results. They belong
// together: in the one row with refused set, kind is the kind that was current before the command.
struct TAwaitCase {
    std::string name;
    std::string command;
    std::uint16_t header;
    TPramix_CmdKind kind;
    bool refused;
};

class AwaitedResponseTest : public testing::TestWithParam<TAwaitCase> {};

TEST_P(AwaitedResponseTest, ChoosesTheConfirmation) {
    const TAwaitCase& c = GetParam();
    // ckLogin is passed as the current kind because no command in the table selects it. Getting it
    // back therefore means that the kind was kept, not chosen.
    const TAwaitedResponse awaited =
        AwaitedResponseOf(c.command, TPramix_CmdKind::ckLogin, c.header);
    EXPECT_EQ(awaited.Kind, c.kind);
    EXPECT_EQ(awaited.ScramblerRefused, c.refused);
}

using CK = TPramix_CmdKind;

// Header 0x0130 refuses scrambler command 80, whereas 0x0120 lets 95 pass. 0xFFFF contains the
// bits of 0x0130 too and yet refuses nothing, so it must be handled apart from a plain bit test.
// The refusal starts at 80: 79 is still a mode and ignores the header. 0xC1 without bit 7 is 65,
// again a mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, AwaitedResponseTest,
    testing::Values(
        TAwaitCase{"PhaseReset", Bytes({10}), 0xFFFF, CK::ckPhaseReset, false},
        TAwaitCase{"Interval", Bytes({40}), 0xFFFF, CK::ckInterval, false},
        TAwaitCase{"ModeWithHighBit", Bytes({0xC1}), 0xFFFF, CK::ckMode, false},
        TAwaitCase{"Scrambler", Bytes({80}), 0xFFFF, CK::ckScrambler, false},
        TAwaitCase{"ScramblerWithOneHeaderBit", Bytes({95}), 0x0120, CK::ckScrambler, false},
        TAwaitCase{"ScramblerRefusedByTheHeader", Bytes({80}), 0x0130, CK::ckLogin, true},
        TAwaitCase{"ModeDespiteTheHeader", Bytes({79}), 0x0130, CK::ckMode, false},
        TAwaitCase{"Channel", Bytes({'5'}), 0xFFFF, CK::ckChannel, false},
        TAwaitCase{"ReadNVS", Bytes({0x85, 'E', 'b', 2}), 0xFFFF, CK::ckReadNVS, false},
        TAwaitCase{"OtherCommandKeepsTheCurrentKind", Bytes({0x85, 0x10}), 0xFFFF, CK::ckLogin,
                   false}),
    TCaseName());

} // namespace
