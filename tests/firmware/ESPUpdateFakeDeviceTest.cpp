// The ESP update's steps on a device object without a transport: the bytes
// the session writes, in order, and how it reads the device's ready signal.

#include "common/TempDir.h"
#include "device/FakeDevice.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/SessionTestKit.h"
#include "sim/SimFrames.h"

#include "device/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

using testing::_;

// The ESP device's ready report and the start of a restarted stream.
const std::string ReadyReport = sim::ESPFrame('s', 253, 0, 1, 0, {});
// Ordinary stream data. It precedes or replaces the ready signal in the tests, so that a session
// taking any received frame for "ready" fails.
const std::string Measurement = sim::ESPFrame('\x01', 0, 0, 1, 7, std::string(8, '\x11'));

// Highest byte first, as the update commands carry offsets and lengths: 1000 becomes 00 00 03 E8.
// The braces build the string from four characters, so zero bytes are kept.
std::string BE32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The pattern 3, 10, 17 and so on repeats only after 256 bytes, so two neighbouring 128-byte
// chunks differ in every byte and a swap or repeat of them shows. Chunks 256 bytes apart are
// equal; Received() tells those apart by their offsets.
std::string Image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// rfind with position 0 can match only at the start, so it does not search the rest of a long
// chunk.
bool StartsWith(const std::string& bytes, const std::string& prefix) {
    return bytes.rfind(prefix, 0) == 0;
}

// How the simulated device signals ready after 85 27 and 85 30.
enum class TReady { Report, StreamRestart, Never };

// An ESP device on USB that takes every command, records it and, after the
// decrypt and programming commands, signals ready the way it is told.
class ESPUpdateOnFakeUsbDevice : public testing::Test {
protected:
    ESPUpdateOnFakeUsbDevice() {
        Device = std::make_shared<TNiceFakeDevice>(Log.ID(), TPramix_InterfaceKind::Pramix_CDC,
                                                   TPramix_PeerType::ptESP);
        ON_CALL(*Device, DeviceWrite(_)).WillByDefault([this](const std::string& bytes) {
            return Take(bytes);
        });
        T.Session->SetBaseDevice(Device);
        // The default belongs together with TReady::Report: from 114 on the session waits for the
        // ready report, up to 113 for a restarted stream. A test that changes one usually has to
        // change the other.
        T.Session->FFirmwareVersion = 114;
        // The device signals while the session sleeps, as a device that
        // needs a moment to program does.
        T.Env->OnSleep = [this](std::uint32_t) {
            // The exchange reads and clears the flag in one step, so a command is signalled once,
            // at the first sleep after it, however often the session goes on sleeping.
            if (std::exchange(Pending, false))
                Signal();
        };
    }

    bool Take(const std::string& bytes) {
        Device->Written.push_back(bytes);
        Device->ClearError();
        if (OnWrite && !OnWrite(bytes)) {
            Device->SetError(Pramix_Err_RequestDenied, "refused by the device");
            return false;
        }
        if (StartsWith(bytes, "\x85\x27") || StartsWith(bytes, "\x85\x30")) {
            // A ready signal not yet given when the next command comes means
            // the session did not wait for it.
            UnsignaledAtCommand.push_back(Pending);
            Pending = true;
        }
        if (StartsWith(bytes, "\x85\x26") && Backlog > 0) {
            // Reports the device sends while the image arrives.
            const int count = std::exchange(Backlog, 0);
            for (int i = 0; i < count; ++i)
                Device->ReceiveBuffer().WriteAnsiString(Measurement);
        }
        return true;
    }

    void Signal() {
        switch (Ready) {
        case TReady::Report:
            Device->ReceiveBuffer().WriteAnsiString(Measurement + ReadyReport);
            break;
        // A restart is played as data that arrives and a receive buffer that is then cleared.
        // Nothing is left to read, so the session has to notice the clearing itself and not look
        // for a frame.
        case TReady::StreamRestart:
            Device->ReceiveBuffer().WriteAnsiString(Measurement);
            Device->ReceiveBuffer().Clear();
            break;
        case TReady::Never:
            Device->ReceiveBuffer().WriteAnsiString(Measurement);
            break;
        }
    }

