// pramix-fw config --set against simulated ColdFire and ESP devices hosted on
// the emulated USB bus, run in this process through the real libusb: the
// items the device stores afterwards, the new network password among them,
// and the bytes it was not asked to change.

#include "UsbTestbed.h"
#include "app/FwCommandLine.h"
#include "common/TempDir.h"
#include "firmware/SessionTestKit.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Runs the config command over the emulated USB bus and checks what the simulated device has
// stored, including the password, which can be set on this path. Host must come first: it creates
// the device, plugs it in and waits until it is listed. RunConfig then addresses it by serial
// number and keeps the output and errors for the checks. This number and the text "00C0FFEE" in
// Host and RunConfig must stay the same value.
constexpr std::uint32_t Serial = 0x00C0FFEE;

class FwConfigSetOverUsb : public UsbTestbed {
protected:
    // The port is stopped before the base class tears down its part. Port is null when a test
    // ended before Host created it.
    void TearDown() override {
        if (Port)
            Port->Stop();
        UsbTestbed::TearDown();
    }

    // Waits up to 5 s (500 times 10 ms) for exactly one more device with these IDs than before, so
    // devices already listed do not matter. A failing ASSERT here leaves only this function, not
    // the calling test.
    void Host(TSimPeer peer, TSimUsbHostKind kind) {
        TSimOptions options;
        options.Peer = peer;
        options.SerialNumber = Serial;
        Sim = std::make_unique<TSimDevice>(options);
        TSimUsbPort::TSettings settings;
        settings.Profile = SimUsbHostProfile(kind, "00C0FFEE");
        settings.RestartMs = 100;
        const std::size_t before = Listed(settings.Profile.VendorID, settings.Profile.ProductID);
        Port = std::make_unique<TSimUsbPort>(*Sim, TSimUsbBus::Instance(), settings);
        Port->Start();
        for (int i = 0;
             i < 500 && Listed(settings.Profile.VendorID, settings.Profile.ProductID) != before + 1;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Listed(settings.Profile.VendorID, settings.Profile.ProductID), before + 1);
    }

    // pramix-fw config 00C0FFEE with `options`; long enough sleeps for the
    // device to come back after its reset.
    int RunConfig(const std::vector<std::string>& options) {
        auto environment = std::make_unique<TQuickEnvironment>();
        // Must stay well above the 100 ms restart time set in Host.
        environment->LongSleepMs = 400;
        std::vector<std::string> arguments{"config", "00C0FFEE"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::ostringstream out;
        const int exitCode =
            RunFwCommandLine(arguments, out, Errors, false, std::move(environment));
        Output = out.str();
        return exitCode;
    }
    // Counts the requests that begin with the prefix; a match further inside a line does not
    // count.
    std::size_t Count(const std::string& prefix) const {
        std::size_t count = 0;
        for (const std::string& line : Sim->Requests())
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    TTempDir Files;
    // Declared before Port, which is built on *Sim: members are destroyed in reverse order, so the
    // port goes first.
    std::unique_ptr<TSimDevice> Sim;
    std::unique_ptr<TSimUsbPort> Port;
    std::ostringstream Errors;
    std::string Output;
};

TEST_F(FwConfigSetOverUsb, ESPStoresTheNamedItemsAndTheNewPassword) {
    Host(TSimPeer::ESP, TSimUsbHostKind::ESP);
    const int exitCode = RunConfig({"--set", "can_tx_id=0x123", "--set", "gateway=10.0.0.1",
                                    "--password-file", Files.Write("password", "c0de1234\n")});

    const TSimConfigStore& store = Sim->Config();
    // Items are signed 32-bit integers, so a password with its top bit set compares as a negative
    // number.
    EXPECT_EQ(store.Integer(1), static_cast<std::int32_t>(0xC0DE1234));
    EXPECT_EQ(store.Integer(6), 0x123);
    EXPECT_EQ(store.Integer(4), 0x0100000A);
    // 01, 04 and 06 are missing from the list because this run writes them.
    for (const char* item : {"00", "02", "03", "05", "07", "08", "09", "0A"})
        EXPECT_EQ(Count(std::string("CMD 852569") + item), 0u) << item;
    EXPECT_EQ(Count("CMD 852573"), 0u);
    EXPECT_EQ(store.Integer(0), static_cast<std::int32_t>(Serial));
    EXPECT_EQ(exitCode, FwExitSuccess) << Errors.str();
    EXPECT_NE(Output.find("config: set"), std::string::npos) << Output;
    EXPECT_EQ(Errors.str().find("C0DE1234"), std::string::npos);
    EXPECT_EQ(Port->Restarts(), 1);
}

TEST_F(FwConfigSetOverUsb, ColdFireBlockTakesTheNickNameAndPasswordAndKeepsTheRest) {
    Host(TSimPeer::ColdFire, TSimUsbHostKind::ColdFire);
    const std::string before = Sim->Config().Block();
    const int exitCode = RunConfig(
        {"--set", "nick_name=Bench 2", "--password-file", Files.Write("password", "00beef01")});

    const std::string block = Sim->Config().Block();
    // 7 characters, a zero and 32 bytes of 0xFF fill the 40-byte field.
    EXPECT_EQ(block.substr(0, 40), "Bench 2" + std::string(1, '\0') + std::string(32, '\xFF'));
    EXPECT_EQ(block.substr(40, 36), before.substr(40, 36));
    // The length is given because the first byte is zero; without it the string would be empty.
    EXPECT_EQ(block.substr(76), std::string("\x00\xBE\xEF\x01", 4));
    EXPECT_EQ(Sim->Config().Writes(), 1u);
    EXPECT_EQ(exitCode, FwExitSuccess) << Errors.str();
}

} // namespace
