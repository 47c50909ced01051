/*
 * Checks the meaning of the feature codes in a flash record: their texts per device family, the
 * single-bit tests, the setters, and the fields packed into HardFeature32. HardFeature holds one
 * byte of bits or 0xFFFF for not set, and the code must treat that value apart, since read as bits
 * it would switch every feature on. The tail covers the code chosen in a dialog and the label of a
 * connected device.
 */
#include "firmware/HardFeature.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

// Writes the field directly instead of calling SetHardFeature, which would cut a code such as
// 0x0100 to its low byte and mark the record as changed.
TPramix_FlashVariables WithFeature(std::uint16_t code) {
    TPramix_FlashVariables record;
    record.HardFeature = code;
    return record;
}

struct TTextCase {
    std::string name;
    std::uint16_t code;
    std::string coldFire;
    std::string esp;
};

class HardFeatureTexts : public ::testing::TestWithParam<TTextCase> {};

TEST_P(HardFeatureTexts, NameTheBitsPerFamily) {
    const TTextCase& c = GetParam();
    EXPECT_EQ(HardFeatureTextCF(WithFeature(c.code)), c.coldFire);
    EXPECT_EQ(HardFeatureTextESP(WithFeature(c.code)), c.esp);
}

// The text starts with one device name, followed by the names of the set bits. ColdFire picks PLV,
// then GL60, then DKT, so 0x0A reads "GL60, U". ESP picks PLV, then DKT, and names bit 3 "serial",
// so the same code reads "DKT, DKT, serial", with DKT once as device and once as bit. Without a
// device name the separator stays, hence ", S" for 0x04.
INSTANTIATE_TEST_SUITE_P(
    Codes, HardFeatureTexts,
    ::testing::Values(TTextCase{"not_set", 0xFFFF, "unknown", "unknown"},
                      TTextCase{"none", 0x00, "", ""}, TTextCase{"plv", 0x01, "PLV", "PLV"},
                      TTextCase{"dkt", 0x02, "DKT, U", "DKT, DKT"},
                      TTextCase{"plv_dkt", 0x03, "PLV, U", "PLV, DKT"},
                      TTextCase{"software_clock_alone", 0x04, ", S", ", SWC"},
                      TTextCase{"plv_software_clock", 0x05, "PLV, S", "PLV, SWC"},
                      TTextCase{"gl60_or_serial", 0x08, "GL60", ", serial"},
                      TTextCase{"gl60_dkt", 0x0A, "GL60, U", "DKT, DKT, serial"},
                      TTextCase{"plv_before_gl60", 0x09, "PLV", "PLV, serial"},
                      TTextCase{"plv_can_static_ip", 0x61, "PLV, Bit5, Bit6",
                                "PLV, CAN, static IP"},
                      TTextCase{"analog", 0x11, "PLV, Bit4", "PLV, analog"},
                      TTextCase{"every_low_bit", 0xFF, "PLV, S, U, Bit4, Bit5, Bit6, Bit7",
                                "PLV, SWC, DKT, serial, analog, CAN, static IP, Bit7"}),
    TCaseName());

struct TValidityCase {
    std::string name;
    std::uint16_t code;
    bool valid;
};

class HardFeatureValidity : public ::testing::TestWithParam<TValidityCase> {};

TEST_P(HardFeatureValidity, AcceptsNotSetAndOneByte) {
    EXPECT_EQ(IsValidHardFeature(GetParam().code), GetParam().valid);
}

// Zero is rejected although it fits in a byte. 0x8001 shows that the high byte is examined and not
// just masked off, while 0xFFFF passes as not set.
INSTANTIATE_TEST_SUITE_P(
    Codes, HardFeatureValidity,
    ::testing::Values(TValidityCase{"zero", 0x0000, false}, TValidityCase{"one", 0x0001, true},
                      TValidityCase{"bit7", 0x0080, true}, TValidityCase{"ff", 0x00FF, true},
                      TValidityCase{"x100", 0x0100, false}, TValidityCase{"x8001", 0x8001, false},
                      TValidityCase{"fffe", 0xFFFE, false}, TValidityCase{"not_set", 0xFFFF, true}),
    TCaseName());

struct TBitCase {
    std::string name;
    // Pointer to the predicate under test, so one test body serves all of them.
    bool (*test)(const TPramix_FlashVariables&);
    std::uint16_t bit;
};