    // Calls the update's inner step directly, so no opening of the port and no clean-up reset
    // appear among the writes. The file name matters, because it decides whether the device is
    // asked to decrypt.
    std::int32_t Update(const std::string& name, const std::string& bytes) {
        return T.Session->DoUpdateESP(*Device, Files.Write(name, bytes));
    }

    // The commands that are not image chunks.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const std::string& bytes : Device->Written)
            if (!StartsWith(bytes, "\x85\x26"))
                commands.push_back(bytes);
        return commands;
    }

    // The image as the device received it in its chunks, checking offsets.
    std::string Received() const {
        std::string image;
        for (const std::string& bytes : Device->Written)
            if (StartsWith(bytes, "\x85\x26")) {
                // Each offset must equal the number of bytes collected so far. A gap, a repeated
                // chunk or a wrong order therefore fails here, even where the contents happen to
                // be equal.
                EXPECT_EQ(bytes.substr(2, 4), BE32(static_cast<std::uint32_t>(image.size())));
                image += bytes.substr(6);
            }
        return image;
    }

    TTestLog Log;
    TTempDir Files;
    TSessionUnderTest T;
    std::shared_ptr<TNiceFakeDevice> Device;
    std::function<bool(const std::string&)> OnWrite;
    TReady Ready = TReady::Report;
    bool Pending = false;
    std::vector<bool> UnsignaledAtCommand;
    int Backlog = 0; // measurement reports queued during the transfer
};

TEST_F(ESPUpdateOnFakeUsbDevice, ThousandBytesGoAsSevenFullChunksAndOneOf104) {
    const std::string image = Image(1000);
    EXPECT_EQ(Update("fw.bin", image), PramixFW::NoError);
    // Seven chunks of 128 bytes make 896, the eighth carries the remaining 104, and the
    // programming and partition switch commands follow: ten writes.
    ASSERT_EQ(Device->Written.size(), 10u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Device->Written[i].substr(0, 6), "\x85\x26" + BE32(i * 128)) << i;
        EXPECT_EQ(Device->Written[i].size(), 6u + (i < 7 ? 128u : 104u)) << i;
    }
    EXPECT_EQ(Received(), image);
    // The programming command carries the image's length, 0x3E8 for 1000 bytes. The explicit size
    // of 6 is needed because the literal contains zeros.
    EXPECT_EQ(Device->Written[8], std::string("\x85\x30\x00\x00\x03\xE8", 6));
    EXPECT_EQ(Device->Written[9], "\x85\x32");
    EXPECT_EQ(T.Session->BytesTransmitted(), 1000u);
    EXPECT_TRUE(T.HasMessage("Transmitting user code finished: 0x0003E8 (1000 Bytes)"));
}

TEST_F(ESPUpdateOnFakeUsbDevice, AnEncryptedImageIsDecryptedAndReadyBeforeItIsProgrammed) {
    const std::string image = Image(300);
    EXPECT_EQ(Update("fw_Blow.bin", image), PramixFW::NoError);
    EXPECT_EQ(Received(), image);
    ASSERT_EQ(Commands().size(), 3u);
    EXPECT_EQ(Commands()[0], "\x85\x27" + BE32(300));
    EXPECT_EQ(Commands()[1], "\x85\x30" + BE32(300));
    EXPECT_EQ(Commands()[2], "\x85\x32");
    // The session waited for the decrypt's ready report before it programmed.
    ASSERT_EQ(UnsignaledAtCommand.size(), 2u);
    EXPECT_FALSE(UnsignaledAtCommand[1]);
    EXPECT_TRUE(T.HasMessage("Decrypting user code..."));
}

// A slow machine reads a long backlog for longer than the wait lasts: the
// reports queued before the command must not use up the wait's passes.
TEST_F(ESPUpdateOnFakeUsbDevice, ReportsQueuedDuringTheTransferDoNotUseUpTheReadyWait) {
    Backlog = 15000;        // about 350 KiB of reports
    T.Env->ClockReadMs = 5; // each look at the clock while reading costs 5 ms
    EXPECT_EQ(Update("fw.bin", Image(100)), PramixFW::NoError);
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[1], "\x85\x32");
    EXPECT_FALSE(T.HasMessage("Programming failed: No response"));
}

