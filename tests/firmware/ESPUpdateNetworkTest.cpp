// The ESP update and the switch back to the factory firmware against a
// simulated network device on loopback: what the device received, programmed
// and runs afterwards, and the requests it saw.

#include "common/TempDir.h"
#include "device/FakeDevice.h"
#include "firmware/ESPUpdateTestKit.h"
#include "net/SimulatedDevice.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs the firmware session against a simulated ESP device on a loopback address and compares the
// session's result and messages with what the device recorded. A test fills in options, Start
// launches the device and connects the session, and the call under test then sends real requests
// whose text lands in the device's journal. Checks count journal lines by prefix: 8530 programs,
// 8532 switches to the new image, 8531 switches to the factory one, 8542 asks for the users and
// 8550 resets. Options have to be complete before Start, and hooks on the session set before the
// call they are to influence.
constexpr std::int32_t NewFirmware = 115;

class ESPOverTheNetwork : public testing::Test {
protected:
    // The journal and messages are printed only after a failure. Sim is still null if a test
    // failed before it created its device, hence the check.
    void TearDown() override {
        if (HasFailure()) {
            std::printf("%s", T.AllMessages().c_str());
            if (Sim)
                for (const std::string& r : Sim->Device().Requests())
                    std::printf("request: %s\n", r.substr(0, 60).c_str());
        }
    }
    // A device at `address` with the session connected to it as the window
    // connects (version and configuration read).
    void Start(TSimOptions options) {
        // Set for each test that connects through Start: the device reports this version once it
        // has restarted into a new image, so reading 115 tells the new firmware from the 113 or
        // 114 it began with.
        options.FirmwareAfter = NewFirmware;
        Sim = std::make_unique<TRunningSim>(options);
        Device = std::make_shared<TPramix_NetworkDevice>(DeviceLog.ID(), 1, options.Address, "");
        T.Session->SetBaseDevice(Device);
        Connect();
    }
    // Called again after an update to read the version anew. ASSERT_EQ leaves only this helper, so
    // the calling test goes on after a failed connection.
    void Connect() {
        std::string error;
        ASSERT_EQ(T.Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
    }
    std::size_t Count(const std::string& prefix) const { return Sim->Requests(prefix).size(); }

    // Members are destroyed in reverse order. The log comes first so that it outlives the session
    // and the device that carry its ID.
    TTestLog DeviceLog;
    TTempDir Files;
    TESPUpdateSession T;
    std::unique_ptr<TRunningSim> Sim;
    std::shared_ptr<TPramix_NetworkDevice> Device;
};

struct TImageCase {
    const char* name;
    const char* address;
    // The name selects the transfer: "_Blow" before the extension means an encrypted image, but
    // only with something in front of it, so "fw_Blow.bin" is encrypted and "_Blow.bin" is plain.
    const char* file;
    std::int32_t firmware; // 113 signals ready by restarting its stream
    std::size_t size;
    bool encrypted;
};

class ESPUpdateOverTheNetwork : public ESPOverTheNetwork,
                                public testing::WithParamInterface<TImageCase> {};

// Follows one image through the whole update: sent as a single block, programmed, switched to, and
// finally reported as the running version. The device's copy is compared at two stages, as
// received and as programmed, so a difference shows where it arose.
TEST_P(ESPUpdateOverTheNetwork, ProgramsTheImageByteForByteAndRestartsIntoIt) {
    TSimOptions options = SimAt(GetParam().address, TSimPeer::ESP);
    options.Firmware = GetParam().firmware;
    Start(options);
    // The version read on connecting must be right before the update starts, since 113 and 114
    // signal ready in different ways.
    ASSERT_EQ(T.Session->FFirmwareVersion, GetParam().firmware);
    const std::string image = ESPTestImage(GetParam().size);
    const bool encrypted = GetParam().encrypted;

    EXPECT_EQ(T.Session->DoUpdate(Files.Write(GetParam().file, image), false, -1),
              PramixFW::NoError);

    EXPECT_TRUE(Sim->Device().EspImage() == image);
    EXPECT_TRUE(Sim->Device().EspProgrammed() == image);
    EXPECT_EQ(Sim->Device().EspDecrypted(), encrypted);
    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Update);
    // The whole journal entry is compared, so a second block or a wrong length fails. A plain
    // image of 5000 bytes gives "BLK 5000 0", an encrypted one of 4321 bytes "BLO 4321 0".
    EXPECT_EQ(Sim->Requests(encrypted ? "BLO " : "BLK "),
              std::vector<std::string>{(encrypted ? "BLO " : "BLK ") +
                                       std::to_string(image.size()) + " 0"});
    // Over the network the device decrypts a block by itself.
    EXPECT_EQ(Count("CMD 8527"), 0u);
    EXPECT_EQ(Count("CMD 8530"), 1u);
    EXPECT_EQ(Count("CMD 8532"), 1u);
    EXPECT_EQ(Count("CMD 8550"), 0u) << "no clean-up reset after a successful update";
    EXPECT_EQ(T.Session->BytesTransmitted(), image.size());
    EXPECT_TRUE(T.HasMessage("Programming finished"));
    EXPECT_TRUE(T.Session->FResetDone);
    // The device has restarted, so the version held by the session is the old one until it is read
    // again.
    Connect();
    EXPECT_EQ(T.Session->FFirmwareVersion, NewFirmware);
}