class HardFeatureBits : public ::testing::TestWithParam<TBitCase> {};

TEST_P(HardFeatureBits, TestOneBitAndNothingWhileNotSet) {
    const TBitCase& c = GetParam();
    EXPECT_TRUE(c.test(WithFeature(c.bit)));
    // Sets the other seven bits of the byte, for example 0xF7 for bit 0x08, so a predicate that
    // looks at a wrong or additional bit fails.
    EXPECT_FALSE(c.test(WithFeature(static_cast<std::uint16_t>(0xFF & ~c.bit))));
    EXPECT_FALSE(c.test(WithFeature(PramixHardFeatureNotSet)));
}

// HasGL60 and HasSerial both test bit 0x08. Which meaning applies depends on the device family,
// not on the code itself.
INSTANTIATE_TEST_SUITE_P(
    Bits, HardFeatureBits,
    ::testing::Values(TBitCase{"plv", HasPLV, 0x01}, TBitCase{"dkt", HasDKT, 0x02},
                      TBitCase{"software_clock", HasSoftwareClock, 0x04},
                      TBitCase{"gl60", HasGL60, 0x08}, TBitCase{"serial", HasSerial, 0x08},
                      TBitCase{"analog", HasAnalog, 0x10}, TBitCase{"can", HasCAN, 0x20},
                      TBitCase{"static_ip", HasStaticIP, 0x40}, TBitCase{"bit7", HasBit7, 0x80}),
    TCaseName());

TEST(HardFeature, SetKeepsTheLowByteAndMarksTheChange) {
    TPramix_FlashVariables record;
    SetHardFeature(record, 0x1234);
    EXPECT_EQ(record.HardFeature, 0x34);
    // The raw form has the high byte first, so it must follow the masked value 0x0034 and not the
    // 0x1234 passed in.
    EXPECT_EQ(record.HardFeatureRaw, (TPramix_Raw2{0x00, 0x34}));
    EXPECT_EQ(record.Changed, PramixChanged::HardFeature);

    // Clearing the flags first proves that the second call marks the change itself. 0xFFFF must
    // survive whole, because cutting it to 0x00FF would turn not set into a code with every bit
    // on.
    record.Changed = 0;
    SetHardFeature(record, 0xFFFF);
    EXPECT_EQ(record.HardFeature, 0xFFFF);
    EXPECT_EQ(record.HardFeatureRaw, (TPramix_Raw2{0xFF, 0xFF}));
    EXPECT_EQ(record.Changed, PramixChanged::HardFeature);
}

TEST(HardFeature32, ModeByteReplacesOnlyTheTopByte) {
    TPramix_FlashVariables record;
    record.HardFeature32 = 0x00010045;
    SetPLVModeByte(record, 0x7F);
    EXPECT_EQ(record.HardFeature32, 0x7F010045u);
    EXPECT_EQ(PLVModeByte(record), 0x7F);
    SetPLVModeByte(record, 0x00);
    EXPECT_EQ(record.HardFeature32, 0x00010045u);
    // Unlike SetHardFeature, the mode byte setter leaves Changed alone.
    EXPECT_EQ(record.Changed, 0);
}

struct TRefErrorCase {
    std::string name;
    std::uint32_t before;
    std::uint32_t written;
    std::uint32_t after;
    std::uint8_t read;
};

class HardFeature32RefError : public ::testing::TestWithParam<TRefErrorCase> {};

TEST_P(HardFeature32RefError, WritesBits16And17Only) {
    const TRefErrorCase& c = GetParam();
    TPramix_FlashVariables record;
    record.HardFeature32 = c.before;
    SetRefErrorSetting(record, c.written);
    EXPECT_EQ(record.HardFeature32, c.after);
    EXPECT_EQ(RefErrorSetting(record), c.read);
}

// The start values have bits set around the setting, so a write that touches its neighbours shows
// up. 0, 1 and 2 are stored as they are, while 3 and 5 become 1. Writing 2 over 1 gives
// 0xAB02FF45, which shows that the old bits are cleared first and not merely combined.
INSTANTIATE_TEST_SUITE_P(
    Settings, HardFeature32RefError,
    ::testing::Values(TRefErrorCase{"off", 0xAB03FF45, 0, 0xAB00FF45, 0},
                      TRefErrorCase{"one", 0xAB00FF45, 1, 0xAB01FF45, 1},
                      TRefErrorCase{"two", 0xAB01FF45, 2, 0xAB02FF45, 2},
                      TRefErrorCase{"three_stores_one", 0x00000000, 3, 0x00010000, 1},
                      TRefErrorCase{"five_stores_one", 0xFFFCFFFF, 5, 0xFFFDFFFF, 1}),
    TCaseName());