TEST_F(ESPUpdateOnFakeUsbDevice, ADecryptWithoutReadyIsNotProgrammed) {
    Ready = TReady::Never;
    EXPECT_EQ(Update("fw_Blow.bin", Image(300)), PramixFW::ProgrammingFailed);
    // The decrypt command alone was sent: without its ready signal neither programming nor the
    // partition switch may follow.
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_TRUE(StartsWith(Commands()[0], "\x85\x27"));
    EXPECT_TRUE(T.HasMessage("Programming failed: No response"));
}

struct TNameCase {
    const char* name;
    const char* file; // inside a folder of its own
    bool encrypted;
};

class ESPImageName : public ESPUpdateOnFakeUsbDevice,
                     public testing::WithParamInterface<TNameCase> {};

TEST_P(ESPImageName, DecidesWhetherTheDeviceDecrypts) {
    // The folder has to exist before Update writes a file into it. Its own name carries the mark,
    // to show that only the file's name is looked at.
    std::filesystem::create_directories(Files.File("x_Blow_dir"));
    EXPECT_EQ(Update(GetParam().file, Image(200)), PramixFW::NoError);
    const bool decrypted = !Commands().empty() && StartsWith(Commands()[0], "\x85\x27");
    EXPECT_EQ(decrypted, GetParam().encrypted);
    // Decrypt, programming and partition switch make three commands; a plain image needs only the
    // last two.
    EXPECT_EQ(Commands().size(), GetParam().encrypted ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ESPImageName,
    testing::Values(TNameCase{"BlowAfterTheFirstCharacter", "fw_Blow.bin", true},
                    TNameCase{"BlowAtTheStart", "_Blow_fw.bin", false},
                    TNameCase{"BlowOnlyInTheFolder", "x_Blow_dir/fw.bin", false},
                    TNameCase{"BlowInFolderAndName", "x_Blow_dir/fw_Blow_2.bin", true},
                    TNameCase{"LowerCase", "fw_blow.bin", false}),
    TCaseName());

TEST_F(ESPUpdateOnFakeUsbDevice, AFailedChunkEndsTheUpdateWithNothingSentAfterIt) {
    // Refuses the chunk at offset 256, the third. It is among the three recorded writes, but the
    // byte count stays at 256, since only accepted chunks are counted.
    OnWrite = [](const std::string& bytes) { return !StartsWith(bytes, "\x85\x26" + BE32(256)); };
    EXPECT_EQ(Update("fw.bin", Image(1000)), PramixFW::WriteError);
    ASSERT_EQ(Device->Written.size(), 3u);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(T.HasMessage("Transmit canceled: "));
    EXPECT_FALSE(T.HasMessage("Transmitting user code finished"));
    EXPECT_EQ(T.Session->BytesTransmitted(), 256u);
}

TEST_F(ESPUpdateOnFakeUsbDevice, AFailedChunkOfAnEncryptedImageSendsNoDecrypt) {
    OnWrite = [](const std::string& bytes) { return !StartsWith(bytes, "\x85\x26" + BE32(128)); };
    EXPECT_EQ(Update("fw_Blow.bin", Image(1000)), PramixFW::WriteError);
    EXPECT_EQ(Device->Written.size(), 2u);
    EXPECT_TRUE(Commands().empty());
}

// A refused command of the update and what is left unsent after it.
struct TRefusalCase {
    const char* name;
    const char* file;
    std::string refused;
    std::size_t commands; // commands sent, the refused one included
    const char* message;
};

class ESPUpdateRefusal : public ESPUpdateOnFakeUsbDevice,
                         public testing::WithParamInterface<TRefusalCase> {};

TEST_P(ESPUpdateRefusal, EndsTheUpdateWithTheCommandsResult) {
    // Matches by the command's two leading bytes, so a command is refused whatever length follows
    // it. Chunks start with 85 26 and pass.
    OnWrite = [](const std::string& bytes) { return !StartsWith(bytes, GetParam().refused); };
    EXPECT_EQ(Update(GetParam().file, Image(500)), PramixFW::CommandDenied);
    EXPECT_EQ(Commands().size(), GetParam().commands);
    EXPECT_TRUE(StartsWith(Commands().back(), GetParam().refused));
    EXPECT_TRUE(T.HasMessage(GetParam().message));
}

// The partition switch comes after an accepted programming command, so its case counts two
// commands. In the other two cases the refused command is already the first.
INSTANTIATE_TEST_SUITE_P(Commands, ESPUpdateRefusal,
                         testing::Values(TRefusalCase{"Decrypt", "fw_Blow.bin", "\x85\x27", 1,
                                                      "Transmit user code failed: "},
                                         TRefusalCase{"Programming", "fw.bin", "\x85\x30", 1,
                                                      "Programming canceled: Command denied"},
                                         TRefusalCase{"PartitionSwitch", "fw.bin", "\x85\x32", 2,
                                                      "Switch Partition failed"}),
                         TCaseName());

TEST_F(ESPUpdateOnFakeUsbDevice, ACancelDuringAnEncryptedTransferSendsNoDecrypt) {
    int chunks = 0;
    OnWrite = [&](const std::string& bytes) {
        // The flag is set while the third chunk is being taken, and that chunk is still accepted.
        // The session has to look at the flag before the next one: 1000 bytes would need eight
        // chunks, and only three arrive.
        if (StartsWith(bytes, "\x85\x26") && ++chunks == 3)
            T.Session->FCancel = true;
        return true;
    };
    EXPECT_EQ(Update("fw_Blow.bin", Image(1000)), PramixFW::Canceled);
    EXPECT_EQ(chunks, 3);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(T.HasMessage("Canceled by user"));
}

// Which ready signal counts for which firmware.
struct TReadyCase {
    const char* name;
    std::int32_t firmware;
    TReady ready;
    std::int32_t result;
};

class ESPReadySignal : public ESPUpdateOnFakeUsbDevice,
                       public testing::WithParamInterface<TReadyCase> {};

TEST_P(ESPReadySignal, EndsTheWaitOnlyForItsFirmware) {
    T.Session->FFirmwareVersion = GetParam().firmware;
    Ready = GetParam().ready;
    const std::uint64_t start = T.Env->Now;
    EXPECT_EQ(Update("fw.bin", Image(100)), GetParam().result);
    const bool ready = GetParam().result == PramixFW::NoError;
    // Only a signal that counts for the firmware lets the partition switch follow the programming
    // command; otherwise programming stays the last command.
    EXPECT_EQ(Commands().size(), ready ? 2u : 1u);
    EXPECT_EQ(T.HasMessage("Programming failed: No response"), !ready);
    // Sixty passes of a second on the session's clock, or the one in which
    // the device signalled.
    EXPECT_EQ(T.Env->Sleeps, ready ? 1 : 60);
    // The clock is the scripted one and advances 1000 ms with each pass, so the full wait of 60
    // passes makes 60000 ms without the test really waiting.
    EXPECT_EQ(T.Env->Now - start, ready ? 1000u : 60000u);
}

// The firmware decides which signal counts: 113 accepts only the restarted stream and 114 only the
// report, and each ignores the other's signal until the wait runs out. The result -6 is that of a
// wait ending without a signal.
INSTANTIATE_TEST_SUITE_P(
    Firmware, ESPReadySignal,
    testing::Values(TReadyCase{"OldFirmwareByStreamRestart", 113, TReady::StreamRestart, 0},
                    TReadyCase{"OldFirmwareIgnoresTheReport", 113, TReady::Report, -6},
                    TReadyCase{"NewFirmwareByReport", 114, TReady::Report, 0},
                    TReadyCase{"NewFirmwareIgnoresTheRestart", 114, TReady::StreamRestart, -6},
                    TReadyCase{"NeverReady", 114, TReady::Never, -6}),
    TCaseName());

TEST_F(ESPUpdateOnFakeUsbDevice, AStreamRestartBeforeTheCommandIsNotReady) {
    T.Session->FFirmwareVersion = 113;
    Ready = TReady::Never;
    // The stream restarts before the update begins. The session may count only restarts after its
    // programming command, or this old one would end the wait at once and the partition would be
    // switched too early.
    Device->ReceiveBuffer().WriteAnsiString(Measurement);
    Device->ReceiveBuffer().Clear();
    EXPECT_EQ(Update("fw.bin", Image(100)), PramixFW::ProgrammingFailed);
}

// Before the programming command a cancel ends the wait at once: the
// decrypt wait of an encrypted image.
TEST_F(ESPUpdateOnFakeUsbDevice, ACancelDuringTheDecryptWaitEndsItAtOnce) {
    Ready = TReady::Never;
    T.Env->OnSleep = [this](std::uint32_t) { T.Session->FCancel = true; };
    EXPECT_EQ(Update("fw_Blow.bin", Image(100)), PramixFW::Canceled);
    EXPECT_EQ(T.Env->Sleeps, 1);
    EXPECT_EQ(Commands(), std::vector<std::string>{"\x85\x27" + BE32(100)});
    EXPECT_FALSE(T.HasMessage("Programming failed"));
}

// Once the programming command is sent there is no way back: a cancel is
// not taken, the wait runs to its end and its real result stands.
TEST_F(ESPUpdateOnFakeUsbDevice, ACancelAfterTheProgrammingCommandIsNotTaken) {
    Ready = TReady::Never;
    T.Env->OnSleep = [this](std::uint32_t) {
        T.Session->FCancel = true;
        EXPECT_TRUE(T.Session->ProgrammingStarted());
    };
    EXPECT_EQ(Update("fw.bin", Image(100)), PramixFW::ProgrammingFailed);
    EXPECT_EQ(Commands(), std::vector<std::string>{"\x85\x30" + BE32(100)});
    EXPECT_TRUE(T.HasMessage("Programming failed: No response"));
    EXPECT_FALSE(T.HasMessage("Canceled by user"));
}

// Through the update's frame, which opens the device and resets it on the way out.
class ESPUpdateFrameOnFakeUsbDevice : public ESPUpdateOnFakeUsbDevice {
protected:
    // Gives the fake a port state, as DoUpdate opens the device itself, and counts the openings so
    // that a test can show that none took place.
    ESPUpdateFrameOnFakeUsbDevice() {
        ON_CALL(*Device, OpenPort(_)).WillByDefault([this](std::string&) {
            ++Opens;
            Device->SetPortOpen(true);
            return true;
        });
        ON_CALL(*Device, ClosePort()).WillByDefault([this] {
            Device->SetPortOpen(false);
            return true;
        });
    }
    int Opens = 0;
};

TEST_F(ESPUpdateFrameOnFakeUsbDevice, AFailedChunkIsFollowedOnlyByTheCleanUpReset) {
    OnWrite = [](const std::string& bytes) { return !StartsWith(bytes, "\x85\x26" + BE32(384)); };
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw.bin", ESPAppImageOfSize(1000)), false, -1),
              PramixFW::WriteError);
    ASSERT_EQ(Device->Written.size(), 5u);
    EXPECT_EQ(Device->Written[3].substr(0, 6), "\x85\x26" + BE32(384));
    EXPECT_EQ(Device->Written[4], "\x85\x50");
}