// Each case has a loopback address that no other test here uses, so a new device never has to take
// over the address of one just stopped.
INSTANTIATE_TEST_SUITE_P(
    Images, ESPUpdateOverTheNetwork,
    testing::Values(TImageCase{"Plain", "127.0.19.10", "fw.bin", 114, 5000, false},
                    TImageCase{"Encrypted", "127.0.19.11", "fw_Blow.bin", 114, 4321, true},
                    TImageCase{"ReadyByStreamRestart", "127.0.19.12", "fw.bin", 113, 1440, false},
                    TImageCase{"MarkAtTheStartIsPlain", "127.0.19.13", "_Blow.bin", 114, 100,
                               false}),
    TCaseName());

TEST_F(ESPOverTheNetwork, ADeviceThatNeverSignalsReadyIsNotSwitchedAndIsReset) {
    TSimOptions options = SimAt("127.0.19.14", TSimPeer::ESP);
    options.NeverReady = true;
    Start(options);
    // Has to be set before DoUpdate, because the kit's progress hook looks at it when the wait
    // begins. At fifty times the speed, sixty seconds on the session's clock take about 1.2 real
    // seconds.
    T.HurryTheWait = true;
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw.bin", ESPTestImage(3000)), false, -1),
              PramixFW::ProgrammingFailed);
    EXPECT_TRUE(T.HasMessage("Programming failed: No response"));
    EXPECT_EQ(Count("CMD 8530"), 1u);
    EXPECT_EQ(Count("CMD 8532"), 0u);
    EXPECT_EQ(Count("CMD 8550"), 1u) << "the clean-up reset";
    // The simulated device is in the update partition from the start, so this says that it has not
    // moved. That no switch was sent is shown by the zero count of 8532.
    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Update);
}

TEST_F(ESPOverTheNetwork, ABlockConnectionResetStillEndsTheBlockAndResetsTheDevice) {
    TSimOptions options = SimAt("127.0.19.15", TSimPeer::ESP);
    // Less than the image's 30000 bytes, so that the connection breaks in the middle of the block
    // and not after it.
    options.BlockResetAfter = 7200;
    Start(options);
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw.bin", ESPTestImage(30000)), false, -1),
              PramixFW::WriteError);
    EXPECT_EQ(Count("BLOCK RESET after 7200"), 1u);
    // The stop is attempted although the connection is gone, which only the device object's log
    // can show.
    EXPECT_TRUE(DeviceLog.Has(".BlockTransferStop"));
    EXPECT_TRUE(T.HasMessage("Transmit canceled: BlockTransferContinue failed"));
    EXPECT_EQ(Count("CMD 8530"), 0u);
    EXPECT_EQ(Count("CMD 8550"), 1u) << "the clean-up reset";
    EXPECT_TRUE(Sim->Device().EspProgrammed().empty());
}

