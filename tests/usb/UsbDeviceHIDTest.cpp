// The USB device object of an older HID device against an emulated one: its
// HID thread writes the commands as output reports and reads the device's
// reports into the receive buffer.
#include "usb/UsbDevice.h"

#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "device/FakeDevice.h"
#include "sim/usb/SimHIDStream.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr std::uint16_t Vendor = 0xC1CA;
constexpr std::uint16_t Product = 0x0003;
constexpr std::size_t OutputReport = 128; // without the report-ID byte

class UsbDeviceHIDTest : public UsbTestbed {
protected:
    // The device object goes first, while the testbed and the log it was built with still exist.
    // The log is printed after that, so the output of a failed test also holds what was logged
    // during the shutdown.
    void TearDown() override {
        FDevice.reset();
        if (HasFailure())
            for (const std::string& text : FLog.Texts())
                std::cout << text << "\n";
        UsbTestbed::TearDown();
    }

    // A failed open is recorded as a test failure but does not stop the test. The reference points
    // to the object in FDevice, so it is valid until TearDown or until another Open replaces that
    // object.
    TPramix_UsbDevice& Open(const std::shared_ptr<TSimUsbDevice>& device,
                            bool contextTool = false) {
        FDevice =
            std::make_unique<TPramix_UsbDevice>(FLog.ID(), IdentityOf(device->Profile()), FList);
        // This has to be set before OpenPort, because the open decides by it whether a HID thread
        // is started and which command is written first.
        FDevice->SetContextTool(contextTool);
        std::string message;
        EXPECT_TRUE(FDevice->OpenPort(message)) << message;
        return *FDevice;
    }

    // The output reports the device received.
    static std::vector<std::string> Reports(const TSimUsbDevice& device) {
        std::vector<std::string> reports;
        for (const TSimUsbOut& out : device.Out())
            reports.push_back(out.Bytes);
        return reports;
    }

    // One output report: the count byte, the command, zero padding.
    static std::string Report(const std::string& command) {
        // The cast to char makes this a string concatenation. The command 0x85 0x60 becomes 0x02
        // 0x85 0x60 followed by 125 zero bytes, 128 in all. A command of more than 127 bytes would
        // be cut by the resize.
        std::string report = static_cast<char>(command.size()) + command;
        report.resize(OutputReport, '\0');
        return report;
    }

    // A message may take several packets, which are queued in order. The tests pass the same
    // stream object for all messages to one device.
    static void Send(TSimUsbDevice& device, TSimHIDStream& stream, const std::string& message) {
        for (const std::string& packet : stream.Report(message))
            device.QueueIn(packet);
    }

    TTestLog FLog;
    // Declared before FDevice, which is built with it, so the list is destroyed after the device
    // object.
    TPramix_UsbThreadList FList{PramixStreamReaders()};
    std::unique_ptr<TPramix_UsbDevice> FDevice;
};

TEST_F(UsbDeviceHIDTest, OpeningResetsTheDeviceAndWritesTheLoginFromTheThread) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD1"));
    TPramix_UsbDevice& user = Open(device);

    EXPECT_TRUE(user.PortOpen());
    EXPECT_FALSE(user.IsPortClosed());
    ASSERT_NE(user.HIDThread(), nullptr);
    EXPECT_EQ(device->ResetRequests(), 1);
    // The thread writes the login in its own time, so the test polls for it instead of expecting
    // it as soon as OpenPort returns.
    EXPECT_TRUE(WaitFor([&] { return !Reports(*device).empty(); }));
    EXPECT_EQ(Reports(*device).front(), Report(Cmd({0x01})));
}

TEST_F(UsbDeviceHIDTest, ACommandOf65BytesReachesTheDeviceAsOneOutputReport) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD2"));
    TPramix_UsbDevice& user = Open(device);
    // The 65 bytes hold the values 0x10 to 0x50. With the count byte in front that makes 66 bytes,
    // which still fit into one report of 128.
    std::string command(65, '\0');
    for (std::size_t i = 0; i < command.size(); ++i)
        command[i] = static_cast<char>(0x10 + i);

    ASSERT_TRUE(user.DeviceWrite(command));

    // Two reports are expected: the login written on opening at index 0, and this command at index
    // 1.
    ASSERT_TRUE(WaitFor([&] { return Reports(*device).size() == 2; }));
    EXPECT_EQ(Reports(*device)[1], Report(command));
    EXPECT_EQ(user.GetPendingCmdsCount(), 0);
}

TEST_F(UsbDeviceHIDTest, ReportsReadByTheThreadArriveInTheReceiveBuffer) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD3"));
    TPramix_UsbDevice& user = Open(device); // the reset drops what the device queued before
    TSimHIDStream stream;
    Send(*device, stream, "first ");
    // A message of the greatest length stands between two short ones, so a mistake at a packet
    // boundary would shift or drop some of the bytes compared below.
    Send(*device, stream, std::string(TSimHIDStream::MaxMessage, 'x'));
    Send(*device, stream, "last");

    const std::string expected = "first " + std::string(TSimHIDStream::MaxMessage, 'x') + "last";
    ASSERT_TRUE(WaitFor([&] { return user.ReceiveBuffer().Count() >= expected.size(); }));
    EXPECT_EQ(user.DeviceRead(static_cast<std::uint32_t>(expected.size())), expected);
    EXPECT_FALSE(user.HIDRepeatedReport());
}

