// The ESP update and the switch back to the factory firmware against a
// simulated ESP device hosted on the emulated USB bus, through the real
// libusb: what the device received in its chunks, programmed and runs.

#include "UsbTestbed.h"
#include "base/HexText.h"
#include "common/TempDir.h"
#include "firmware/ESPUpdateTestKit.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Hosts a simulated ESP device on an emulated USB bus and drives the firmware session against it
// through libusb. Host plugs the device in, waits until the bus lists it, selects it by serial
// number and connects; the tests then run an update or a factory switch and read the device's
// journal. Here an image travels as numbered chunks, and the session itself sends the decrypt
// command for an encrypted one. After a restart the device has to be found again under its serial
// number before it can be queried.
constexpr std::int32_t Serial = 0x00C0FFEE;
constexpr std::int32_t NewFirmware = 115;

class ESPOverUsb : public UsbTestbed {
protected:
    void TearDown() override {
        if (HasFailure()) {
            std::printf("%s", T.AllMessages().c_str());
            if (Sim)
                for (const std::string& r : Sim->Requests())
                    std::printf("request: %s\n", r.substr(0, 60).c_str());
        }
        // The order matters: the session lets go of its USB device first, then the port that hosts
        // it stops, and the base class takes down the test bed last. Messages are kept outside the
        // session, but printing comes first while everything still stands.
        T.Session.reset();
        if (Port)
            Port->Stop();
        UsbTestbed::TearDown();
    }

    // Hosts an ESP device and selects it as the window would.
    void Host(TSimOptions options) {
        // These three values overwrite whatever the caller put in the options; a test chooses only
        // the rest, such as the firmware version or a fault.
        options.Peer = TSimPeer::ESP;
        options.SerialNumber = Serial;
        options.FirmwareAfter = NewFirmware;
        Sim = std::make_unique<TSimDevice>(options);
        TSimUsbPort::TSettings settings;
        // The text has to spell the same number as Serial, because the device is later looked up
        // by that value.
        settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ESP, "00C0FFEE");
        // Kept well below the long sleep of 400 ms set further down, so that one such sleep covers
        // the restart.
        settings.RestartMs = 100;
        const auto listed = [&] {
            return Listed(settings.Profile.VendorID, settings.Profile.ProductID);
        };
        // Counted before the port starts, so the wait looks for one more device and is not misled
        // by others with the same vendor and product.
        const std::size_t before = listed();
        Port = std::make_unique<TSimUsbPort>(*Sim, TSimUsbBus::Instance(), settings);
        Port->Start();
        // Polls for up to five seconds (500 times 10 ms). The assertion after the loop decides
        // whether the device appeared or the time ran out.
        for (int i = 0; i < 500 && listed() != before + 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(listed(), before + 1);
        // Long enough for a restarted device to come back.
        T.Env->LongSleepMs = 400;
        T.Session->SetBaseDevice(T.Session->GetNewUsbItem(Serial));
        ASSERT_NE(T.Session->Device(), nullptr);
        Connect();
    }
    void Connect() {
        std::string error;
        ASSERT_EQ(T.Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
    }
    // Searching backwards from position 0 can match only at the start of a line, so "CMD 8530"
    // finds "CMD 8530000003E8" but no line that merely contains it.
    std::vector<std::string> Requests(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : Sim->Requests())
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    std::size_t Count(const std::string& prefix) const { return Requests(prefix).size(); }
    // Where `line` stands in the journal; the journal's size when it is not there.
    std::size_t Position(const std::string& line) const {
        // One copy serves for begin() and end(), since both iterators must belong to the same
        // vector even if each call returns a new one.
        const std::vector<std::string> all = Sim->Requests();
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), line) - all.begin());
    }

    TTempDir Files;
    TESPUpdateSession T;
    std::unique_ptr<TSimDevice> Sim;
    // Built on *Sim and therefore declared after it: the port is destroyed before the device it
    // serves.
    std::unique_ptr<TSimUsbPort> Port;
};