// The stop of the short block ends the data at once, and the device answers
// that the block is incomplete.
TEST_F(ESPOverTheNetwork, ACancelStillEndsTheBlockAndSendsNothingElse) {
    Start(SimAt("127.0.19.16", TSimPeer::ESP));
    // Replaces the progress hook installed by the kit, so HurryTheWait would have no effect in
    // this test.
    T.Session->FOnProgress = [](TPramixFirmwareClass& session, TProgressKind kind, std::int32_t,
                                const std::string&) {
        if (kind == pkAdvance && session.BytesTransmitted() >= 2880)
            session.FCancel = true;
    };
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw_Blow.bin", ESPTestImage(20000)), false, -1),
              PramixFW::Canceled);
    // Exactly the count at which the hook set FCancel: the flag is seen before another piece goes
    // out.
    EXPECT_EQ(T.Session->BytesTransmitted(), 2880u);
    EXPECT_TRUE(DeviceLog.Has(".BlockTransferStop"));
    EXPECT_EQ(Count("CMD 8530"), 0u);
    EXPECT_EQ(Count("CMD 8550"), 1u) << "the clean-up reset";
}

TEST_F(ESPOverTheNetwork, TheFactorySwitchAsksOnceAndTheSecondCallSwitches) {
    Start(SimAt("127.0.19.17", TSimPeer::ESP));
    // A second user from another address makes the device report more than the session itself,
    // which turns the first call into a refusal.
    Sim->Device().OccupySlot(2, TSimEndpoint{{192, 168, 1, 7}, 5000});

    EXPECT_EQ(T.Session->SwitchFactoryPartition(), PramixFW::TooManyUser);
    // The kit records the question and answers No, so the first call ends without sending 8531.
    ASSERT_EQ(T.Questions.size(), 1u);
    EXPECT_TRUE(T.HasMessage("Switch back to Factory Partition denied: other users connected: "
                             "\r\nConnected users: \r\n          1:  127.0.0.1 (me)\r\n"
                             "          2:  192.168.1.7"));
    EXPECT_EQ(Count("CMD 8542"), 1u);
    EXPECT_EQ(Count("CMD 8531"), 0u);

    // The user has seen the list: no second query.
    EXPECT_EQ(T.Session->SwitchFactoryPartition(), PramixFW::NoError);
    EXPECT_EQ(Count("CMD 8542"), 1u);
    EXPECT_EQ(Count("CMD 8531"), 1u);
    EXPECT_EQ(T.Questions.size(), 1u);
    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Factory);
    EXPECT_TRUE(T.HasMessage("Switched back to factory partition"));
    EXPECT_TRUE(T.Session->FResetDone);
}

TEST_F(ESPOverTheNetwork, ADeniedFactorySwitchSaysWhy) {
    TSimOptions options = SimAt("127.0.19.18", TSimPeer::ESP);
    options.DenyFactory = true;
    Start(options);
    EXPECT_EQ(T.Session->SwitchFactoryPartition(), PramixFW::CommandDenied);
    EXPECT_TRUE(T.HasMessage("Switch back to Factory Partition failed: Command denied"));
    // A denied switch leaves the device where it was, and the session closes the port instead of
    // waiting for a restart.
    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Update);
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ESPOverTheNetwork, ARefusedBlockSendsNothing) {
    TSimOptions options = SimAt("127.0.19.5", TSimPeer::ESP);
    options.BusyAnswers = 1;
    // Start is left out so that no version or configuration request comes before the block, and
    // the one busy answer is there for the block itself.
    Sim = std::make_unique<TRunningSim>(options);
    const std::string path = Files.Write("fw.bin", ESPTestImage(100));
    Device = std::make_shared<TPramix_NetworkDevice>(DeviceLog.ID(), 1, "127.0.19.5", "");
    T.Session->SetBaseDevice(Device);
    // Calls the transfer step alone, without the programming, switching and clean-up that DoUpdate
    // puts around it.
    EXPECT_EQ(T.Session->TransmitESPCode(*Device, path), PramixFW::WriteError);
    EXPECT_TRUE(Sim->Device().StoredBlock(0).empty());
    EXPECT_TRUE(T.HasMessage("Transmit user code failed at 0=(0x0): Block execution denied"));
}

} // namespace
