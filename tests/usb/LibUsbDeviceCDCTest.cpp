/*
 * Drives the USB channel through opening, reading, writing and closing against simulated devices.
 * A test plugs in a device profile, opens a channel by the profile's vendor, product and serial
 * number, and then compares what the channel reports with what the device recorded. Bytes queued
 * on the device come back through Read, and bytes given to Write appear in the device's list of
 * transfers. The device must be plugged in before the channel is opened, because the constructor
 * searches for it and throws when it does not find exactly one. A timeout is a success with a
 * count of 0, whereas a broken transfer returns false.
 */
#include "usb/LibUsbDeviceCDC.h"

#include "UsbTestbed.h"
#include "device/FakeDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::Field;

// Keeps libusb's waits short: the emulated node makes libusb poll while it waits.
constexpr std::uint32_t ShortReadMs = 20;

class LibUsbDeviceCDCTest : public UsbTestbed {
protected:
    // The caller owns the channel, and dropping the result closes it at once. A failed search
    // leaves through the constructor's EPramixUsb, so no null pointer is returned.
    std::unique_ptr<TPramix_LibUsbDeviceCDC> Open(const TSimUsbDeviceProfile& profile) {
        auto channel = std::make_unique<TPramix_LibUsbDeviceCDC>(
            FLog.ID(), profile.VendorID, profile.ProductID, profile.SerialNumber);
        channel->SetReadTimeouts(0, ShortReadMs);
        return channel;
    }

    // A member, so it outlives the channels, which are locals of the tests and hold its ID.
    TTestLog FLog;
};

// A product and the endpoint on which it expects its commands.
struct TEndpointCase {
    const char* Name;
    std::uint16_t VendorID;
    std::uint16_t ProductID;
    std::uint8_t OutEndpoint;
};

// The base fixture has no parameter, so the parameter interface is added here and the plain tests
// can go on using the base.
class CDCEndpointTest : public LibUsbDeviceCDCTest,
                        public ::testing::WithParamInterface<TEndpointCase> {};

TEST_P(CDCEndpointTest, WritesOnTheOutEndpointOfTheProductAndReadsOn82) {
    const TEndpointCase& c = GetParam();
    const auto device = Plug(CDCProfile(c.VendorID, c.ProductID, "5A5A"));
    // Queued before the channel exists: opening must not throw away data that already wait on the
    // device.
    device->QueueIn("\x01\x02\x03");
    const auto channel = Open(device->Profile());

    std::uint32_t written = 0;
    const std::uint8_t command[] = {0x02, 0x85, 0x60};
    ASSERT_TRUE(channel->Write(command, sizeof command, written));
    std::uint8_t buffer[64] = {};
    std::uint32_t received = 0;
    ASSERT_TRUE(channel->Read(buffer, sizeof buffer, received));

    EXPECT_EQ(written, 3U);
    // One matcher means exactly one transfer, so the three bytes must not be split.
    EXPECT_THAT(device->Out(), ElementsAre(Field(&TSimUsbOut::Endpoint, c.OutEndpoint)));
    EXPECT_EQ(device->Out().front().Bytes, "\x02\x85\x60");
    // Built from the reported count, so a wrong count fails here even if the bytes are right.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "\x01\x02\x03");
    EXPECT_EQ(channel->LastError(), 0);
}

// 0x0610 and 0x0612 share a vendor but not an endpoint, so the vendor alone cannot decide it;
// 0x0612 and 0x4001 share endpoint 2 across two vendors.
INSTANTIATE_TEST_SUITE_P(Products, CDCEndpointTest,
                         ::testing::Values(TEndpointCase{"ColdFire0610", 0x16D0, 0x0610, 0x03},
                                           TEndpointCase{"ESP0612", 0x16D0, 0x0612, 0x02},
                                           TEndpointCase{"Espressif4001", 0x303A, 0x4001, 0x02}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LibUsbDeviceCDCTest, SetsConfigurationOneOnlyWhenAnotherIsActive) {
    const auto configured = Plug(CDCProfile(0x16D0, 0x0610, "C1"));
    // The serial numbers must differ, since both devices are attached together and have the same
    // vendor and product.
    TSimUsbDeviceProfile profile = CDCProfile(0x16D0, 0x0610, "C0");
    profile.ActiveConfiguration = 0;
    const auto unconfigured = Plug(profile);

    // Each channel is closed again at once; the devices keep their counts of requests.
    Open(configured->Profile());
    Open(unconfigured->Profile());

    EXPECT_EQ(configured->SetConfigurationRequests(), 0);
    EXPECT_EQ(unconfigured->SetConfigurationRequests(), 1);
}

TEST_F(LibUsbDeviceCDCTest, AReadWithNothingToDeliverEndsAfterTheTimeoutWithoutError) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "R0"));
    const auto channel = Open(device->Profile());
    std::uint8_t buffer[64];
    // Starts at a value no empty read gives, so the 0 below proves that Read wrote the count.
    std::uint32_t received = 99;

    EXPECT_TRUE(channel->Read(buffer, sizeof buffer, received));
    EXPECT_EQ(received, 0U);
    EXPECT_EQ(channel->LastErrorText(), "");
}