// The image is read once: a file replaced after its check, while the device
// is opened, does not get past the check; the device receives what was
// checked.
TEST_F(ESPUpdateFrameOnFakeUsbDevice, AFileSwappedAfterItsCheckIsNotWhatIsSent) {
    const std::string checked = ESPAppImageOfSize(1000);
    const std::string path = Files.Write("fw.bin", checked);
    auto record = T.Session->FOnMessage;
    T.Session->FOnMessage = [&](TPramixFirmwareClass& session, const std::string& text,
                                TMessageKind kind) {
        if (text == "Update Firmware...")
            Files.Write("fw.bin", std::string(1000, 'x'));
        record(session, text, kind);
    };
    // (The restart wait after it finds no USB device to wait for here.)
    T.Session->DoUpdate(path, false, -1);
    EXPECT_TRUE(Received() == checked);
    EXPECT_NE(std::find(Device->Written.begin(), Device->Written.end(), "\x85\x30" + BE32(1000)),
              Device->Written.end());
}

struct TCheckCase {
    const char* name;
    std::string content;
    bool dryRun;
    std::int32_t result;
    const char* message;
};

class ESPUpdateChecks : public ESPUpdateFrameOnFakeUsbDevice,
                        public testing::WithParamInterface<TCheckCase> {};

