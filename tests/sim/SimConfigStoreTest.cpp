// The configuration memory of the simulated device: the bytes it answers
// and stores for each configuration command, and the refusal switch.

#include "sim/SimConfigStore.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

// Checks which bytes TSimConfigStore answers and keeps for raw configuration commands, both as an
// ESP device and as a ColdFire device. Bytes builds the commands and the expected data from ints,
// so zero bytes survive that would end a C string. The parameterized test sends one read to a
// fresh store per case; the plain tests cover foreign commands, writes, refusals and erasing.
// Command returns no value for a command the store does not own, which is a different result from
// an answer marked Refused.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// One read and its answer. In the ESP cases nvsWord has the type byte low and the item number
// high: type 0x69 with item 2 gives 0x0269. The ColdFire cases expect 0.
struct TAnswerCase {
    const char* name;
    bool esp;
    std::string command;
    std::string data;
    std::uint16_t nvsWord;
};

class SimConfigAnswer : public testing::TestWithParam<TAnswerCase> {};

TEST_P(SimConfigAnswer, GivesTheStoredBytes) {
    // The cases find these values again: the serial number comes high byte first from the ColdFire
    // block and low byte first from NVS, while the address keeps its dotted order in both.
    TSimConfigStore store(GetParam().esp, 0x1A2B3C4D, "127.0.0.9", 0x0BADF00D);
    const auto answer = store.Command(GetParam().command);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->Refused);
    EXPECT_EQ(answer->Data, GetParam().data);
    EXPECT_EQ(answer->NVSWord, GetParam().nvsWord);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SimConfigAnswer,
    testing::Values(
        TAnswerCase{"serial_number_in_the_block", false,
                    Bytes({0x85, 0x40, 0x00, 0x07, 0xF0, 0x30, 0x04}),
                    Bytes({0x1A, 0x2B, 0x3C, 0x4D}), 0},
        TAnswerCase{"address_then_mask", false, Bytes({0x85, 0x40, 0x00, 0x07, 0xF0, 0x34, 0x08}),
                    Bytes({127, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0x00}), 0},
        TAnswerCase{"password_at_the_end", false, Bytes({0x85, 0x40, 0x00, 0x07, 0xF0, 0x4C, 0x04}),
                    Bytes({0x0B, 0xAD, 0xF0, 0x0D}), 0},
        TAnswerCase{"memory_outside_the_block", false,
                    Bytes({0x85, 0x40, 0x00, 0x07, 0xF0, 0x50, 0x02}), Bytes({0, 0}), 0},
        TAnswerCase{"nvs_serial_number", true, Bytes({0x85, 0x45, 0x69, 0x00}),
                    Bytes({0x4D, 0x3C, 0x2B, 0x1A}), 0x0069},
        TAnswerCase{"nvs_address_in_dotted_order", true, Bytes({0x85, 0x45, 0x69, 0x02}),
                    Bytes({127, 0, 0, 9}), 0x0269},
        TAnswerCase{"nvs_gateway_not_set", true, Bytes({0x85, 0x45, 0x69, 0x04}),
                    Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0x0469},
        TAnswerCase{"nvs_host_name", true, Bytes({0x85, 0x45, 0x73, 0x00}), "plv-sim", 0x0073},
        TAnswerCase{"nvs_empty_string", true, Bytes({0x85, 0x45, 0x73, 0x01}), Bytes({0}), 0x0173}),
    TCaseName());

TEST(SimConfigStore, OtherCommandsAreNotItsOwn) {
    TSimConfigStore esp(true, 1, "127.0.0.9", 0);
    EXPECT_FALSE(esp.Command(Bytes({0x85, 0x50})).has_value());
    EXPECT_FALSE(esp.Command(Bytes({0x81})).has_value());
    // The block write belongs to ColdFire devices, the NVS commands to ESP devices.
    TSimConfigStore coldFire(false, 1, "127.0.0.9", 0);
    EXPECT_FALSE(coldFire.Command(Bytes({0x85, 0x24})).has_value());
    // The same 76-byte write is accepted by a ColdFire store in the next test, so the device kind
    // alone decides here.
    EXPECT_FALSE(esp.Command("\x85\x22" + std::string(76, '\x01')).has_value());
}

TEST(SimConfigStore, BlockWriteOverTheNetworkKeepsThePassword) {
    TSimConfigStore store(false, 1, "127.0.0.9", 0x0BADF00D);
    const auto answer = store.Command("\x85\x22" + std::string(76, '\x01'));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->Refused);
    // The block has 80 bytes and the write brings 76, offsets 0x00 to 0x4B. The password at 0x4C
    // lies behind them and must keep its value.
    EXPECT_EQ(store.Block(), std::string(76, '\x01') + Bytes({0x0B, 0xAD, 0xF0, 0x0D}));
    EXPECT_EQ(store.Writes(), 1u);
}

TEST(SimConfigStore, RefusesTheChosenWriteOnly) {
    TSimConfigStore store(true, 1, "127.0.0.9", 0);
    store.RefuseWrite(2);
    EXPECT_FALSE(store.Command(Bytes({0x85, 0x25, 0x69, 0x08, 7, 0, 0, 0}))->Refused);
    // The second write is refused, so item 9 still reads 1152 below, and Writes counts two of the
    // three commands.
    EXPECT_TRUE(store.Command(Bytes({0x85, 0x25, 0x69, 0x09, 9, 0, 0, 0}))->Refused);
    EXPECT_FALSE(store.Command(Bytes({0x85, 0x25, 0x73, 0x01, 'x'}))->Refused);
    EXPECT_EQ(store.Integer(8), 7);
    EXPECT_EQ(store.Integer(9), 1152);
    EXPECT_EQ(store.String(1), "x");
    EXPECT_EQ(store.Writes(), 2u);
}

TEST(SimConfigStore, ClearAllErasesEveryItem) {
    TSimConfigStore store(true, 1, "127.0.0.9", 0);
    EXPECT_FALSE(store.Command(Bytes({0x85, 0x24}))->Refused);
    EXPECT_FALSE(store.Integer(0).has_value());
    EXPECT_FALSE(store.String(0).has_value());
    // An erased integer reads as four 0xFF bytes, just like the gateway that was not set.
    EXPECT_EQ(store.Command(Bytes({0x85, 0x45, 0x69, 0x00}))->Data,
              Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

} // namespace