// A read that timed out must leave nothing behind that swallows later data. Three bytes through a
// buffer of two take two reads, "xy" at most and then the rest.
TEST_F(LibUsbDeviceCDCTest, DataThatArriveAfterAReadTimedOutGoToTheNextRead) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "R1"));
    const auto channel = Open(device->Profile());
    std::uint8_t buffer[2];
    std::uint32_t received = 99;
    ASSERT_TRUE(channel->Read(buffer, sizeof buffer, received));
    ASSERT_EQ(received, 0U);

    device->QueueIn("xyz");
    std::string data;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(channel->Read(buffer, sizeof buffer, received));
        data.append(reinterpret_cast<char*>(buffer), received);
    }

    EXPECT_EQ(data, "xyz"); // in pieces of at most the requested count
}

// The rest of a block in one transfer: the device's packets back to back,
// up to its short packet; what arrives beyond the request goes to the next
// read, so a stream split across transfers loses and repeats nothing.
TEST_F(LibUsbDeviceCDCTest, AReadOfTheWholeRequestTakesSeveralPacketsAndKeepsTheRest) {
    // The stream is 64 + 64 + 12 = 140 bytes: two full packets and a short one.
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "W1"));
    const auto channel = Open(device->Profile());
    const std::string sent = std::string(64, 'a') + std::string(64, 'b') + "end of block";
    device->QueueIn(sent);
    std::uint8_t buffer[1024];
    std::uint32_t received = 0;
    // Uses EXPECT because an ASSERT returns without a value and would not compile in a lambda that
    // returns a string.
    const auto read = [&](std::uint32_t requested, TPramix_LibUsbDeviceCDC::TTransfer transfer) {
        EXPECT_TRUE(channel->Read(buffer, requested, received, nullptr, transfer));
        return std::string(reinterpret_cast<char*>(buffer), received);
    };

    // 100 bytes asked for: a transfer of two whole packets.
    const std::string first = read(100, TPramix_LibUsbDeviceCDC::TTransfer::WholeRequest);
    // Asks for 1024 bytes but gets 28: the first transfer fetched 2 x 64 = 128 bytes, of which 100
    // were handed out. The kept bytes are delivered alone, before anything new is fetched.
    const std::string kept = read(sizeof buffer, TPramix_LibUsbDeviceCDC::TTransfer::OnePacket);
    const std::string last = read(sizeof buffer, TPramix_LibUsbDeviceCDC::TTransfer::WholeRequest);

    EXPECT_EQ(first, sent.substr(0, 100));
    EXPECT_EQ(kept, sent.substr(100, 28)); // taken from the first transfer, not from the device
    EXPECT_EQ(last, "end of block");       // the short packet ends the transfer
}

TEST_F(LibUsbDeviceCDCTest, AReadOnAnUnpluggedDeviceFailsWithNoDevice) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "GONE"));
    const auto channel = Open(device->Profile());
    // Unplugged only after the opening, so that the failure comes from Read and not from the
    // constructor.
    Unplug(device);
    std::uint8_t buffer[64];
    std::uint32_t received = 0;

    EXPECT_FALSE(channel->Read(buffer, sizeof buffer, received));
    // libusb's error codes are negative and appear here without the sign: -4 is
    // LIBUSB_ERROR_NO_DEVICE.
    EXPECT_EQ(channel->SystemLastError(), 4U);
    EXPECT_EQ(channel->LastErrorText(), "LIBUSB_ERROR_NO_DEVICE");
}

TEST_F(LibUsbDeviceCDCTest, AFailedTransferIsAnInputOutputError) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "F1"));
    const auto channel = Open(device->Profile());
    // Set after the opening, so that the failure is spent on the read below.
    device->FailNextTransfers(1);
    std::uint8_t buffer[64];
    std::uint32_t received = 0;

    EXPECT_FALSE(channel->Read(buffer, sizeof buffer, received));
    // LIBUSB_ERROR_IO is -1. The log must name it too, together with the operation that failed.
    EXPECT_EQ(channel->SystemLastError(), 1U);
    EXPECT_TRUE(FLog.Has("LibUsbDeviceCDC.READ: LIBUSB_ERROR_IO"));
}

