// The ColdFire update of the session against simulated devices hosted on the
// emulated USB bus, through the real libusb: a device in its bootloader (the
// status word, the restart into the application, a bootloader written from
// the bootloader), a running application, and resets that go wrong on the way.

#include "UsbTestbed.h"
#include "common/TempDir.h"
#include "device/CaseName.h"
#include "firmware/SRecordLines.h"
#include "firmware/SessionTestKit.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The number form of the "00C0FFEE" text in both USB profiles. The two must stay equal, since Host
// lists the device under the text and then selects it by this number.
constexpr std::int32_t Serial = 0x00C0FFEE;

// `records` 16-byte records from `first`.
std::vector<std::string> Records(std::uint32_t first, std::size_t records, std::string& bytes) {
    std::vector<std::string> lines{MakeSRecord(0, 0, "55534200")};
    for (std::size_t i = 0; i < records; ++i) {
        const std::string data = TestPattern(16, static_cast<int>(i));
        // Each record continues where the last one ended: from 0x4000, record 63 starts at 0x43F0,
        // so 64 records fill 0x4000 to 0x43FF without a gap.
        lines.push_back(
            MakeSRecord(3, first + static_cast<std::uint32_t>(i) * 16, HexDigits(data)));
        // Appends without clearing, so the caller passes an empty string if it wants to compare
        // the result with flash from `first` on.
        bytes += data;
    }
    return lines;
}

class ColdFireUpdateOverUsb : public UsbTestbed {
protected:
    void TearDown() override {
        if (HasFailure())
            for (const TMessageRecord& m : Messages)
                std::printf("message: %s\n", m.Text.c_str());
        // Sim is still null if a test failed before Host created it. Requests are cut to 60
        // characters to keep transferred data from flooding the output.
        if (HasFailure() && Sim)
            for (const std::string& r : Sim->Requests())
                std::printf("request: %s\n", r.substr(0, 60).c_str());
        // The session goes first, while the port it talks to still runs. Its message callback also
        // writes to Messages, which is declared later and would otherwise be destroyed before it.
        Session.reset();
        if (Port)
            Port->Stop();
        UsbTestbed::TearDown();
    }

    // A port whose device is back 100 ms after a restart.
    static TSimUsbPort::TSettings QuickRestart() {
        TSimUsbPort::TSettings settings;
        settings.RestartMs = 100;
        return settings;
    }

