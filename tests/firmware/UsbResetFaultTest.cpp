// Resets of simulated devices hosted on the emulated USB bus that go wrong
// on the way: the reset command's write is never confirmed because the
// device leaves the bus first, and a cable glitch in the middle of an update
// (the device off the bus for half a second) before its clean-up reset.

#include "UsbTestbed.h"
#include "common/TempDir.h"
#include "firmware/SRecordLines.h"
#include "firmware/SessionTestKit.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr std::int32_t Serial = 0x00C0FFEE;

class UsbResetFault : public UsbTestbed {
protected:
    void TearDown() override {
        if (HasFailure())
            for (const TMessageRecord& m : Messages)
                std::printf("message: %s\n", m.Text.c_str());
        Session.reset();
        if (Port)
            Port->Stop();
        UsbTestbed::TearDown();
    }

    // Hosts a ColdFire application device and selects it.
    void Host(TSimUsbPort::TSettings settings) {
        TSimOptions options;
        options.SerialNumber = Serial;
        Sim = std::make_unique<TSimDevice>(options);
        settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, "00C0FFEE");
        const std::size_t before = Listed(settings.Profile.VendorID, settings.Profile.ProductID);
        Port = std::make_unique<TSimUsbPort>(*Sim, TSimUsbBus::Instance(), settings);
        Port->Start();
        for (int i = 0;
             i < 500 && Listed(settings.Profile.VendorID, settings.Profile.ProductID) != before + 1;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Listed(settings.Profile.VendorID, settings.Profile.ProductID), before + 1);

        auto environment = std::make_unique<TQuickEnvironment>();
        environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
        // Long enough for a restarted device to come back.
        environment->LongSleepMs = 400;
        Session = std::make_unique<TPramixFirmwareClass>(0, std::move(environment));
        Session->FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                     TMessageKind kind) {
            Messages.push_back({text, kind});
        };
        Session->SetBaseDevice(Session->GetNewUsbItem(Serial));
        ASSERT_NE(Session->Device(), nullptr);
    }
    bool HasMessage(const std::string& part) const {
        for (const TMessageRecord& m : Messages)
            if (m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }

    TTempDir Folder;
    std::unique_ptr<TSimDevice> Sim;
    std::unique_ptr<TSimUsbPort> Port;
    std::unique_ptr<TPramixFirmwareClass> Session;
    std::vector<TMessageRecord> Messages;
};

TEST_F(UsbResetFault, AResetWhoseWriteIsNotConfirmedCountsAsSentWhenTheDeviceLeaves) {
    TSimUsbPort::TSettings settings;
    settings.ResetWriteUnconfirmed = true;
    // Off the bus for longer than the session waits for the write's answer.
    settings.RestartMs = 2000;
    Host(settings);
    ASSERT_EQ(Session->OpenDevice(Session->Device().get(), true, false), PramixFW::NoError);

    EXPECT_EQ(Session->DoReset(Serial, false), PramixFW::NoError);

    EXPECT_EQ(Port->Restarts(), 1);
    EXPECT_TRUE(Session->FResetDone);
    EXPECT_TRUE(Session->Outcome().ResetDone);
    EXPECT_TRUE(HasMessage("The reset command was not confirmed, but the device left the bus"));
    EXPECT_FALSE(HasMessage("Reset failed"));
}

TEST_F(UsbResetFault, AGlitchMidUpdateEndsWithTheDeviceResetOnceItIsBack) {
    TSimUsbPort::TSettings settings;
    settings.GlitchAfterCommands = 30;
    settings.GlitchMs = 500;
    settings.RestartMs = 100;
    Host(settings);
    std::string error;
    ASSERT_EQ(Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError) << error;
    const std::string before = Sim->Flash().substr(0x4000, 0x1000);
    std::vector<std::string> lines{MakeSRecord(0, 0, "55534200")};
    for (std::uint32_t i = 0; i < 200; ++i)
        lines.push_back(MakeSRecord(3, 0x4000 + i * 16, HexDigits(TestPattern(16, i))));
    lines.push_back(MakeSRecord(7, 0x4000));

    const std::int32_t result =
        Session->DoUpdate(Folder.Write("app.s19", SRecordFileText(lines)), false, -1);

    // Nothing programmed, the half-staged image dropped by the reset.
    EXPECT_TRUE(Sim->Flash().substr(0x4000, 0x1000) == before);
    EXPECT_EQ(Port->Glitches(), 1);
    EXPECT_EQ(Port->Restarts(), 1);
    EXPECT_LT(result, 0);
    EXPECT_TRUE(Session->Outcome().ResetDone);
    EXPECT_EQ(Session->Outcome().DeviceState, "reset and running");
    EXPECT_TRUE(HasMessage("The device is gone: its reset waits for it to come back"));
    EXPECT_TRUE(HasMessage("Clean-up reset done after the device came back"));
}

} // namespace