struct TImageCase {
    const char* name;
    const char* file;
    std::int32_t firmware;
    bool encrypted;
};

class ESPUpdateOverUsb : public ESPOverUsb, public testing::WithParamInterface<TImageCase> {};

TEST_P(ESPUpdateOverUsb, ProgramsTheImageFromItsChunksAndRestartsIntoIt) {
    TSimOptions options;
    options.Firmware = GetParam().firmware;
    Host(options);
    ASSERT_EQ(T.Session->FFirmwareVersion, GetParam().firmware);
    const std::string image = ESPTestImage(1000);

    // The same call as over the network; the selected device alone decides that the image goes out
    // in chunks.
    EXPECT_EQ(T.Session->DoUpdate(Files.Write(GetParam().file, image), false, -1),
              PramixFW::NoError);

    EXPECT_TRUE(Sim->EspImage() == image);
    EXPECT_TRUE(Sim->EspProgrammed() == image);
    EXPECT_EQ(Sim->EspDecrypted(), GetParam().encrypted);
    EXPECT_EQ(Sim->Partition(), TSimPartition::Update);
    // Seven chunks of 128 bytes and one of 104, at their offsets.
    const std::vector<std::string> chunks = Requests("CMD 8526");
    ASSERT_EQ(chunks.size(), 8u);
    for (std::size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].substr(0, 16), "CMD 8526" + IntToHex(i * 128, 8)) << i;
    // The programming command carries the image length: 1000 is 3E8 in hex.
    EXPECT_EQ(Requests("CMD 8530"), std::vector<std::string>{"CMD 8530000003E8"});
    if (GetParam().encrypted) {
        // Decrypted and ready before it is programmed.
        ASSERT_EQ(Count("CMD 8527000003E8"), 1u);
        EXPECT_LT(Position("CMD 8527000003E8"), Position("READY"));
        // A missing READY would take the journal's size as its position, which passes the check
        // above but fails this one. Together they prove both that the signal came and where.
        EXPECT_LT(Position("READY"), Position("CMD 8530000003E8"));
    } else {
        EXPECT_EQ(Count("CMD 8527"), 0u);
    }
    EXPECT_EQ(Count("CMD 8532"), 1u);
    EXPECT_EQ(Count("CMD 8550"), 0u) << "no clean-up reset after a successful update";
    EXPECT_TRUE(T.HasMessage("Programming finished"));
    // The restart took the device off the bus, so the session must have found it again before it
    // can be asked for its version.
    ASSERT_NE(T.Session->Device(), nullptr);
    Connect();
    EXPECT_EQ(T.Session->FFirmwareVersion, NewFirmware);
}

// Both ways of signalling ready are combined with plain and encrypted images, because an encrypted
// image also has to wait for ready between decrypting and programming.
INSTANTIATE_TEST_SUITE_P(Images, ESPUpdateOverUsb,
                         testing::Values(TImageCase{"Plain", "fw.bin", 114, false},
                                         TImageCase{"Encrypted", "fw_Blow.bin", 114, true},
                                         TImageCase{"ReadyByStreamRestart", "fw.bin", 113, false},
                                         TImageCase{"EncryptedReadyByStreamRestart", "fw_Blow.bin",
                                                    113, true}),
                         TCaseName());

// A USB command has no answer: the device that refused a chunk cannot say so.
// It refuses to decrypt or program an image with a gap, never signals ready,
// and is neither programmed nor switched.
struct TRefusedCase {
    const char* name;
    const char* file;
    const char* lastCommand; // the decrypt or programming command it refused
};

class ESPRefusedChunkOverUsb : public ESPOverUsb,
                               public testing::WithParamInterface<TRefusedCase> {};

