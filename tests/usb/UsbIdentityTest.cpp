/*
 * Checks what a USB identity derives from its own fields: labels, base serial number, numeric
 * serial number, peer type, sharing, read timeout and equality. No device is needed, since the
 * Identity helper fills the fields directly. Labels and numeric values run through tables of
 * cases, and the remaining rules have tests of their own.
 */
#include "usb/UsbIdentity.h"

#include "device/FakeDevice.h"

#include <gtest/gtest.h>

namespace {

// InterfaceKind keeps its default, so two identities built here differ only in the arguments
// given.
TPramix_UsbIdentity Identity(std::uint16_t vendorID, std::uint16_t productID,
                             const std::string& serialNumber, const std::string& product = "") {
    TPramix_UsbIdentity identity;
    identity.VendorID = vendorID;
    identity.ProductID = productID;
    identity.SerialNumber = serialNumber;
    identity.ProductName = product;
    return identity;
}

// One identity with the texts expected from it. Name becomes the suffix of the test name, so it
// has to be unique and may hold only letters and digits.
struct TLabelCase {
    const char* Name;
    TPramix_UsbIdentity Identity;
    const char* Label;
    const char* BaseSerialNumber;
    const char* ListLabel; // with one "USB: " in front
};

class UsbLabelTest : public ::testing::TestWithParam<TLabelCase> {};

// The list label is made from the device label, which may already start with "USB: ". "Lab3" gains
// the prefix, while "USB: 77" must not get a second one.
TEST_P(UsbLabelTest, GivesTheLabelTheListLabelAndTheBaseSerialNumber) {
    const TLabelCase& c = GetParam();
    EXPECT_EQ(c.Identity.GetDeviceLabel(), c.Label);
    EXPECT_EQ(UsbListLabel(c.Identity.GetDeviceLabel()), c.ListLabel);
    EXPECT_EQ(c.Identity.GetBaseSerialNumber(), c.BaseSerialNumber);
}

// An underscore splits the serial number only if something stands before it: "Lab_1" gives base
// "Lab" and label "1", but "_X" stays whole. The product name is appended when it contains
// "Bootloader", as for product 0x0611, or when the product ID alone marks a bootloader, as 0xC1CA
// with 0x0004 does for "Loader".
INSTANTIATE_TEST_SUITE_P(
    Labels, UsbLabelTest,
    ::testing::Values(
        TLabelCase{"FriendlyName", Identity(0x16D0, 0x0610, "1A2B3C4D_Lab3"), "Lab3", "1A2B3C4D",
                   "USB: Lab3"},
        TLabelCase{"SerialNumberOnly", Identity(0x16D0, 0x0610, "1A2B3C4D"), "USB: 1A2B3C4D",
                   "1A2B3C4D", "USB: 1A2B3C4D"},
        TLabelCase{"UnderscoreFirst", Identity(0x16D0, 0x0610, "_X"), "USB: _X", "_X", "USB: _X"},
        TLabelCase{"BootloaderByProduct", Identity(0x16D0, 0x0611, "77", "HID Bootloader"),
                   "USB: 77 (HID Bootloader)", "77", "USB: 77 (HID Bootloader)"},
        TLabelCase{"SameProductWithoutBootloader", Identity(0x16D0, 0x0611, "77", "HID Logger"),
                   "USB: 77", "77", "USB: 77"},
        TLabelCase{"BootloaderByProductID", Identity(0xC1CA, 0x0004, "Lab_1", "Loader"),
                   "1 (Loader)", "Lab", "USB: 1 (Loader)"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TSerialValueCase {
    const char* Name;
    const char* SerialNumber;
    std::int32_t Value;
    // Tells the two kinds of -1 apart: serial numbers that are accepted as having no value, and
    // text that is reported as unreadable.
    bool ErrorLogged;
};

class UsbSerialValueTest : public ::testing::TestWithParam<TSerialValueCase> {};

TEST_P(UsbSerialValueTest, ReadsTheBaseSerialNumberAsHexadecimal) {
    const TSerialValueCase& c = GetParam();
    const TTestLog log;
    EXPECT_EQ(Identity(0x16D0, 0x0612, c.SerialNumber).SerialNumberValue(log.ID()), c.Value);
    EXPECT_EQ(log.Count("UsbDevice.GetSerialNumberValue: not a LongWord: "),
              c.ErrorLogged ? 1U : 0U);
}

// "V1.0" and "XPLV2Y" give -1 silently, while "12G4" gives -1 with a log entry because G is no
// hexadecimal digit. FFFFFFFE fits 32 bits but not the positive signed range, so it wraps to -2.
INSTANTIATE_TEST_SUITE_P(SerialValues, UsbSerialValueTest,
                         ::testing::Values(TSerialValueCase{"Hexadecimal", "1A2B3C4D_Lab3",
                                                            0x1A2B3C4D, false},
                                           TSerialValueCase{"Version", "V1.0", -1, false},
                                           TSerialValueCase{"PLV2", "XPLV2Y", -1, false},
                                           TSerialValueCase{"NotHexadecimal", "12G4", -1, true},
                                           TSerialValueCase{"HighBitWraps", "FFFFFFFE", -2, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(UsbIdentityTest, ESPPairsAreMultiUserWithTheShortReadTimeout) {
    for (const auto& identity : {Identity(0x16D0, 0x0612, "1"), Identity(0x303A, 0x4001, "1")}) {
        EXPECT_EQ(identity.PeerType(), TPramix_PeerType::ptESP);
        EXPECT_TRUE(identity.MultiUSB());
        EXPECT_EQ(identity.ReadTimeoutMs(), 100U);
    }
    // The vendor is the same as in the first ESP pair, so here the product ID decides the peer
    // type.
    const TPramix_UsbIdentity coldfire = Identity(0x16D0, 0x0610, "1");
    EXPECT_EQ(coldfire.PeerType(), TPramix_PeerType::ptColdfire);
    EXPECT_FALSE(coldfire.MultiUSB());
    EXPECT_EQ(coldfire.ReadTimeoutMs(), 200U);
}

TEST(UsbIdentityTest, SameDeviceMeansSameKindIdentifiersAndSerialNumber) {
    const TPramix_UsbIdentity a = Identity(0x16D0, 0x0612, "1A2B_Lab");
    EXPECT_TRUE(a.IsSameDevice(Identity(0x16D0, 0x0612, "1A2B_Lab")));
    EXPECT_FALSE(a.IsSameDevice(Identity(0x16D0, 0x0612, "1A2C_Lab")));
    EXPECT_FALSE(a.IsSameDevice(Identity(0x303A, 0x4001, "1A2B_Lab")));
    // A copy that differs in the interface kind alone, so nothing else can make the comparison
    // fail.
    TPramix_UsbIdentity hid = a;
    hid.InterfaceKind = TPramix_InterfaceKind::Pramix_HID;
    EXPECT_FALSE(a.IsSameDevice(hid));
}

} // namespace