TEST_F(LibUsbDeviceCDCTest, AWriteWaitsTwentyMillisecondsPerByte) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "W1"));
    const auto channel = Open(device->Profile());
    // 100 bytes x 20 ms = 2000 ms; the three bytes written below wait 60 ms.
    EXPECT_EQ(channel->WriteTimeoutFor(100), 2000U);

    device->SetStallOut(true);
    std::uint32_t written = 99;
    const std::uint8_t command[] = {0x02, 0x85, 0x23};
    // A write that timed out still returns true, so a caller has to compare `written` with the
    // length it asked for. Unlike the empty read, it leaves an error code: 7, from
    // LIBUSB_ERROR_TIMEOUT.
    EXPECT_TRUE(channel->Write(command, sizeof command, written));
    EXPECT_EQ(written, 0U);
    EXPECT_EQ(channel->SystemLastError(), 7U);
    EXPECT_TRUE(device->Out().empty());
}

// With equal vendor, product and serial number nothing tells the devices apart, so opening refuses
// instead of picking one.
TEST_F(LibUsbDeviceCDCTest, OpeningFailsWhenTwoDevicesShareTheSerialNumber) {
    Plug(CDCProfile(0x16D0, 0x0610, "TWIN"));
    const auto twin = Plug(CDCProfile(0x16D0, 0x0610, "TWIN"));
    try {
        Open(twin->Profile());
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test as well.
        FAIL() << "opened one of two devices with the same serial number";
    } catch (const EPramixUsb& e) {
        EXPECT_STREQ(e.what(), "LibUsb: More than one Pramix_USB device found.");
    }
}

// The attached device matches in vendor and product, so this shows that the serial number must
// match too.
TEST_F(LibUsbDeviceCDCTest, OpeningFailsWhenNoDeviceHasTheSerialNumber) {
    Plug(CDCProfile(0x16D0, 0x0610, "HERE"));
    try {
        Open(CDCProfile(0x16D0, 0x0610, "ELSEWHERE"));
        FAIL() << "opened a device that is not attached";
    } catch (const EPramixUsb& e) {
        EXPECT_STREQ(e.what(), "LibUsb: Pramix_USB device not found.");
    }
}

TEST_F(LibUsbDeviceCDCTest, DestructionResetsTheDevice) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "RST"));
    auto channel = Open(device->Profile());
    // Shows that opening does not reset the device, so the one request counted below comes from
    // the destruction.
    EXPECT_EQ(device->ResetRequests(), 0);
    channel.reset();
    EXPECT_EQ(device->ResetRequests(), 1);
}

// Data that end on a full packet are followed by silence, not by a short
// packet: they must reach the reader all the same, within one read each.
class CDCPacketEndTest : public LibUsbDeviceCDCTest,
                         public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CDCPacketEndTest, DataOfAnyLengthReachTheReaderWithoutWaitingForMore) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "5A5C"));
    std::string sent;
    // The letters repeat every 26 bytes, which does not divide 64, so a lost, repeated or swapped
    // full packet changes the text.
    for (std::size_t i = 0; i < GetParam(); ++i)
        sent += static_cast<char>('a' + i % 26);
    device->QueueIn(sent);
    const auto channel = Open(device->Profile());

    std::string received;
    bool emptyRead = false;
    // 20 reads are ample: 300 bytes need five reads of at most 64 if each one is filled. The limit
    // keeps a reader that delivers too little from looping on.
    for (int i = 0; i < 20 && received.size() < sent.size() && !emptyRead; ++i) {
        std::uint8_t buffer[64] = {};
        std::uint32_t count = 0;
        ASSERT_TRUE(channel->Read(buffer, sizeof buffer, count));
        // An empty read before all data arrived means that the reader waited for more while bytes
        // were outstanding; it ends the loop and fails the test.
        emptyRead = count == 0;
        received.append(reinterpret_cast<char*>(buffer), count);
    }

    EXPECT_FALSE(emptyRead);
    EXPECT_EQ(received, sent);
}

// Lengths around the 64-byte packet: 1 and 63 are a single short packet, 64 and 128 end on a full
// one, and 65 and 300 (4 x 64 + 44) end on a short packet after full ones.
INSTANTIATE_TEST_SUITE_P(Lengths, CDCPacketEndTest, ::testing::Values(1, 63, 64, 65, 128, 300),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

} // namespace
