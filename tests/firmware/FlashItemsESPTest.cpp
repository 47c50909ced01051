/*
 * Pins the byte layout, the order and the log texts of the commands that read and write the NVS
 * items, and checks how item values land in a TPramix_FlashVariables record. Integer values enter
 * a record through ApplyNVSInteger and come back out through NVSIntegerOf. NVSWritePlan turns the
 * bits in Changed into an ordered list of TNVSWrite entries, so the tests set Changed last, after
 * filling the record. Its second argument, like that of NVSIntegerReadOrder, decides whether the
 * password, item 1, takes part. The round trip at the end joins both directions by decoding
 * planned commands into a fresh record.
 */
#include "firmware/FlashItemsESP.h"

#include "firmware/FlashBlockCF.h"

#include "base/HexText.h"
#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct TCommandCase {
    std::string name;
    std::string command;
    // Expected bytes as hex, because a command can hold zero bytes and unprintable values. In a
    // read or write command the fourth byte is the item number. An integer write adds four value
    // bytes, lowest first, so 0x6401A8C0 goes out as C0 A8 01 64. A string write adds the text
    // without a terminator, so "PLV2" ends in 504C5632.
    std::string hex;
};

class NVSCommands : public ::testing::TestWithParam<TCommandCase> {};

TEST_P(NVSCommands, HaveTheirByteLayout) {
    EXPECT_EQ(StrToHex(GetParam().command), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, NVSCommands,
    ::testing::Values(
        TCommandCase{"read_integer", NVSReadIntegerCmd(5), "85456905"},
        TCommandCase{"read_string", NVSReadStringCmd(1), "85457301"},
        TCommandCase{"write_integer_little_endian", NVSWriteIntegerCmd(2, 0x6401A8C0),
                     "85256902C0A80164"},
        TCommandCase{"write_integer_minus_one", NVSWriteIntegerCmd(10, -1), "8525690AFFFFFFFF"},
        TCommandCase{"write_string", NVSWriteStringCmd(0, "PLV2"), "85257300504C5632"},
        TCommandCase{"clear_all", NVSClearCmd(), "8524"}),
    TCaseName());

// A record with a distinct value in every item.
TPramix_FlashVariables Sample() {
    TPramix_FlashVariables record;
    // The item number ends up in the lowest byte: item 5 holds 0x01020305 and is sent as 05 03 02
    // 01. A mixed-up item or a swapped byte order therefore shows in the expected hex strings
    // below.
    for (std::uint8_t number = 0; number <= 10; ++number)
        ApplyNVSInteger(record, number, 0x01020300 + number);
    record.NickName = "Pramix-PLV2";
    record.ReservedString1 = "extra";
    return record;
}

TEST(NVSIntegers, EveryItemReadsBackWhatWasApplied) {
    const TPramix_FlashVariables record = Sample();
    // Reading starts after the whole record is filled, so two items sharing one field would fail
    // here. The int conversion makes a failure print the item number, since a std::uint8_t streams
    // as a character.
    for (std::uint8_t number = 0; number <= 10; ++number)
        EXPECT_EQ(NVSIntegerOf(record, number), 0x01020300 + number) << int{number};
}

struct TItemCase {
    std::string name;
    std::uint8_t number;
    std::int32_t value;
    // Turns the field under test into text, so numbers, addresses and raw bytes fit one table. The
    // lambdas capture nothing, which is what lets them convert to a plain function pointer.
    std::string (*field)(const TPramix_FlashVariables&);
    std::string expected;
};

class NVSIntegerItems : public ::testing::TestWithParam<TItemCase> {};

TEST_P(NVSIntegerItems, FillTheirFields) {
    const TItemCase& c = GetParam();
    TPramix_FlashVariables record;
    ApplyNVSInteger(record, c.number, c.value);
    EXPECT_EQ(c.field(record), c.expected);
}

std::string Raw(const TPramix_Raw4& raw) {
    return StrToHex(std::string(raw.begin(), raw.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Items, NVSIntegerItems,
    ::testing::Values(
        TItemCase{"serial_number", 0, 123456,
                  [](const TPramix_FlashVariables& r) { return std::to_string(r.SerialNumber); },
                  "123456"},
        TItemCase{"ip_address_text", 2, 0x6401A8C0,
                  [](const TPramix_FlashVariables& r) { return r.IPAddress; }, "192.168.1.100"},
        TItemCase{"ip_address_raw_in_dotted_order", 2, 0x6401A8C0,
                  [](const TPramix_FlashVariables& r) { return Raw(r.IPAddressRaw); }, "C0A80164"},
        TItemCase{"ip_address_not_set", 2, -1,
                  [](const TPramix_FlashVariables& r) { return r.IPAddress; }, ""},
        TItemCase{"subnet_mask", 3, 0x00FFFFFF,
                  [](const TPramix_FlashVariables& r) { return r.SubnetMask; }, "255.255.255.0"},
        TItemCase{"gateway", 4, 0x0101A8C0,
                  [](const TPramix_FlashVariables& r) { return r.Gateway; }, "192.168.1.1"},
        TItemCase{"hard_feature_low_16_bits", 5, 0x7F010045,
                  [](const TPramix_FlashVariables& r) { return IntToHex(r.HardFeature, 4); },
                  "0045"},
        TItemCase{"hard_feature_32", 5, 0x7F010045,
                  [](const TPramix_FlashVariables& r) { return IntToHex(r.HardFeature32, 8); },
                  "7F010045"},
        TItemCase{"hard_feature_not_set", 5, -1,
                  [](const TPramix_FlashVariables& r) { return IntToHex(r.HardFeature, 4); },
                  "FFFF"},
        TItemCase{"can_tx_is_item_6", 6, 0x123,
                  [](const TPramix_FlashVariables& r) { return std::to_string(r.CANTxID); }, "291"},
        TItemCase{"can_rx_is_item_7", 7, 0x456,
                  [](const TPramix_FlashVariables& r) { return std::to_string(r.CANRxID); },
                  "1110"},
        TItemCase{"baud_rate", 9, 1152,
                  [](const TPramix_FlashVariables& r) { return std::to_string(r.BaudRate()); },
                  "115200"},
        TItemCase{"ppi", 10, 0x0005800A,
                  [](const TPramix_FlashVariables& r) {
                      // 0x0005800A splits into interval index 5 from bits 16 to 19, the
                      // user-dependent flag from bit 15, and offset 10 from bits 0 to 14.
                      return std::to_string(r.PPIIntervalIndex()) + "/" +
                             std::to_string(r.PPIUserDependent()) + "/" +
                             std::to_string(r.PPIOffsetMs());
                  },
                  "5/1/10"}),
    TCaseName());

struct TStringCase {
    std::string name;
    std::string read;
    std::string nickName;
    // Expected result of NVSStringValue, which differs from the nick name when a zero byte comes
    // later in the text.
    std::string other;
};

class NVSStrings : public ::testing::TestWithParam<TStringCase> {};

TEST_P(NVSStrings, EndAtTheirZeroByte) {
    EXPECT_EQ(NVSNickName(GetParam().read), GetParam().nickName);
    EXPECT_EQ(NVSStringValue(GetParam().read), GetParam().other);
}

// NVSNickName cuts at the first zero byte, so "abc", zero, "de" gives "abc". NVSStringValue
// returns that same text whole and gives an empty result when the zero comes first. The s suffix
// matters: without it the literal would end at its embedded zero and the case would test something
// else.
INSTANTIATE_TEST_SUITE_P(
    Texts, NVSStrings,
    ::testing::Values(TStringCase{"plain", "PLV2-7", "PLV2-7", "PLV2-7"},
                      TStringCase{"empty", "", "", ""}, TStringCase{"zero_first", "\0abc"s, "", ""},
                      TStringCase{"zero_later", "abc\0de"s, "abc", "abc\0de"s}),
    TCaseName());

// Reduces a plan to its command bytes, so one comparison covers content, order and number of
// writes.
std::vector<std::string> PlanHex(const std::vector<TNVSWrite>& plan) {
    std::vector<std::string> hex;
    for (const TNVSWrite& write : plan)
        hex.push_back(StrToHex(write.Command));
    return hex;
}

TEST(NVSWritePlan, SendsEveryChangedItemInWriteOrder) {
    TPramix_FlashVariables record = Sample();
    // Sets the low 14 bits, yet 13 writes follow, because the TCPPort bit has no write of its own.
    // The strings sit between the integers: the nick name goes after item 7 and the second string
    // after item 9.
    record.Changed = 0x3FFF;
    EXPECT_EQ(PlanHex(NVSWritePlan(record, true)),
              (std::vector<std::string>{
                  "8525690000030201", "8525690101030201", "8525690202030201", "8525690303030201",
                  "8525690404030201", "8525690505030201", "8525690606030201", "8525690707030201",
                  "85257300" + StrToHex("Pramix-PLV2"), "8525690808030201", "8525690909030201",
                  "85257301" + StrToHex("extra"), "8525690A0A030201"}));
}

TEST(NVSWritePlan, LeavesThePasswordOutOverTheNetwork) {
    TPramix_FlashVariables record = Sample();
    record.Changed = PramixChanged::Password | PramixChanged::Gateway;
    // The password bit is set in Changed both times. With false the plan drops item 1 and still
    // sends the gateway, item 4.
    EXPECT_EQ(PlanHex(NVSWritePlan(record, false)), (std::vector<std::string>{"8525690404030201"}));
    EXPECT_EQ(PlanHex(NVSWritePlan(record, true)),
              (std::vector<std::string>{"8525690101030201", "8525690404030201"}));
}

TEST(NVSWritePlan, WritesNothingUnchanged) {
    TPramix_FlashVariables record = Sample();
    record.Changed = PramixChanged::TCPPort;
    EXPECT_TRUE(NVSWritePlan(record, true).empty());
}

TEST(NVSWritePlan, WritesAnEmptyHostNameAsOneZeroByte) {
    TPramix_FlashVariables record;
    record.Changed = PramixChanged::NickName;
    const std::vector<TNVSWrite> plan = NVSWritePlan(record, true);
    // Stops the test on a wrong count, since indexing an empty plan would be undefined behaviour.
    ASSERT_EQ(plan.size(), 1u);
    // The fourth byte is the string number 0 and the fifth is the single zero byte that stands for
    // the empty text.
    EXPECT_EQ(StrToHex(plan[0].Command), "8525730000");
    EXPECT_STREQ(plan[0].Item.FailedMessage, "Writing nick name failed");
}

TEST(NVSWritePlan, NamesTheFailureOfEachItem) {
    TPramix_FlashVariables record = Sample();
    // The order of the flags here has no influence. The messages follow the plan order: subnet
    // mask as item 3, CAN receive ID as item 7, PPI as item 10.
    record.Changed = PramixChanged::CANRxID | PramixChanged::SubnetMask | PramixChanged::PPI;
    std::vector<std::string> messages;
    for (const TNVSWrite& write : NVSWritePlan(record, true))
        messages.push_back(write.Item.FailedMessage);
    EXPECT_EQ(messages, (std::vector<std::string>{"Writing IP configuration failed",
                                                  "Writing CAN ID failed", "Writing PPI failed"}));
}

TEST(NVSPassword, NeverReachesALogLine) {
    TPramix_FlashVariables record;
    ApplyNVSInteger(record, 1, 0x5EC2E7);
    record.Changed = PramixChanged::Password;
    const std::vector<TNVSWrite> plan = NVSWritePlan(record, true);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].LogText,
              "TPramixFirmwareClass.NVSWriteInteger nr=1 data="s + PramixPasswordPlaceholder);
    // The reading side hides the value of item 1 in the same way, whereas item 2 is logged as
    // eight hex digits.
    EXPECT_EQ(NVSReadIntegerLogText(1, 0x5EC2E7),
              "TPramixFirmwareClass.NVSReadInteger="s + PramixPasswordPlaceholder);
    EXPECT_EQ(NVSReadIntegerLogText(2, 0x6401A8C0), "TPramixFirmwareClass.NVSReadInteger=6401A8C0");
}

TEST(NVSReadOrder, AsksForThePasswordOnlyOverUsb) {
    // The flag removes item 1 alone. The other items keep their ascending order.
    EXPECT_EQ(NVSIntegerReadOrder(true),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(NVSIntegerReadOrder(false),
              (std::vector<std::uint8_t>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// What a write sends for each integer item, read back as the device would
// answer it, gives the same record values.
TEST(NVSRoundTrip, WrittenIntegersReadBackUnchanged) {
    TPramix_FlashVariables record = Sample();
    record.IPAddress = "10.0.0.7";
    ApplyNVSInteger(record, 2, 0x0700000A);
    // The two strings must stay out: they use numbers 0 and 1 too, so the loop below would decode
    // their text as an integer and overwrite those integer items.
    record.Changed = 0x3FFF & ~(PramixChanged::NickName | PramixChanged::ReservedString1);
    TPramix_FlashVariables back;
    for (const TNVSWrite& write : NVSWritePlan(record, true)) {
        const std::string& c = write.Command;
        // Skips three command bytes and the item number, then rebuilds the value from its lowest
        // byte up. The std::uint8_t casts prevent sign extension where char is signed, since a
        // byte such as 0xC0 would otherwise set the bits above it. The top byte goes through
        // std::uint32_t so that shifting it by 24 cannot overflow a signed int.
        const auto value = static_cast<std::int32_t>(
            static_cast<std::uint8_t>(c[4]) | static_cast<std::uint8_t>(c[5]) << 8 |
            static_cast<std::uint8_t>(c[6]) << 16 | static_cast<std::uint32_t>(c[7]) << 24);
        ApplyNVSInteger(back, write.Item.Number, value);
    }
    for (std::uint8_t number = 0; number <= 10; ++number)
        EXPECT_EQ(NVSIntegerOf(back, number), NVSIntegerOf(record, number)) << int{number};
    EXPECT_EQ(back.IPAddress, "10.0.0.7");
    EXPECT_EQ(back.HardFeature, record.HardFeature);
}

struct THostNameCase {
    std::string name;
    std::string hostName;
    bool valid;
};

class ESPHostName : public ::testing::TestWithParam<THostNameCase> {};

TEST_P(ESPHostName, AllowsLettersDigitsAndHyphen) {
    EXPECT_EQ(IsValidHostNameESP(GetParam().hostName), GetParam().valid);
}

// The length limit lies between 40 and 41 characters. The umlaut is written as its two UTF-8
// bytes, neither of which counts as a letter.
INSTANTIATE_TEST_SUITE_P(Names, ESPHostName,
                         ::testing::Values(THostNameCase{"default", "Pramix-PLV2", true},
                                           THostNameCase{"chars_40", std::string(40, 'a'), true},
                                           THostNameCase{"chars_41", std::string(41, 'a'), false},
                                           THostNameCase{"underscore", "plv_2", false},
                                           THostNameCase{"dot", "plv.lab", false},
                                           THostNameCase{"blank", "plv 2", false},
                                           THostNameCase{"umlaut", "pl\xC3\xBC", false}),
                         TCaseName());

} // namespace