TEST(HardFeature32RefError, BothBitsSetReadAsOne) {
    TPramix_FlashVariables record;
    // The setter turns 3 into 1, so this pattern is placed in the field directly. Reading must
    // still map it to 1.
    record.HardFeature32 = 0x00030000;
    EXPECT_EQ(RefErrorSetting(record), 1);
}

struct TModeByteCase {
    std::string name;
    // Wider than a byte on purpose: 0x100 has to arrive as it is, since cut to eight bits it would
    // become the valid value 0.
    std::uint32_t value;
    bool valid;
};

class PLVModeByteValidity : public ::testing::TestWithParam<TModeByteCase> {};

TEST_P(PLVModeByteValidity, AcceptsPhaseOrAModeAndInterval) {
    EXPECT_EQ(IsValidPLVModeByte(GetParam().value), GetParam().valid);
}

// The high digit may go up to 5 and the low digit up to D, so 0x5D is the largest regular value.
// 0x0E fails on its low digit and 0x60 on its high one. 0x7F lies outside both ranges and is
// accepted as a single exception, which is why its neighbour 0x7E fails.
INSTANTIATE_TEST_SUITE_P(Values, PLVModeByteValidity,
                         ::testing::Values(TModeByteCase{"not_used", 0x00, true},
                                           TModeByteCase{"phase", 0x7F, true},
                                           TModeByteCase{"highest_mode", 0x5D, true},
                                           TModeByteCase{"interval_E", 0x0E, false},
                                           TModeByteCase{"mode_6", 0x60, false},
                                           TModeByteCase{"x7E", 0x7E, false},
                                           TModeByteCase{"ff", 0xFF, false},
                                           TModeByteCase{"above_a_byte", 0x100, false}),
                         TCaseName());

TEST(HardFeatureDialog, ChoicesGiveTheirCodes) {
    EXPECT_EQ(HardFeatureFromChoice(THardFeatureChoice::PLV, false), 1);
    EXPECT_EQ(HardFeatureFromChoice(THardFeatureChoice::DKT, false), 2);
    EXPECT_EQ(HardFeatureFromChoice(THardFeatureChoice::GL60, false), 8);
    EXPECT_EQ(HardFeatureFromChoice(THardFeatureChoice::PLVAndDKT, false), 3);
    // The second argument adds the software clock bit, 4, to the code of the choice: 1 becomes 5
    // and 8 becomes 12.
    EXPECT_EQ(HardFeatureFromChoice(THardFeatureChoice::PLV, true), 5);
    EXPECT_EQ(HardFeatureFromChoice(THardFeatureChoice::GL60, true), 12);
}

struct TLabelCase {
    std::string name;
    TPramix_DeviceLabelFacts facts;
    std::string label;
};

class DeviceLabels : public ::testing::TestWithParam<TLabelCase> {};

TEST_P(DeviceLabels, NameTheTransport) {
    EXPECT_EQ(DeviceLabel(&GetParam().facts), GetParam().label);
}

// For a network device the host name takes precedence over the IP address, which is the fallback
// when the name is empty. For USB the device text gets the prefix "USB: " unless it already starts
// with it, so the prefix does not appear twice.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceLabels,
    ::testing::Values(
        TLabelCase{"host_name", {true, "plv2-lab", "10.0.0.7", ""}, "Host: plv2-lab"},
        TLabelCase{"ip_without_host_name", {true, "", "10.0.0.7", ""}, "IP: 10.0.0.7"},
        TLabelCase{"usb", {false, "", "", "PLV 12345"}, "USB: PLV 12345"},
        TLabelCase{"usb_serial_number", {false, "", "", "USB: 0012ABCD"}, "USB: 0012ABCD"},
        TLabelCase{
            "usb_bootloader", {false, "", "", "12345 (Bootloader)"}, "USB: 12345 (Bootloader)"}),
    TCaseName());

TEST(DeviceLabels, NoDeviceGivesAnEmptyLabel) {
    // A null pointer is a permitted argument and stands for no device, so callers need no check of
    // their own.
    EXPECT_EQ(DeviceLabel(nullptr), "");
}

} // namespace