    // Hosts a ColdFire device, in its bootloader or running its application,
    // on a port with `settings`, and selects it as the window would.
    void Host(TSimOptions options, bool bootloader,
              TSimUsbPort::TSettings settings = QuickRestart()) {
        options.SerialNumber = Serial;
        options.Bootloader = bootloader;
        Sim = std::make_unique<TSimDevice>(options);
        settings.Profile = SimUsbHostProfile(
            bootloader ? TSimUsbHostKind::Bootloader : TSimUsbHostKind::ColdFire, "00C0FFEE");
        if (bootloader)
            settings.ApplicationProfile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, "00C0FFEE");
        Port = std::make_unique<TSimUsbPort>(*Sim, TSimUsbBus::Instance(), settings);
        StartListed(*Port, settings.Profile);
        if (HasFatalFailure())
            return;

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
        ASSERT_EQ(Session->IsBootloader(Session->Device().get()), bootloader);
        std::string error;
        ASSERT_EQ(Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
    }
    std::string File(const std::vector<std::string>& lines) {
        return Folder.Write("update.s19", SRecordFileText(WithEndRecord(lines)));
    }
    std::string Flash(std::uint32_t first, std::size_t size) const {
        return Sim->Flash().substr(first, size);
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

TEST_F(ColdFireUpdateOverUsb, AnApplicationFromTheBootloaderIsVerifiedBeforeItStarts) {
    Host({}, true);
    std::string bytes;
    const std::string file = File(Records(0x4000, 64, bytes));
    EXPECT_EQ(Session->DoUpdate(file, false, -1), PramixFW::NoError);
    EXPECT_TRUE(Flash(0x4000, bytes.size()) == bytes);
    EXPECT_TRUE(Session->Verified());
    EXPECT_TRUE(HasMessage("Programming successful"));
    EXPECT_TRUE(HasMessage("Pramix application ready"));
    EXPECT_FALSE(Sim->InBootloader());
}

// The application restarts after programming, so the session has to find the device again before
// it can compare flash. The 100 records cover 0x4000 to 0x463F.
TEST_F(ColdFireUpdateOverUsb, ARunningApplicationIsVerifiedAfterItIsBack) {
    Host({}, false);
    std::string bytes;
    const std::string file = File(Records(0x4000, 100, bytes));
    EXPECT_EQ(Session->DoUpdate(file, false, -1), PramixFW::NoError);
    EXPECT_TRUE(Flash(0x4000, bytes.size()) == bytes);
    EXPECT_TRUE(Session->Verified());
    EXPECT_TRUE(HasMessage("Verify successful"));
}

// `status` is what the simulated device reports after programming, `result` the expected return
// value of DoUpdate, and `message` a part of a message that must appear.
struct TStatusCase {
    const char* name;
    std::uint32_t status;
    std::int32_t result;
    const char* message;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from UsbTestbed.
class ProgrammingStatusOverUsb : public ColdFireUpdateOverUsb,
                                 public testing::WithParamInterface<TStatusCase> {};

TEST_P(ProgrammingStatusOverUsb, DecidesTheResultOfTheBootloader) {
    TSimOptions options;
    options.ProgramStatus = GetParam().status;
    Host(options, true);
    // 256 bytes are exactly the 16 records of 16 bytes that the file would overwrite, so a partial
    // write shows up too.
    const std::string before = Flash(0x4000, 256);
    std::string bytes;
    const std::string file = File(Records(0x4000, 16, bytes));
    EXPECT_EQ(Session->DoUpdate(file, false, -1), GetParam().result);
    EXPECT_TRUE(HasMessage(GetParam().message));
    if (GetParam().result == PramixFW::NoError) {
        EXPECT_TRUE(Flash(0x4000, bytes.size()) == bytes);
        EXPECT_FALSE(Sim->InBootloader());
    } else {
        // A failed programming run leaves the device in its bootloader.
        EXPECT_TRUE(Flash(0x4000, 256) == before);
        EXPECT_TRUE(Sim->InBootloader());
        EXPECT_TRUE(HasMessage("Disconnecting from Pramix device..."));
    }
}

// 0x30 must give -6 with flash unchanged. 0x77 must give 0 with the data in flash and the
// application started, which pins down that an unknown status does not count as a failure.
INSTANTIATE_TEST_SUITE_P(Statuses, ProgrammingStatusOverUsb,
                         testing::Values(TStatusCase{"VerifyFailed", 0x30, -6, "Verify failed"},
                                         TStatusCase{"UnknownValueIsSuccess", 0x77, 0,
                                                     "Programming successful"}),
                         TCaseName());

// The `true` passed to DoUpdate selects a bootloader update, and the file covers 0x0000 to 0x01FF,
// below the application at 0x4000. RepowerNeeded is the good outcome here: the data is in flash,
// but the device stays in its bootloader.
TEST_F(ColdFireUpdateOverUsb, ABootloaderWrittenFromTheBootloaderNeedsARepower) {
    Host({}, true);
    std::string bytes;
    const std::string file = File(Records(0x0000, 32, bytes));
    EXPECT_EQ(Session->DoUpdate(file, true, -1), PramixFW::RepowerNeeded);
    EXPECT_TRUE(Flash(0x0000, bytes.size()) == bytes);
    // No checksum area was cleared for a bootloader.
    EXPECT_FALSE(HasMessage("Clearing RAM..."));
    EXPECT_TRUE(Sim->InBootloader());
}

// A reset whose write the device never confirms: it leaves the bus first.
TEST_F(ColdFireUpdateOverUsb, AResetWhoseWriteIsNotConfirmedCountsAsSentWhenTheDeviceLeaves) {
    TSimUsbPort::TSettings settings;
    settings.ResetWriteUnconfirmed = true;
    // Off the bus for longer than the session waits for the write's answer.
    settings.RestartMs = 2000;
    Host({}, false, settings);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Session->OpenDevice(Session->Device().get(), true, false), PramixFW::NoError);

    EXPECT_EQ(Session->DoReset(Serial, false), PramixFW::NoError);

    EXPECT_EQ(Port->Restarts(), 1);
    EXPECT_TRUE(Session->FResetDone);
    EXPECT_TRUE(Session->Outcome().ResetDone);
    EXPECT_TRUE(HasMessage("The reset command was not confirmed, but the device left the bus"));
    EXPECT_FALSE(HasMessage("Reset failed"));
}

// A cable glitch in the middle of the transfer: the device is off the bus
// for half a second and comes back as it was.
TEST_F(ColdFireUpdateOverUsb, AGlitchMidUpdateEndsWithTheDeviceResetOnceItIsBack) {
    TSimUsbPort::TSettings settings = QuickRestart();
    settings.GlitchAfterCommands = 30;
    settings.GlitchMs = 500;
    Host({}, false, settings);
    const std::string before = Flash(0x4000, 0x1000);
    std::string bytes;
    const std::int32_t result = Session->DoUpdate(File(Records(0x4000, 200, bytes)), false, -1);

    // Nothing programmed, the half-staged image dropped by the reset.
    EXPECT_TRUE(Flash(0x4000, 0x1000) == before);
    EXPECT_EQ(Port->Glitches(), 1);
    EXPECT_EQ(Port->Restarts(), 1);
    EXPECT_LT(result, 0);
    EXPECT_TRUE(Session->Outcome().ResetDone);
    EXPECT_EQ(Session->Outcome().DeviceState, "running firmware 120 2024-06-03");
    EXPECT_TRUE(HasMessage("The device is gone: its reset waits for it to come back"));
    EXPECT_TRUE(HasMessage("Clean-up reset done after the device came back"));
}

} // namespace
