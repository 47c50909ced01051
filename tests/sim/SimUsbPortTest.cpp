// The USB front end of the simulated device against the real USB device
// objects: several users of one hosted ColdFire device, each with its own
// stream and tools answers, a user in tools context, the refusal of a login
// when every slot is taken, and the restarts of a firmware update: the
// application after programming, the HID bootloader into the application.

#include "sim/SimUsbPort.h"
#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "device/FakeDevice.h"
#include "sim/SimUsbHost.h"
#include "usb/UsbDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;
using testing::Not;

class SimUsbPortTest : public UsbTestbed {
protected:
    void TearDown() override {
        FUsers.clear(); // closes the ports and frees the threads
        if (FPort)
            FPort->Stop();
        UsbTestbed::TearDown();
    }

    // Hosts a ColdFire device with `options` and waits until libusb lists it.
    void Host(TSimOptions options, const std::string& serialNumber) {
        TSimUsbPort::TSettings settings;
        settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, serialNumber);
        Host(std::move(options), settings);
    }

    void Host(TSimOptions options, const TSimUsbPort::TSettings& settings) {
        FDevice = std::make_unique<TSimDevice>(options);
        FProfile = settings.Profile;
        const std::size_t before = Listed(FProfile.VendorID, FProfile.ProductID);
        FPort = std::make_unique<TSimUsbPort>(*FDevice, TSimUsbBus::Instance(), settings);
        FPort->Start();
        ASSERT_TRUE(
            WaitFor([&] { return Listed(FProfile.VendorID, FProfile.ProductID) == before + 1; }));
    }

    TPramix_UsbDevice& Open(std::uint8_t requestedUser, bool contextTool = false) {
        auto& user = FUsers.emplace_back(
            std::make_unique<TPramix_UsbDevice>(FLog.ID(), IdentityOf(FProfile), FList));
        user->SetRequestedUser(requestedUser);
        user->SetContextTool(contextTool);
        std::string message;
        EXPECT_TRUE(user->OpenPort(message)) << message;
        return *user;
    }

    // Reads the report stream of `user` until it holds `text` (bounded),
    // past the marks of a stream that the device restarted.
    static std::string ReadUntil(TPramix_UsbDevice& user, const std::string& text) {
        std::string received;
        const bool found = WaitFor([&] {
            user.TakeBufferCleared();
            const std::uint32_t held = user.ReceiveBuffer().Count();
            if (held > 0)
                received += user.DeviceRead(held);
            return received.find(text) != std::string::npos;
        });
        EXPECT_TRUE(found) << text;
        return received;
    }

    // The next tools answer; each read may wait for the device's stream.
    static std::string ReadTools(TPramix_UsbDevice& user, std::uint32_t count) {
        std::string data;
        for (int i = 0; i < 100 && data.empty(); ++i) {
            data = user.ToolsRead(count);
            if (data.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return data;
    }

    TTestLog FLog;
    TPramix_UsbThreadList FList{PramixStreamReaders()};
    std::unique_ptr<TSimDevice> FDevice;
    std::unique_ptr<TSimUsbPort> FPort;
    TSimUsbDeviceProfile FProfile;
    std::vector<std::unique_ptr<TPramix_UsbDevice>> FUsers;
};

TEST_F(SimUsbPortTest, TwoUsersOfTheColdfireDeviceGetTheirOwnStreamsAndToolsAnswers) {
    TSimOptions options;
    options.SerialNumber = 0x00C0FFEE;
    Host(options, "00C0FFEE");
    TPramix_UsbDevice& first = Open(1);
    // The device's blocks say that it serves several users.
    ASSERT_TRUE(WaitFor([&] { return first.MultiUSB(); }));
    TPramix_UsbDevice& second = Open(2);
    ASSERT_EQ(FList.Count(), 1U); // one connection for both

    ASSERT_TRUE(first.DeviceWrite("\x81"));
    ASSERT_TRUE(second.DeviceWrite("\x81"));

    EXPECT_THAT(ReadUntil(first, "00C0FFEE / 127.0.0.5 / User 1"), Not(HasSubstr("User 2")));
    EXPECT_THAT(ReadUntil(second, "00C0FFEE / 127.0.0.5 / User 2"), Not(HasSubstr("User 1")));
    ASSERT_TRUE(second.DeviceWrite(std::string("\x85\x42\x01", 3)));
    // Both slots hold the code of a USB user.
    const std::string usb("\0\0\0\x02", 4);
    EXPECT_EQ(ReadTools(second, 16), usb + usb + std::string(8, '\0'));
    EXPECT_EQ(first.ToolsRead(16), "");
}

TEST_F(SimUsbPortTest, ALoginWhenEverySlotIsTakenIsRefusedAsTooManyUsers) {
    TSimOptions options;
    options.TooManyUsers = true;
    Host(options, "00C0FFEF");
    TPramix_UsbDevice& user = Open(255);

    EXPECT_TRUE(WaitFor([&] { return user.TooManyUsers(); }));
}

// In tools context the connection thread reads only when the caller reads.
TEST_F(SimUsbPortTest, AColdfireDeviceInToolsContextAnswersAMemoryReadToTheCallersRead) {
    TSimOptions options;
    options.SerialNumber = 0x00C0FFEE;
    Host(options, "00C0FFEE");
    TPramix_UsbDevice& user = Open(255, true);

    // The serial number lies in the configuration block at 0x7F030.
    ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x40\x00\x07\xF0\x30\x04", 7)));

    EXPECT_EQ(ReadTools(user, 4), std::string("\x00\xC0\xFF\xEE", 4));
    EXPECT_EQ(user.ReceiveBuffer().Count(), 0U); // tools mode: no report stream
}

// The tool opens the device in tools context again for each step.
TEST_F(SimUsbPortTest, AToolsUserThatLoggedOutIsFollowedByTheNextToolsLogin) {
    TSimOptions options;
    options.SerialNumber = 0x00C0FFEE;
    Host(options, "00C0FFEE");
    TPramix_UsbDevice& first = Open(255, true);
    ASSERT_TRUE(first.DeviceWrite(std::string("\x85\x40\x00\x07\xF0\x30\x04", 7)));
    ASSERT_EQ(ReadTools(first, 4), std::string("\x00\xC0\xFF\xEE", 4));
    FUsers.clear(); // closes the port: the stop command logs the user out

    TPramix_UsbDevice& second = Open(255, true);
    ASSERT_TRUE(second.DeviceWrite(std::string("\x85\x40\x00\x07\xF0\x30\x04", 7)));

    EXPECT_EQ(ReadTools(second, 4), std::string("\x00\xC0\xFF\xEE", 4));
}

TEST_F(SimUsbPortTest, AnESPDeviceReportsReadyAfterProgrammingAndRestartsIntoTheImage) {
    TSimOptions options;
    options.Peer = TSimPeer::ESP;
    options.ProgramMs = 0;
    options.FirmwareAfter = 115;
    TSimUsbPort::TSettings settings;
    settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ESP, "00ABCDE1");
    settings.RestartMs = 100;
    Host(options, settings);
    TPramix_UsbDevice& user = Open(1);
    std::string image(300, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 5);
    for (std::uint32_t at = 0; at < image.size(); at += 128)
        ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x26\0\0", 4) + static_cast<char>(at >> 8) +
                                     static_cast<char>(at & 0xFF) + image.substr(at, 128)));

    ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x30\0\0\x01\x2C", 6)));

    // The status frame 253 (7E FE): "PLV2", 's', no values, the status.
    ReadUntil(user, std::string("PLV2s\0\xFD\0", 8));
    EXPECT_EQ(FDevice->EspProgrammed(), image);
    ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x32", 2)));
    EXPECT_TRUE(WaitFor([&] { return FPort->Restarts() == 1 && FPort->Device() != nullptr; }));
    EXPECT_EQ(FDevice->FirmwareNumber(), 115);
}

