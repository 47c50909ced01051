// The firmware session against emulated USB devices: selection by serial
// number, open, version read and close over the real libusb.

#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "firmware/EmulatedColdfire.h"
#include "firmware/SessionTestKit.h"
#include "sim/SimDevice.h"
#include "sim/SimFrames.h"
#include "sim/usb/SimStreams.h"
#include "usb/UsbIdentity.h"
#include "usb/UsbUser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t Vendor = 0x16D0;
constexpr std::uint16_t ColdfireProduct = 0x0610;
constexpr std::uint16_t HIDProduct = 0x0611;

class FirmwareUsbSession : public UsbTestbed {
protected:
    static const TPramix_UsbIdentity&
    IdentityOf(const std::shared_ptr<TPramix_BaseDevice>& device) {
        // A cast to a reference throws std::bad_cast for a device that is not a USB device, which
        // fails the test instead of passing a null on. The device must not be null, and it must
        // outlive the returned reference.
        return dynamic_cast<const TPramix_UsbUser&>(*device).Identity();
    }
};

TEST_F(FirmwareUsbSession, SelectsTheColdfireDeviceBySerialNumberAndReadsItsVersion) {
    // A neighbour whose serial number is higher by one is plugged first, so picking simply the
    // first device would fail.
    Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEF"));
    const auto wanted = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE_Lab 1"));
    AnswerAsColdfire(*wanted, 0x00C0FFEE);
    TSessionUnderTest t(TSessionUnderTest::System);

    // The number is compared with the hex digits ahead of the underscore: "00C0FFEE_Lab 1" counts
    // as 0x00C0FFEE.
    auto device = t.Session->GetNewUsbItem(0x00C0FFEE);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(IdentityOf(device).SerialNumber, "00C0FFEE_Lab 1");
    t.Session->SetBaseDevice(device);
    std::string error;
    EXPECT_EQ(t.Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
        << error;

    EXPECT_EQ(t.Session->FFirmwareVersion, 120);
    EXPECT_EQ(t.Session->FSerialNumber, 0x00C0FFEE);
    // The configuration block, all 80 bytes over USB.
    EXPECT_TRUE(t.Session->FlashVariables().Valid);
    EXPECT_TRUE(t.Session->FlashVariables().IsUsb);
    EXPECT_EQ(t.Session->FlashVariables().SerialNumber, 0x00C0FFEE);
    EXPECT_EQ(t.Session->FlashVariables().IPAddress, "10.0.0.7");
    EXPECT_EQ(t.Session->FlashBuffer().size(), 80u);
    // The name joins vendor, product and serial number, and the blank in "Lab 1" becomes an
    // underscore.
    EXPECT_EQ(t.Session->UsbName(), "VID_16D0&PID_0610#00C0FFEE_Lab_1");
    EXPECT_EQ(t.Session->DeviceName(), IdentityOf(device).GetDeviceLabel());
    EXPECT_TRUE(t.HasMessage("Firmware version: "));
    // The version read closed the port again.
    EXPECT_FALSE(device->PortOpen());
    std::vector<std::string> written;
    for (const TSimUsbOut& out : wanted->Out())
        written.push_back(out.Bytes);
    // The version command 81 goes out behind a byte 01. Contains() is used because the session
    // writes other commands too, such as those for the configuration block.
    EXPECT_THAT(written, testing::Contains(Cmd({0x01, 0x81})));
    EXPECT_FALSE(t.Session->IsBootloader(device.get()));
}

TEST_F(FirmwareUsbSession, ASelectedDeviceOutlivesTheListThatFoundIt) {
    const auto plugged = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE"));
    AnswerAsColdfire(*plugged, 0x00C0FFEE);
    TSessionUnderTest t(TSessionUnderTest::System);
    ASSERT_EQ(t.Session->EnumUsbDevices(), 1U);
    auto device = t.Session->GetUsbItem(0);
    ASSERT_NE(device, nullptr);
    t.Session->SetBaseDevice(device);

    t.Session->EnumUsbDevices(); // frees the list the device came from

    // The shared_ptr held by the test and the session keeps the device alive after its list is
    // gone, and opening it shows that it still works.
    EXPECT_EQ(t.Session->OpenDevice(device.get(), false, false), PramixFW::NoError);
    EXPECT_EQ(t.Session->UsbName(), "VID_16D0&PID_0610#00C0FFEE");
    t.Session->CloseDevice(device.get(), false);
    EXPECT_FALSE(device->PortOpen());
}

TEST_F(FirmwareUsbSession, AnIndexOutsideTheListOrAnUnknownSerialNumberSelectsNothing) {
    Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE"));
    TSessionUnderTest t(TSessionUnderTest::System);
    EXPECT_EQ(t.Session->GetUsbItem(0), nullptr); // no list yet
    const std::size_t count = t.Session->EnumUsbDevices();
    // Valid indexes end at count - 1, so count itself is the first one outside and must give null.
    EXPECT_EQ(t.Session->GetUsbItem(count), nullptr);
    EXPECT_EQ(t.Session->GetNewUsbItem(0x0BADF00D), nullptr);
}

TEST_F(FirmwareUsbSession, TheOldBootloaderIsTheBootloaderWithSerialNumberV10) {
    // All three devices have the same vendor and product ID, so only their texts tell them apart.
    // The first two are bootloaders by "Pramix Bootloader", and of these only the one with "V1.0"
    // is the old one.
    Plug(HIDProfile(Vendor, HIDProduct, "V1.0_Boot", "Pramix Bootloader"));
    Plug(HIDProfile(Vendor, HIDProduct, "00C0FFEE", "Pramix Bootloader"));
    Plug(HIDProfile(Vendor, HIDProduct, "00C0FFEF", "Pramix Logger"));
    TSessionUnderTest t(TSessionUnderTest::System);
    const std::size_t count = t.Session->EnumUsbDevices();
    std::size_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto device = t.Session->GetUsbItem(i);
        const std::string serial = IdentityOf(device).SerialNumber;
        ++found;
        // Only the logger has the serial number 00C0FFEF, so the comparison is true for both
        // bootloaders.
        EXPECT_EQ(t.Session->IsBootloader(device.get()), serial != "00C0FFEF") << serial;
        EXPECT_EQ(t.Session->IsOldBootloader(device.get()), serial == "V1.0_Boot") << serial;
    }
    // Without this count an empty list would pass, as the loop would then check nothing.
    EXPECT_EQ(found, 3U);
}

} // namespace