TEST_P(ESPRefusedChunkOverUsb, LeavesTheDeviceUnprogrammedAndReset) {
    TSimOptions options;
    // The offset of the third chunk (2 times 128), so the gap lies inside the image with chunks
    // before and after it.
    options.RefuseChunk = 256;
    Host(options);
    // Hurrying also cuts the long sleep from the 400 ms set by Host to 20 ms.
    T.HurryTheWait = true;
    EXPECT_EQ(T.Session->DoUpdate(Files.Write(GetParam().file, ESPTestImage(1000)), false, -1),
              PramixFW::ProgrammingFailed);
    EXPECT_EQ(Count("REFUSED chunk at offset 256"), 1u);
    // A plain image gets as far as the programming command, an encrypted one only to the decrypt
    // command, as the wait that follows either of them ends without a signal.
    EXPECT_EQ(Count(GetParam().lastCommand), 1u);
    EXPECT_EQ(Count("READY"), 0u);
    EXPECT_EQ(Count("CMD 8532"), 0u);
    EXPECT_TRUE(Sim->EspProgrammed().empty());
    EXPECT_TRUE(T.HasMessage("Programming failed: No response"));
    EXPECT_EQ(Count("CMD 8550"), 1u) << "the clean-up reset";
}

INSTANTIATE_TEST_SUITE_P(Images, ESPRefusedChunkOverUsb,
                         testing::Values(TRefusedCase{"Plain", "fw.bin", "CMD 8530000003E8"},
                                         TRefusedCase{"Encrypted", "fw_Blow.bin",
                                                      "CMD 8527000003E8"}),
                         TCaseName());

TEST_F(ESPOverUsb, ACancelOfAnEncryptedTransferSendsNoDecrypt) {
    Host({});
    T.Session->FOnProgress = [](TPramixFirmwareClass& session, TProgressKind kind, std::int32_t,
                                const std::string&) {
        // 384 bytes are three full chunks, which is why exactly three chunk commands are expected
        // below.
        if (kind == pkAdvance && session.BytesTransmitted() >= 384)
            session.FCancel = true;
    };
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw_Blow.bin", ESPTestImage(1000)), false, -1),
              PramixFW::Canceled);
    EXPECT_EQ(Count("CMD 8526"), 3u);
    EXPECT_EQ(Count("CMD 8527"), 0u);
    EXPECT_EQ(Count("CMD 8530"), 0u);
    EXPECT_EQ(Count("CMD 8550"), 1u) << "the clean-up reset";
    EXPECT_TRUE(T.HasMessage("Canceled by user"));
}

TEST_F(ESPOverUsb, ADeviceThatNeverSignalsReadyIsNotSwitched) {
    TSimOptions options;
    // Unlike with a refused chunk, the image arrives complete here and only the signal is missing;
    // the session sees the same in both cases and reports the same failure.
    options.NeverReady = true;
    Host(options);
    T.HurryTheWait = true;
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw.bin", ESPTestImage(300)), false, -1),
              PramixFW::ProgrammingFailed);
    EXPECT_TRUE(T.HasMessage("Programming failed: No response"));
    EXPECT_EQ(Count("CMD 8532"), 0u);
    EXPECT_EQ(Count("CMD 8550"), 1u) << "the clean-up reset";
}

TEST_F(ESPOverUsb, TheFactorySwitchComesBackUnderTheSerialNumber) {
    Host({});
    EXPECT_EQ(T.Session->SwitchFactoryPartition(), PramixFW::NoError);
    EXPECT_EQ(Count("CMD 8531"), 1u);
    EXPECT_EQ(Count("CMD 8542"), 0u) << "an ESP device on USB has one user";
    EXPECT_EQ(Sim->Partition(), TSimPartition::Factory);
    EXPECT_TRUE(T.Session->FResetDone);
    // The selected device is checked before its serial number is read, since the switch restarts
    // it and the session has to pick it up again.
    ASSERT_NE(T.Session->Device(), nullptr);
    EXPECT_EQ(T.Session->Device()->GetSerialNumberValue(), Serial);
    EXPECT_TRUE(T.HasMessage("Switched back to factory partition"));
}

} // namespace