// The update steps of the tool: staging, the routine with its parameter
// words in RAM, then the programming command.
void Program(TPramix_UsbDevice& user, std::uint32_t address, const std::string& data) {
    const auto word = [](std::uint32_t value) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
        return bytes;
    };
    const std::string write("\x85\x20", 2);
    const std::uint32_t last = address + static_cast<std::uint32_t>(data.size()) - 1;
    ASSERT_TRUE(user.DeviceWrite(write + word(address | 0x30000000) + data));
    ASSERT_TRUE(user.DeviceWrite(write + word(0x2000F700) + std::string(40, '\x4E')));
    ASSERT_TRUE(user.DeviceWrite(write + word(0x2000F604) + word(address | 0x30000000) +
                                 word(last | 0x30000000) + word(address)));
    ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x30", 2)));
}

TEST_F(SimUsbPortTest, AnApplicationLeavesTheBusAfterProgrammingAndComesBack) {
    TSimOptions options;
    options.FirmwareAfter = 64;
    TSimUsbPort::TSettings settings;
    settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, "00C0FFE1");
    settings.RestartMs = 100;
    Host(options, settings);
    TPramix_UsbDevice& user = Open(255, true);
    const std::string code(100, '\x5A');

    Program(user, 0x4000, code);

    ASSERT_TRUE(WaitFor([&] { return FPort->Restarts() == 1 && FPort->Device() != nullptr; }));
    EXPECT_EQ(FDevice->Flash().substr(0x4000, 100), code);
    EXPECT_EQ(FDevice->FirmwareNumber(), 64);
    EXPECT_FALSE(FPort->Device()->Profile().HID);
}

TEST_F(SimUsbPortTest, TheHIDBootloaderAnswersReadsAndStartsTheApplicationOnTheReset) {
    TSimOptions options;
    options.Bootloader = true;
    options.ProgramStatus = 0x77;
    TSimUsbPort::TSettings settings;
    settings.Profile = SimUsbHostProfile(TSimUsbHostKind::Bootloader, "00C0FFE2");
    settings.ApplicationProfile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, "00C0FFE2");
    settings.RestartMs = 100;
    Host(options, settings);
    TPramix_UsbDevice& user = Open(255, true);
    ASSERT_TRUE(user.Identity().IsBootloaderDevice());
    // 121 data bytes: the command spans two output reports.
    std::string code(121, '\0');
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<char>(i + 1);

    Program(user, 0x4000, code);

    EXPECT_TRUE(WaitFor([&] { return FDevice->Flash().substr(0x4000, 121) == code; }));
    ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x40\x20\x00\xF6\x14\x04", 7)));
    EXPECT_EQ(ReadTools(user, 4), std::string("\0\0\0\x77", 4)) << "the status word";
    ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x40\x00\x00\x40\x00\x79", 7)));
    EXPECT_EQ(ReadTools(user, 121), code) << "an answer longer than one report";
    EXPECT_EQ(FPort->Restarts(), 0) << "a bootloader stays up after programming";

    ASSERT_TRUE(user.DeviceWrite(std::string("\x85\x50", 2)));

    ASSERT_TRUE(WaitFor([&] { return FPort->Restarts() == 1 && FPort->Device() != nullptr; }));
    EXPECT_FALSE(FPort->Device()->Profile().HID) << "back as the bulk application device";
    EXPECT_EQ(FPort->Device()->Profile().SerialNumber, "00C0FFE2");
    EXPECT_FALSE(FDevice->InBootloader());
}

} // namespace