TEST_F(UsbDeviceHIDTest, AReportOfZeroBytesClearsTheReceiveBuffer) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD4"));
    TPramix_UsbDevice& user = Open(device);
    TSimHIDStream stream;
    Send(*device, stream, "dropped");
    // Four zero bytes are the message that clears the buffer. They are not stored themselves, so
    // the count settles at the 4 bytes of "kept".
    Send(*device, stream, std::string(4, '\0'));
    Send(*device, stream, "kept");

    // "dropped" (7 bytes) is gone before "kept" arrives.
    ASSERT_TRUE(WaitFor([&] { return user.ReceiveBuffer().Count() == 4; }));
    // Reads deliver nothing until the reader has taken the mark of the clear.
    EXPECT_EQ(user.DeviceRead(4), "");
    EXPECT_TRUE(user.TakeBufferCleared());
    // The refused read above consumed nothing: the same four bytes are delivered once the mark has
    // been taken.
    EXPECT_EQ(user.DeviceRead(4), "kept");
}

TEST_F(UsbDeviceHIDTest, ClosingSendsTheStopCommandAndEndsTheThread) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD5"));
    TPramix_UsbDevice& user = Open(device);

    EXPECT_TRUE(user.ClosePort());

    EXPECT_EQ(user.HIDThread(), nullptr);
    EXPECT_TRUE(user.IsPortClosed());
    EXPECT_FALSE(user.PortOpen());
    // The thread has ended when ClosePort returns, so the list is compared without waiting: the
    // login, then the stop command, and nothing else.
    EXPECT_EQ(Reports(*device),
              (std::vector<std::string>{Report(Cmd({0x01})), Report(Cmd({0x85, 0x60}))}));
}

TEST_F(UsbDeviceHIDTest, AnUnpluggedDeviceIsReportedNotConnectedWithoutACrash) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD6"));
    TPramix_UsbDevice& user = Open(device);
    // Waiting for the login makes sure the thread is past the opening and at work when the device
    // disappears.
    ASSERT_TRUE(WaitFor([&] { return !Reports(*device).empty(); }));

    Unplug(device);

    ASSERT_TRUE(WaitFor([&] { return user.HIDThread()->Suspended(); }));
    EXPECT_EQ(user.ErrorCode(), Pramix_DeviceNotConnected);
    // With a recover value of 1 the check below tries to reopen the device. Left unset, as in the
    // next test, the same check reports a hardware fault.
    user.SetRecoverValue(1);
    user.CheckReceiveState(); // the reopen fails: the device is gone
    EXPECT_EQ(user.ErrorCode(), Pramix_DeviceNotConnected);
    EXPECT_TRUE(user.RecoverNeeded());
    EXPECT_TRUE(user.ClosePort());
}

TEST_F(UsbDeviceHIDTest, AThreadStoppedWithoutRecoveryReportsAHardwareFault) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD7"));
    TPramix_UsbDevice& user = Open(device);
    ASSERT_TRUE(WaitFor([&] { return !Reports(*device).empty(); }));
    Unplug(device);
    ASSERT_TRUE(WaitFor([&] { return user.HIDThread()->Suspended(); }));

    // No recover value was set, so the check gives up on the stopped thread instead of reopening
    // the device.
    user.CheckReceiveState();

    EXPECT_EQ(user.ErrorCode(), Pramix_HardwareFault);
    EXPECT_EQ(user.ErrorMessage(),
              "UsbDevice does not send measurement data: Please check measurement hardware!");
}

// In tools context no thread runs: the caller's reads take the device's
// reports directly.
TEST_F(UsbDeviceHIDTest, InToolsContextTheCallersReadsTakeTheReportsDirectly) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD7"));
    TPramix_UsbDevice& user = Open(device, true);
    EXPECT_EQ(user.HIDThread(), nullptr);
    // The command for tools mode is already written when OpenPort returns, and it takes the place
    // of the login 0x01 seen with a thread.
    EXPECT_EQ(Reports(*device), (std::vector<std::string>{Report(Cmd({0x85, 0x10}))}));
    TSimHIDStream stream;
    Send(*device, stream, "first ");
    Send(*device, stream, "second");

    // The 12 bytes wanted are spread over two reports of 6 bytes each, so one call has to go on to
    // the second report.
    EXPECT_EQ(user.ToolsRead(12), "first second");
    EXPECT_EQ(user.ErrorCode(), Pramix_No_Err);
    EXPECT_EQ(user.ReceiveBuffer().Count(), 0U); // nothing went through a buffer
}

TEST_F(UsbDeviceHIDTest, ADirectReadTakesOnlyTheBytesWantedAndNothingWithoutAReport) {
    const auto device = Plug(HIDProfile(Vendor, Product, "HD8"));
    TPramix_UsbDevice& user = Open(device, true);
    TSimHIDStream stream;
    Send(*device, stream, "0123456789");

    // Four of the ten bytes are delivered; the other six are not kept for the next call, as there
    // is no buffer in this mode.
    EXPECT_EQ(user.DeviceRead(4), "0123");
    EXPECT_EQ(user.DeviceRead(4), ""); // the rest of that report is dropped, no other came
    EXPECT_EQ(user.ErrorCode(), Pramix_No_Err);
}

} // namespace
