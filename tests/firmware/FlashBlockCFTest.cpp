/*
 * Checks how an 80-byte configuration block is turned into a record and back, byte by byte against
 * a layout written as hex text. TBlockLayout builds the block, DecodeFlashCF() fills the record
 * from it, and EncodeFlashCF() writes the changed fields of the record over the block that was
 * read. The bit mask Changed controls this step: a field altered without its bit keeps its old
 * bytes. Numbers stand in the block with the high byte first. Further tests cover the rules for
 * nicknames, the hard feature code and a dump without the password.
 */
#include "firmware/FlashBlockCF.h"

#include "base/HexText.h"
#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// The fields of a block as hex text, in block order; Bytes() joins them.
struct TBlockLayout {
    // The zero is a real byte of the name field. Seven characters and the zero take 8 of the 40
    // bytes, and the other 32 are FF.
    std::string nickName = "PLV-Lab"s + '\0'; // padded with FF to 40
    // The widths give the offsets used further down: these 8 bytes start at 40, the serial number
    // at 48, the IP address at 52, the subnet mask at 56, the gateway at 60, the port at 64, the
    // hard feature at 66, the CAN IDs at 68 and 72, and the password at 76.
    std::string uninterpreted = "0102030405060708";
    std::string serialNumber = "00012345";
    // One byte for each part of the address: C0 A8 01 64 is 192.168.1.100.
    std::string ipAddress = "C0A80164";
    std::string subnetMask = "FFFFFF00";
    std::string gateway = "C0A80101";
    std::string tcpPort = "0400";
    std::string hardFeature = "0005";
    std::string canRxID = "00000123";
    // The top bit is set, so this ID becomes a negative number in the record's signed field.
    std::string canTxID = "80000456";
    std::string password = "12345678"; // empty: a 76-byte network block

    std::string Bytes() const {
        std::string name = nickName;
        // Pads a short name and cuts a long one, so that the fields behind it stay at their
        // offsets.
        name.resize(40, '\xFF');
        return name + FromHex(uninterpreted + serialNumber + ipAddress + subnetMask + gateway +
                              tcpPort + hardFeature + canRxID + canTxID + password);
    }
    static std::string FromHex(const std::string& hex) {
        std::string bytes;
        // Two digits make one byte, and a single digit left at the end is dropped. An empty text
        // gives no bytes, which is how an empty password shortens the block to 76 bytes.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
        return bytes;
    }
};

// Starts from the typical block, so a case states only what is different. The plain function
// pointer accepts lambdas without captures only.
TBlockLayout With(void (*change)(TBlockLayout&)) {
    TBlockLayout layout;
    change(layout);
    return layout;
}

struct TDecodeCase {
    std::string name;
    TBlockLayout block;
    std::string nickName;
    std::int32_t serialNumber;
    std::string ipAddress;
    std::int32_t ipAddressValue;
    std::string subnetMask;
    std::string gateway;
    std::uint16_t hardFeature;
    std::int32_t canRxID;
    std::int32_t canTxID;
    std::int32_t password;
    // Expected in the record directly after decoding. It is 0 unless the port in the block was not
    // 1024.
    std::uint16_t changed;
};

class FlashCFDecode : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(FlashCFDecode, FillsTheRecordByTheBlockLayout) {
    const TDecodeCase& c = GetParam();
    TPramix_FlashVariables record;
    ASSERT_TRUE(DecodeFlashCF(record, c.block.Bytes()));
    EXPECT_TRUE(record.Valid);
    EXPECT_EQ(record.NickName, c.nickName);
    EXPECT_EQ(record.SerialNumber, c.serialNumber);
    EXPECT_EQ(record.IPAddress, c.ipAddress);
    EXPECT_EQ(record.IPAddressValue, c.ipAddressValue);
    EXPECT_EQ(record.SubnetMask, c.subnetMask);
    EXPECT_EQ(record.Gateway, c.gateway);
    // The same for all cases: a block with another port is also read as 1024, and the difference
    // shows only in Changed.
    EXPECT_EQ(record.TCPPort, 1024);
    EXPECT_EQ(record.HardFeature, c.hardFeature);
    EXPECT_EQ(record.CANRxID, c.canRxID);
    EXPECT_EQ(record.CANTxID, c.canTxID);
    EXPECT_EQ(record.Password, c.password);
    EXPECT_EQ(record.Changed, c.changed);
}

