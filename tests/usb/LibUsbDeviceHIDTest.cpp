/*
 * Drives the HID channel against an emulated device that the fixture plugs into a simulated bus. A
 * test plugs a device, opens a channel by that device's vendor, product and serial number, and
 * then reads or writes through it. The byte counts include the report-ID byte in both directions,
 * so a report with 64 data bytes counts as 65.
 */
#include "usb/LibUsbDeviceHID.h"

#include "UsbTestbed.h"
#include "device/FakeDevice.h"

#include <gtest/gtest.h>

namespace {

class LibUsbDeviceHIDTest : public UsbTestbed {
protected:
    std::unique_ptr<TPramix_LibUsbDeviceHID> Open(const TSimUsbDeviceProfile& profile) {
        return std::make_unique<TPramix_LibUsbDeviceHID>(FLog.ID(), profile.VendorID,
                                                         profile.ProductID, profile.SerialNumber);
    }

    TTestLog FLog;
};

TEST_F(LibUsbDeviceHIDTest, AReadOf65BytesDeliversAZeroByteAnd64DataBytes) {
    const auto device = Plug(HIDProfile(0xC1CA, 0x0003, "H1"));
    std::string report(64, '\0');
    // The bytes run from 1 to 64, so no data byte is zero and the leading zero checked below can't
    // be mistaken for part of the report.
    for (std::size_t i = 0; i < report.size(); ++i)
        report[i] = static_cast<char>(i + 1);
    device->QueueIn(report);
    const auto channel = Open(device->Profile());

    std::string data;
    std::uint32_t readCount = 0;
    ASSERT_TRUE(channel->Read(data, 65, readCount));

    EXPECT_EQ(readCount, 65U);
    EXPECT_EQ(data, std::string(1, '\0') + report);
    EXPECT_EQ(channel->InputReportLength(), 129U);
}

TEST_F(LibUsbDeviceHIDTest, AReadWithoutReportDeliversNothingAndSucceeds) {
    const auto device = Plug(HIDProfile(0xC1CA, 0x0003, "H2"));
    const auto channel = Open(device->Profile());

    // Both outputs start with stale values, to show that a read without a report resets them
    // instead of leaving them as they were.
    std::string data = "stale";
    std::uint32_t readCount = 99;
    EXPECT_TRUE(channel->Read(data, 65, readCount));
    EXPECT_EQ(data, "");
    EXPECT_EQ(readCount, 0U);
    EXPECT_EQ(channel->SystemLastError(), 7U);
}

TEST_F(LibUsbDeviceHIDTest, AReadOnAnUnpluggedDeviceFails) {
    const auto device = Plug(HIDProfile(0x16D0, 0x0611, "H3"));
    const auto channel = Open(device->Profile());
    Unplug(device);

    std::string data;
    std::uint32_t readCount = 0;
    EXPECT_FALSE(channel->Read(data, 65, readCount));
    EXPECT_EQ(readCount, 0U);
    EXPECT_NE(channel->LastError(), 0);
}

TEST_F(LibUsbDeviceHIDTest, AWriteOfAReportWithIDZeroSends64BytesAndCounts65) {
    const auto device = Plug(HIDProfile(0xC1CA, 0x0004, "H4"));
    const auto channel = Open(device->Profile());
    std::string report(65, '\x5A');
    // Byte 0 is the report ID. It is counted as written but not sent, so the device sees just the
    // 64 bytes of 0x5A.
    report[0] = '\0';

    std::uint32_t written = 0;
    ASSERT_TRUE(channel->Write(report, written));

    EXPECT_EQ(written, 65U);
    ASSERT_EQ(device->Out().size(), 1U);
    EXPECT_EQ(device->Out().front().Endpoint, 0);
    EXPECT_EQ(device->Out().front().Bytes, std::string(64, '\x5A'));
}

} // namespace
