// "Start Update" from the window against simulated devices hosted on the
// emulated USB bus, through the real libusb: the device found by the window's
// list, updated, found again after its restart and selected again.

#include "MainFormCommandProbe.h"
#include "UsbTestbed.h"
#include "net/SimulatedDevice.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Runs the window's update against a simulated device that a port attaches to the emulated bus.
// Host sets everything up and remembers the list entry in FEntry, and ExpectSelectedAgain compares
// with it after the device has restarted.
class MainFormUsbUpdateTest : public UsbTestbed, public TMainFormCommandProbe {
protected:
    void TearDown() override {
        if (HasFailure() && Sim)
            PrintOnFailure(Sim->Requests());
        // The order matters: the window lets go of the device first, then the port stops serving
        // it, and only then is the testbed taken down. Port is null if Host did not get as far as
        // creating it.
        FForm.reset();
        if (Port)
            Port->Stop();
        UsbTestbed::TearDown();
    }
    // Hosts the device and starts the window, which selects it.
    void Host(TSimOptions options, TSimUsbHostKind kind, const std::string& settings) {
        // The same number as the serial text given to the profile below, so the device has one
        // identity on the bus and in its own answers.
        options.SerialNumber = 0x00C0FFEE;
        Sim = std::make_unique<TSimDevice>(options);
        TSimUsbPort::TSettings port;
        port.Profile = SimUsbHostProfile(kind, "00C0FFEE");
        // The device stays away for 100 ms after a restart. That must remain below the window's
        // long sleep, set to 400 ms further down, or the search for the device would come too
        // early.
        port.RestartMs = 100;
        const auto listed = [&] { return Listed(port.Profile.VendorID, port.Profile.ProductID); };
        // Counted before the port starts, so that the wait looks for one more device with these
        // IDs and does not depend on the bus being empty.
        const std::size_t before = listed();
        Port = std::make_unique<TSimUsbPort>(*Sim, TSimUsbBus::Instance(), port);
        Port->Start();
        // Attaching takes effect with a delay, so the list is polled for up to 500 * 10 ms, about
        // five seconds. Starting the window earlier could leave the device out of its list.
        for (int i = 0; i < 500 && listed() != before + 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(listed(), before + 1);
        StartWindow(settings);
        // Long enough for a restarted device to come back.
        Env->LongSleepMs = 400;
        ASSERT_TRUE(FForm->Connected()) << Messages();
        FEntry = Selected();
        // rfind with position 0 matches only at the beginning, so this checks that the selected
        // entry is a USB device and not the network one.
        ASSERT_EQ(FEntry.rfind("USB: ", 0), 0u) << FEntry;
    }
    void ExpectSelectedAgain() {
        EXPECT_EQ(Selected(), FEntry);
        EXPECT_TRUE(FForm->Connected());
        EXPECT_FALSE(Control<QCheckBox>("cbUpdateFirmware")->isChecked());
        EXPECT_TRUE(Usable());
    }

    TTempDir Files;
    std::unique_ptr<TSimDevice> Sim;
    // Works on the device in Sim by reference. It is declared after Sim and therefore destroyed
    // before it.
    std::unique_ptr<TSimUsbPort> Port;
    std::string FEntry;
};

TEST_F(MainFormUsbUpdateTest, AColdFireApplicationLandsInFlash) {
    const TTestApplication app = MakeTestApplication(64, 2);
    Host({}, TSimUsbHostKind::ColdFire, RecentFile(Files.Write("PLV_SWC_app.s19", app.Text)));

    Check("cbUpdateFirmware");
    ClickStart();

    EXPECT_TRUE(Sim->Flash().substr(0x4000, app.Bytes.size()) == app.Bytes);
    EXPECT_EQ(Logins, 0) << "no password over USB";
    EXPECT_THAT(Boxes, IsEmpty());
    EXPECT_THAT(Messages(), HasSubstr("Firmware update was successful"));
    ExpectSelectedAgain();
}

// The five seconds while the device restarts off the bus count down beside
// the bar, as a network restart wait does.
TEST_F(MainFormUsbUpdateTest, TheRestartPauseCountsDownBesideTheBar) {
    const TTestApplication app = MakeTestApplication(16, 2);
    Host({}, TSimUsbHostKind::ColdFire, RecentFile(Files.Write("PLV_SWC_app.s19", app.Text)));
    std::vector<std::string> left;
    AfterEachProgress([&](TProgressKind) { left.push_back(LabelText("LabelProgressLeft")); });

    Check("cbUpdateFirmware");
    ClickStart();

    EXPECT_TRUE(Sim->Flash().substr(0x4000, app.Bytes.size()) == app.Bytes);
    EXPECT_THAT(Messages(), HasSubstr("Firmware update was successful"));
    EXPECT_THAT(left, testing::IsSupersetOf({"0:05 left", "0:04 left", "0:03 left", "0:02 left",
                                             "0:01 left", "0:00 left"}));
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.back(), "");
}

TEST_F(MainFormUsbUpdateTest, AnESPImageIsProgrammedAndTheNewVersionShown) {
    TSimOptions options;
    options.Peer = TSimPeer::ESP;
    options.FirmwareAfter = 115;
    const std::string image = ESPTestImage(2500, 3);
    Host(options, TSimUsbHostKind::ESP, RecentFile(Files.Write("fw.bin", image)));

    Check("cbUpdateFirmware");
    ClickStart();

    EXPECT_TRUE(Sim->EspProgrammed() == image);
    EXPECT_THAT(Boxes, IsEmpty());
    EXPECT_THAT(Messages(), HasSubstr("Firmware update was successful"));
    ExpectSelectedAgain();
    // Read after the device has been selected again, so the value comes from the connection made
    // after the restart.
    EXPECT_EQ(FForm->Firmware().FFirmwareVersion, 115);
}

// A network device listed after a USB device gets a new address by a
// configuration write: the rebuilt list selects it again at that address,
// not the USB device that comes first.
TEST_F(MainFormUsbUpdateTest, AWrittenNetworkDeviceIsSelectedAgainAtItsNewAddress) {
    Host({}, TSimUsbHostKind::ColdFire, RememberedIP("127.0.44.60"));
    TRunningSim before(SimAt("127.0.44.60"));
    // The same device after its restart, at the address it was given.
    TRunningSim after(SimAt("127.0.44.61"));
    TMainFormCommandProbe::Run([&] { Choose("IP: 127.0.44.60"); });
    ASSERT_EQ(Selected(), "IP: 127.0.44.60");
    ASSERT_TRUE(FForm->Connected()) << Messages();

    Check("cbUpdateConfiguration");
    Type("CFIpAddressEdit", QStringLiteral("127.0.44.61"));
    ClickStart();

    const std::string written{'\x7F', '\x00', '\x2C', '\x3D'};
    EXPECT_NE(before.Device().Config().Block().find(written), std::string::npos)
        << "the new address is in the configuration block";
    EXPECT_EQ(Selected(), "IP: 127.0.44.61");
    EXPECT_FALSE(after.Requests("CONNECT").empty()) << "read again at the new address";
    EXPECT_TRUE(FForm->Connected());
}

} // namespace