TEST_P(ESPUpdateChecks, StopBeforeTheDeviceIsOpened) {
    T.Session->FDryRun = GetParam().dryRun;
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw.bin", GetParam().content), false, -1),
              GetParam().result);
    EXPECT_EQ(Opens, 0);
    EXPECT_TRUE(Device->Written.empty());
    EXPECT_TRUE(T.HasMessage(GetParam().message));
    if (GetParam().result == PramixFW::FlashUnchanged) {
        EXPECT_FALSE(T.Session->Outcome().Changed);
    }
}

// A sound image with one change of `layout`.
std::string AppImage(const std::function<void(TESPAppImageSpec&)>& change) {
    TESPAppImageSpec layout;
    change(layout);
    return MakeESPAppImage(layout);
}

std::string Spoiled(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ESPUpdateChecks,
    testing::Values(
        TCheckCase{"EmptyImage", "", false, PramixFW::NotAFirmwareFile, " is empty"},
        TCheckCase{"SRecordFile", "S00600004844521B\n", false, PramixFW::NotAFirmwareFile,
                   " is an S-record file"},
        TCheckCase{"DryRun", ESPAppImageOfSize(1000), true, PramixFW::NoError,
                   "Nothing was written"},
        TCheckCase{"DryRunOfAnEmptyImage", "", true, PramixFW::NotAFirmwareFile, " is empty"},
        TCheckCase{"TextFile", "root:x:0:0:root:/root:/bin/bash\n", false,
                   PramixFW::NotAFirmwareFile, "the first byte is 0x72, not 0xE9"},
        TCheckCase{"NotAnApplicationImage", Image(1000), false, PramixFW::NotAFirmwareFile,
                   "Not an ESP application image: "},
        TCheckCase{"DryRunOfANonImage", Image(1000), true, PramixFW::NotAFirmwareFile,
                   "Not an ESP application image: "},
        TCheckCase{"SegmentPastTheEnd", MakeESPAppImage().substr(0, 0x200), false,
                   PramixFW::NotAFirmwareFile, "runs past the end of the file"},
        TCheckCase{"WrongChecksum", Spoiled(MakeESPAppImage(), 0x300), false,
                   PramixFW::NotAFirmwareFile, "does not match the segments'"},
        TCheckCase{"WrongHash", Spoiled(MakeESPAppImage(), MakeESPAppImage().size() - 1), false,
                   PramixFW::NotAFirmwareFile, "the appended SHA-256 does not match"},
        TCheckCase{"UnknownChip", AppImage([](TESPAppImageSpec& s) { s.ChipId = 0x00FF; }), false,
                   PramixFW::NotAFirmwareFile, "unknown chip id 0x00FF"},
        TCheckCase{"VersionTheDeviceRuns",
                   AppImage([](TESPAppImageSpec& s) { s.Version = "1.14"; }), false,
                   PramixFW::FlashUnchanged, "already runs firmware"},
        TCheckCase{"VersionTheDeviceRunsWithPrefix",
                   AppImage([](TESPAppImageSpec& s) { s.Version = "v1.14"; }), false,
                   PramixFW::FlashUnchanged, "the version of this image (v1.14)"}),
    TCaseName());

