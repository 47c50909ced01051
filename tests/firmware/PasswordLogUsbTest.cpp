// The device password over USB, against emulated devices, with every log of
// the window open and the low-level log on: the configuration read and the
// password change reach the device, and no log holds the old or the new
// password in any form. The HID device also shows the repeated read after an
// empty report.

#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "device/CaseName.h"
#include "firmware/FirmwareClass.h"
#include "firmware/FlashBlockCF.h"
#include "firmware/PasswordInLogs.h"
#include "sim/SimConfigStore.h"
#include "sim/SimDevice.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"
#include "sim/usb/SimHIDStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

constexpr std::uint32_t OldPassword = 0x5EC2E7A9;
constexpr std::uint32_t NewPassword = 0x3B9D4F17;
constexpr std::uint32_t Serial = 0x00C0FFEE;

// The password of a ColdFire configuration block, stored big-endian.
std::uint32_t BlockPassword(const std::string& block) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(block.at(PramixFlashCF::Password + i));
    return value;
}

class PasswordOverUsb : public UsbTestbed {
protected:
    void SetUp() override {
        UsbTestbed::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Logs.Consecutive());
        Session = std::make_unique<TPramixFirmwareClass>(Logs.MainID());
        Session->FLowLevelLog = true;
    }
    void TearDown() override {
        Session.reset();
        if (Port)
            Port->Stop();
        UsbTestbed::TearDown();
    }

    // Hosts a simulated device with the old password and selects it.
    void Host(TSimPeer peer) {
        TSimOptions options;
        options.Peer = peer;
        options.SerialNumber = Serial;
        options.Password = OldPassword;
        Device = std::make_unique<TSimDevice>(options);
        TSimUsbPort::TSettings settings;
        settings.Profile = SimUsbHostProfile(
            peer == TSimPeer::ESP ? TSimUsbHostKind::ESP : TSimUsbHostKind::ColdFire, "00C0FFEE");
        const std::size_t before = Listed(settings.Profile.VendorID, settings.Profile.ProductID);
        Port = std::make_unique<TSimUsbPort>(*Device, TSimUsbBus::Instance(), settings);
        Port->Start();
        ASSERT_TRUE(WaitFor([&] {
            return Listed(settings.Profile.VendorID, settings.Profile.ProductID) == before + 1;
        }));
        Select();
    }
    void Select() {
        auto device = Session->GetNewUsbItem(static_cast<std::int32_t>(Serial));
        ASSERT_NE(device, nullptr);
        Session->SetBaseDevice(device);
    }

    TLogSet Logs;
    std::unique_ptr<TPramixFirmwareClass> Session;
    std::unique_ptr<TSimDevice> Device;
    std::unique_ptr<TSimUsbPort> Port;
};

struct TPeerCase {
    const char* name;
    TSimPeer peer;
    // The password as the device holds it now.
    std::function<std::uint32_t(TSimConfigStore&)> stored;
};

class PasswordChangeOverUsb : public PasswordOverUsb,
                              public testing::WithParamInterface<TPeerCase> {};

TEST_P(PasswordChangeOverUsb, ReachesTheDeviceAndNoLog) {
    Host(GetParam().peer);
    std::string error;
    ASSERT_EQ(Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError) << error;
    ASSERT_TRUE(Session->FlashVariables().Valid);
    EXPECT_EQ(static_cast<std::uint32_t>(Session->FlashVariables().Password), OldPassword);
    TPramix_FlashVariables record = Session->FlashVariables();
    record.Password = static_cast<std::int32_t>(NewPassword);
    record.Changed = PramixChanged::Password;

    EXPECT_EQ(Session->SetFlashVariables(false, record), PramixFW::NoError);

    EXPECT_EQ(GetParam().stored(Device->Config()), NewPassword);
    if (HasFailure())
        for (const auto& [name, content] : Logs.Contents())
            std::cout << name << "\n" << content << "\n";
    ExpectNoPassword(Logs, OldPassword);
    ExpectNoPassword(Logs, NewPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PasswordChangeOverUsb,
    testing::Values(TPeerCase{"coldfire", TSimPeer::ColdFire,
                              [](TSimConfigStore& store) { return BlockPassword(store.Block()); }},
                    TPeerCase{"esp", TSimPeer::ESP,
                              [](TSimConfigStore& store) {
                                  return static_cast<std::uint32_t>(store.Integer(1).value_or(0));
                              }}),
    TCaseName());

// An older HID device answers a memory read first with an empty report (all
// bytes 0); the session reads once more and gets the configuration block.
TEST_F(PasswordOverUsb, HIDConfigurationReadIsRepeatedAfterAnEmptyReport) {
    const std::string block = TSimConfigStore(false, Serial, "10.0.0.7", OldPassword).Block();
    const auto device = Plug(HIDProfile(0x16D0, 0x0611, "00C0FFEE"));
    auto stream = std::make_shared<TSimHIDStream>();
    device->SetResponder([stream, block](const std::string& out) {
        std::vector<std::string> packets;
        if (out.size() < 3 || out[1] != '\x85' || out[2] != '\x40')
            return packets;
        // A full report whose message bytes are all 0.
        std::string empty(TSimHIDStream::ReportSize, '\0');
        empty[0] = static_cast<char>(TSimHIDStream::ReportSize - 2);
        packets = {empty.substr(0, TSimHIDStream::PacketSize),
                   empty.substr(TSimHIDStream::PacketSize)};
        for (const std::string& packet : stream->Report(block))
            packets.push_back(packet);
        return packets;
    });
    Select();

    EXPECT_EQ(Session->ReadConfiguration(), PramixFW::NoError);

    EXPECT_EQ(Session->FlashBuffer(), block);
    EXPECT_EQ(static_cast<std::uint32_t>(Session->FlashVariables().Password), OldPassword);
    ExpectNoPassword(Logs, OldPassword);
}

} // namespace