TEST_P(FlashCFDecode, UnchangedRecordEncodesToTheBytesRead) {
    const std::string block = GetParam().block.Bytes();
    TPramix_FlashVariables record;
    ASSERT_TRUE(DecodeFlashCF(record, block));
    // Without this the encoder would write the corrected port, and a block with 1F90 would come
    // back with 0400 instead of the bytes read.
    record.Changed &= ~PramixChanged::TCPPort;
    std::string expected = block;
    // A block of 76 bytes comes back with 80, with FF in the place of the missing password.
    expected.resize(PramixFlashCF::Size, '\xFF');
    EXPECT_EQ(StrToHex(EncodeFlashCF(record, block)), StrToHex(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FlashCFDecode,
    ::testing::Values(
        TDecodeCase{"typical", TBlockLayout(), "PLV-Lab", 0x12345, "192.168.1.100", 0x6401A8C0,
                    "255.255.255.0", "192.168.1.1", 0x0005, 0x123,
                    static_cast<std::int32_t>(0x80000456), 0x12345678, 0},
        TDecodeCase{"addresses_not_set", With([](TBlockLayout& b) {
                        // Only the IP address also has a number in the record, which must become
                        // -1 here; the mask and the gateway are checked by their empty texts.
                        b.ipAddress = b.subnetMask = b.gateway = "FFFFFFFF";
                    }),
                    "PLV-Lab", 0x12345, "", -1, "", "", 0x0005, 0x123,
                    static_cast<std::int32_t>(0x80000456), 0x12345678, 0},
        TDecodeCase{"address_zero", With([](TBlockLayout& b) { b.ipAddress = "00000000"; }),
                    "PLV-Lab", 0x12345, "0.0.0.0", 0, "255.255.255.0", "192.168.1.1", 0x0005, 0x123,
                    static_cast<std::int32_t>(0x80000456), 0x12345678, 0},
        TDecodeCase{"nick_name_of_40_characters",
                    With([](TBlockLayout& b) { b.nickName = std::string(40, 'N'); }),
                    std::string(40, 'N'), 0x12345, "192.168.1.100", 0x6401A8C0, "255.255.255.0",
                    "192.168.1.1", 0x0005, 0x123, static_cast<std::int32_t>(0x80000456), 0x12345678,
                    0},
        TDecodeCase{"nick_name_ended_by_FF", With([](TBlockLayout& b) { b.nickName = "Bench"; }),
                    "Bench", 0x12345, "192.168.1.100", 0x6401A8C0, "255.255.255.0", "192.168.1.1",
                    0x0005, 0x123, static_cast<std::int32_t>(0x80000456), 0x12345678, 0},
        TDecodeCase{"erased_block", With([](TBlockLayout& b) {
                        // The values follow the order of the fields in TBlockLayout, so a field
                        // added there in the middle would shift them. Sixteen digits F are the 8
                        // uninterpreted bytes. The port FFFF is not 1024 either, so an erased
                        // block is reported as changed.
                        b = TBlockLayout{"",         std::string(16, 'F'), "FFFFFFFF", "FFFFFFFF",
                                         "FFFFFFFF", "FFFFFFFF",           "FFFF",     "FFFF",
                                         "FFFFFFFF", "FFFFFFFF",           "FFFFFFFF"};
                    }),
                    "", -1, "", -1, "", "", 0xFFFF, -1, -1, -1, PramixChanged::TCPPort},
        TDecodeCase{"other_port_becomes_1024", With([](TBlockLayout& b) { b.tcpPort = "1F90"; }),
                    "PLV-Lab", 0x12345, "192.168.1.100", 0x6401A8C0, "255.255.255.0", "192.168.1.1",
                    0x0005, 0x123, static_cast<std::int32_t>(0x80000456), 0x12345678,
                    PramixChanged::TCPPort},
        TDecodeCase{"network_block_without_password",
                    With([](TBlockLayout& b) { b.password = ""; }), "PLV-Lab", 0x12345,
                    "192.168.1.100", 0x6401A8C0, "255.255.255.0", "192.168.1.1", 0x0005, 0x123,
                    static_cast<std::int32_t>(0x80000456), -1, 0}),
    TCaseName());

TEST(FlashCFDecode, AShortBlockLeavesTheRecordAlone) {
    TPramix_FlashVariables record;
    // A block of 76 bytes is still decoded, so 75 is the first length that is too short.
    const std::string block = TBlockLayout().Bytes().substr(0, 75);
    EXPECT_FALSE(DecodeFlashCF(record, block));
    EXPECT_FALSE(record.Valid);
    // The value of a record that has not been filled: -1 means not set, and 0 would be a number
    // like any other.
    EXPECT_EQ(record.SerialNumber, -1);
}

// The bits of all fields that have bytes in the block. CustomerID and PPI are left out, since
// setting them writes nothing there.
constexpr std::uint16_t AllBlockFields = PramixChanged::NickName | PramixChanged::SerialNumber |
                                         PramixChanged::IPAddress | PramixChanged::SubnetMask |
                                         PramixChanged::Gateway | PramixChanged::TCPPort |
                                         PramixChanged::HardFeature | PramixChanged::CANRxID |
                                         PramixChanged::CANTxID | PramixChanged::Password;

TEST(FlashCFEncode, EveryFieldRewrittenFromTheRecordGivesTheSameBlock) {
    const std::string block = TBlockLayout().Bytes();
    TPramix_FlashVariables record;
    ASSERT_TRUE(DecodeFlashCF(record, block));
    // With all bits set the fields come from the record and not from the read bytes, so an encoder
    // and a decoder that disagree on an offset or a byte order would show. The 8 uninterpreted
    // bytes have no bit and must still be taken over from the read block.
    record.Changed = AllBlockFields;
    EXPECT_EQ(StrToHex(EncodeFlashCF(record, block)), StrToHex(block));
}

struct TFieldCase {
    std::string name;
    // Has to set both the field and its bit in Changed, as the test itself sets no bit.
    void (*change)(TPramix_FlashVariables&);
    std::size_t offset;
    // The bytes expected at offset. An empty text means that the block must stay as it was read.
    std::string bytesHex;
};

class FlashCFEncodeField : public ::testing::TestWithParam<TFieldCase> {};

// The read block has no address set; changing one field writes its bytes and
// nothing else, so the unset addresses stay FF FF FF FF.
TEST_P(FlashCFEncodeField, WritesOnlyTheChangedField) {
    const TFieldCase& c = GetParam();
    const std::string read =
        With([](TBlockLayout& b) { b.ipAddress = b.subnetMask = b.gateway = "FFFFFFFF"; }).Bytes();
    TPramix_FlashVariables record;
    ASSERT_TRUE(DecodeFlashCF(record, read));
    c.change(record);
    std::string expected = read;
    const std::string bytes = TBlockLayout::FromHex(c.bytesHex);
    // Replaces as many bytes as it puts in, so the length of the block and the bytes around the
    // field stay the same.
    expected.replace(c.offset, bytes.size(), bytes);
    EXPECT_EQ(StrToHex(EncodeFlashCF(record, read)), StrToHex(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FlashCFEncodeField,
    ::testing::Values(TFieldCase{"serial_number",
                                 [](TPramix_FlashVariables& r) {
                                     // Four different bytes make a wrong order visible: the block
                                     // must hold 0A 0B 0C 0D from byte 48 on.
                                     r.SerialNumber = 0x0A0B0C0D;
                                     // Assigned and not added with |=, so that this is the only
                                     // bit set, whatever the decoder left there.
                                     r.Changed = PramixChanged::SerialNumber;
                                 },
                                 48, "0A0B0C0D"},
                      TFieldCase{"ip_address",
                                 [](TPramix_FlashVariables& r) {
                                     r.IPAddress = "10.1.2.3";
                                     r.Changed = PramixChanged::IPAddress;
                                 },
                                 52, "0A010203"},
                      TFieldCase{"ip_address_cleared_stays_not_set",
                                 [](TPramix_FlashVariables& r) {
                                     // An empty text stands for an address that is not set and is
                                     // written as FF FF FF FF, not as zeros.
                                     r.IPAddress = "";
                                     r.Changed = PramixChanged::IPAddress;
                                 },
                                 52, "FFFFFFFF"},
                      TFieldCase{"ip_address_not_dotted_gives_zero",
                                 [](TPramix_FlashVariables& r) {
                                     r.IPAddress = "plv2-lab";
                                     r.Changed = PramixChanged::IPAddress;
                                 },
                                 52, "00000000"},
                      TFieldCase{"subnet_mask",
                                 [](TPramix_FlashVariables& r) {
                                     r.SubnetMask = "255.255.0.0";
                                     r.Changed = PramixChanged::SubnetMask;
                                 },
                                 56, "FFFF0000"},
                      TFieldCase{"gateway",
                                 [](TPramix_FlashVariables& r) {
                                     r.Gateway = "10.1.2.254";
                                     r.Changed = PramixChanged::Gateway;
                                 },
                                 60, "0A0102FE"},
                      TFieldCase{
                          "port_repaired",
                          [](TPramix_FlashVariables& r) { r.Changed = PramixChanged::TCPPort; }, 64,
                          "0400"},
                      TFieldCase{"hard_feature",
                                 [](TPramix_FlashVariables& r) {
                                     r.HardFeature = 0x0061;
                                     r.Changed = PramixChanged::HardFeature;
                                 },
                                 66, "0061"},
                      TFieldCase{"can_rx_extended",
                                 [](TPramix_FlashVariables& r) {
                                     // The number is negative in the signed field, and all 32 bits
                                     // must still reach the block.
                                     r.CANRxID = static_cast<std::int32_t>(0x9ABCDEF0);
                                     r.Changed = PramixChanged::CANRxID;
                                 },
                                 68, "9ABCDEF0"},
                      TFieldCase{"can_tx",
                                 [](TPramix_FlashVariables& r) {
                                     // A short ID fills all four bytes too: 0x7FF is written as 00
                                     // 00 07 FF.
                                     r.CANTxID = 0x7FF;
                                     r.Changed = PramixChanged::CANTxID;
                                 },
                                 72, "000007FF"},
                      TFieldCase{"password",
                                 [](TPramix_FlashVariables& r) {
                                     r.Password = 0x01020304;
                                     r.Changed = PramixChanged::Password;
                                 },
                                 76, "01020304"},
                      TFieldCase{"nick_name",
                                 [](TPramix_FlashVariables& r) {
                                     // The new name is one character shorter than "PLV-Lab", so
                                     // its zero moves from byte 7 to byte 6. Byte 7 must then
                                     // become FF, which shows that the whole name field is
                                     // rewritten and nothing of the old name is left.
                                     r.NickName = "Hall-2";
                                     r.Changed = PramixChanged::NickName;
                                 },
                                 0, "48616C6C2D3200FFFFFFFF"},
                      TFieldCase{"fields_changed_without_their_bit_are_not_written",
                                 [](TPramix_FlashVariables& r) {
                                     r.IPAddress = "10.1.2.3";
                                     r.SerialNumber = 7;
                                     r.NickName = "other";
                                     // These two bits have no bytes in the block, and the three
                                     // fields altered above lack their bits, so nothing may be
                                     // written.
                                     r.Changed = PramixChanged::CustomerID | PramixChanged::PPI;
                                 },
                                 0, ""}),
    TCaseName());

TEST(FlashCFEncode, AShortReadBlockIsFilledUpWithFF) {
    TPramix_FlashVariables record;
    record.SerialNumber = 1;
    record.Changed = PramixChanged::SerialNumber;
    const std::string block = EncodeFlashCF(record, "");
    // The serial number starts at byte 48, so 96 digits F stand before its 8 digits. The 28 bytes
    // behind it give 56 more, which makes 160 digits or 80 bytes. The port stays FF as well,
    // because its bit is not set.
    EXPECT_EQ(StrToHex(block), std::string(96, 'F') + "00000001" + std::string(56, 'F'));
}

struct TNickNameCase {
    std::string name;
    std::string nickName;
    std::string bytes; // before the FF filling
    // Concerns only the answer of IsValidNickNameCF(). The encoder also takes names that the check
    // refuses, so a caller has to ask first.
    bool valid;
};

class FlashCFNickName : public ::testing::TestWithParam<TNickNameCase> {};

TEST_P(FlashCFNickName, FillsFortyBytes) {
    const TNickNameCase& c = GetParam();
    std::string expected = c.bytes;
    // The text in bytes already includes the zero where one is expected, so only the filling is
    // added here.
    expected.resize(40, '\xFF');
    EXPECT_EQ(StrToHex(EncodeNickNameCF(c.nickName)), StrToHex(expected));
}

TEST_P(FlashCFNickName, IsCheckedForTheForbiddenCharacters) {
    EXPECT_EQ(IsValidNickNameCF(GetParam().nickName), GetParam().valid);
}

// The zero is written only where there is room: 39 characters and the zero fill the 40 bytes, 40
// characters leave no place for it, and 41 are cut to 40. An empty name gets no zero and is all
// FF, and a name that already ends in a zero gets no second one. The byte FF is refused because
// the decoder takes it as the end of a name.
INSTANTIATE_TEST_SUITE_P(
    Names, FlashCFNickName,
    ::testing::Values(
        TNickNameCase{"empty", "", "", true}, TNickNameCase{"short", "ABC", "ABC"s + '\0', true},
        TNickNameCase{"already_terminated", "ABC"s + '\0', "ABC"s + '\0', false},
        TNickNameCase{"chars_39", std::string(39, 'x'), std::string(39, 'x') + '\0', true},
        TNickNameCase{"chars_40", std::string(40, 'x'), std::string(40, 'x'), true},
        TNickNameCase{"chars_41_cut", std::string(41, 'x'), std::string(40, 'x'), false},
        TNickNameCase{"comma", "Hall,2", "Hall,2"s + '\0', false},
        TNickNameCase{"dot", "Hall.2", "Hall.2"s + '\0', false},
        TNickNameCase{"colon", "Hall:2", "Hall:2"s + '\0', false},
        TNickNameCase{"byte_FF", "Hall\xFF"s, "Hall\xFF"s + '\0', false},
        TNickNameCase{"blank_and_brackets", "Hall 2 (west)", "Hall 2 (west)"s + '\0', true}),
    TCaseName());

struct THardFeatureCase {
    std::string name;
    std::string bytesHex;
    bool accepted;
    std::string afterHex;
};

class FlashCFHardFeatureCheck : public ::testing::TestWithParam<THardFeatureCase> {};

TEST_P(FlashCFHardFeatureCheck, ReplacesAnInvalidCodeByNotSet) {
    const THardFeatureCase& c = GetParam();
    TBlockLayout layout;
    layout.hardFeature = c.bytesHex;
    std::string block = layout.Bytes();
    // The block is changed in place: for a code that is not accepted the call returns false and
    // leaves FFFF in bytes 66 and 67.
    EXPECT_EQ(CheckFlashCFHardFeature(block), c.accepted);
    EXPECT_EQ(StrToHex(block.substr(66, 2)), c.afterHex);
    // layout still holds the code from before the check, so Bytes() builds an untouched block to
    // compare the first 66 bytes with.
    EXPECT_EQ(StrToHex(block.substr(0, 66)), StrToHex(layout.Bytes().substr(0, 66)));
}

// 0004 and 00FF are accepted, while 0000 and 0100 are not. FFFF means not set and is accepted too,
// so a block that was corrected once passes the next check unchanged.
INSTANTIATE_TEST_SUITE_P(Codes, FlashCFHardFeatureCheck,
                         ::testing::Values(THardFeatureCase{"zero", "0000", false, "FFFF"},
                                           THardFeatureCase{"x0004", "0004", true, "0004"},
                                           THardFeatureCase{"x00FF", "00FF", true, "00FF"},
                                           THardFeatureCase{"x0100", "0100", false, "FFFF"},
                                           THardFeatureCase{"not_set", "FFFF", true, "FFFF"}),
                         TCaseName());

TEST(FlashCFDump, NeverShowsThePassword) {
    const std::string block = TBlockLayout().Bytes();
    const std::string dump = FlashCFDumpText(block);
    // These digits are the password of the typical block as it would look in a hex dump, and no
    // other field of that block contains them.
    EXPECT_EQ(dump.find("12345678"), std::string::npos);
    // The bytes before 76 are shown in full, and the placeholder takes the place of the four
    // password bytes.
    EXPECT_EQ(dump, StrToHex(block.substr(0, 76)) + PramixPasswordPlaceholder);
    const std::string network = block.substr(0, 76);
    // A block of 76 bytes ends before the password, so its dump is complete and has no
    // placeholder.
    EXPECT_EQ(FlashCFDumpText(network), StrToHex(network));
}

} // namespace