// --force sends what the checks refuse, and writes the version the device
// already runs.
struct TForcedCase {
    const char* name;
    std::string content;
};

class ESPUpdateForced : public ESPUpdateFrameOnFakeUsbDevice,
                        public testing::WithParamInterface<TForcedCase> {};

TEST_P(ESPUpdateForced, SendsTheImageAsItIs) {
    OnWrite = [](const std::string& bytes) { return !StartsWith(bytes, "\x85\x26" + BE32(128)); };
    T.Session->FForce = true;
    EXPECT_EQ(T.Session->DoUpdate(Files.Write("fw.bin", GetParam().content), false, -1),
              PramixFW::WriteError);
    ASSERT_GE(Device->Written.size(), 2u);
    EXPECT_EQ(Device->Written[0], "\x85\x26" + BE32(0) + GetParam().content.substr(0, 128));
}

INSTANTIATE_TEST_SUITE_P(Files, ESPUpdateForced,
                         testing::Values(TForcedCase{"NotAnApplicationImage", Image(1000)},
                                         TForcedCase{"VersionTheDeviceRuns",
                                                     AppImage([](TESPAppImageSpec& s) {
                                                         s.Version = "1.14";
                                                     })}),
                         TCaseName());

TEST_F(ESPUpdateOnFakeUsbDevice, AFileThatCannotBeReadSendsNothing) {
    // Only the path is formed here and no file is written. The inner step reads the file itself
    // and has to fail before its first chunk, even when it is called without the frame's checks.
    EXPECT_EQ(T.Session->DoUpdateESP(*Device, Files.File("missing.bin")), PramixFW::FileNotFound);
    EXPECT_TRUE(Device->Written.empty());
    EXPECT_TRUE(T.HasMessage("Error on opening file: "));
}

} // namespace
