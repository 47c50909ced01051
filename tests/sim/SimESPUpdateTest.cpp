// The ESP side of a firmware update in the simulated device: image chunks at
// their offsets, block transfers, decryption, programming with its length
// check, the ready signal by firmware version, the switch into the new image
// and back to the factory firmware, and the fault switches.

#include "sim/SimDevice.h"
#include "sim/SimFrames.h"
#include "sim/SimNetworkPort.h"

#include "device/CaseName.h"
#include "net/TCPClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Plays the update tool against a simulated ESP device and checks the image at each stage:
// received, decrypted, programmed, running. The free functions build commands and expected stream
// frames; the fixture owns the device, connects as one tool endpoint and sends through it. An
// update has a fixed order: chunks or a block transfer, then 85 30 with the image length, then 85
// 32 to switch. Most tests call the device directly, and the last one goes through a real TCP
// port. Refusals are checked twice, by the answer and by the line the device notes in its
// requests.
std::string Word(std::uint32_t value) {
    std::string bytes;
    sim::PutBigEndian(bytes, value, 4);
    return bytes;
}

// The step of 11 is odd, so the pattern repeats after 256 bytes and neighbouring chunks of 128
// differ: byte 0 is 3, byte 128 is 131. Swapped neighbours would therefore show. A shorter image
// is a prefix of a longer one.
std::string Image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((3 + 11 * i) & 0xFF);
    return bytes;
}

// The explicit length 2 belongs to the command code; the offset follows high byte first, so offset
// 256 is sent as 00 00 01 00.
std::string Chunk(std::uint32_t offset, const std::string& data) {
    return std::string("\x85\x26", 2) + Word(offset) + data;
}

std::string WithLength(const char* code, std::uint32_t length) {
    return std::string(code, 2) + Word(length);
}

// The report the device sends when it is ready, and its stream restart.
std::string ReadyFrame() {
    return sim::ESPFrame('s', 253, 0, 1, 0, {});
}
std::string RestartFrame() {
    return sim::ESPFrame('s', 255, 0, 1, 0, {});
}

// Compares with a whole frame, so a match needs the status byte and the other header fields to
// agree, wherever the frame stands in the stream.
bool Holds(const std::string& bytes, const std::string& part) {
    return bytes.find(part) != std::string::npos;
}

class SimESPUpdate : public testing::Test {
protected:
    // Replaces the device, so a test that calls this in a loop begins each round without an image
    // or notes from the round before. A failed ASSERT here leaves this helper but not the calling
    // test.
    void Start(TSimOptions options) {
        options.Peer = TSimPeer::ESP;
        FDevice = std::make_unique<TSimDevice>(std::move(options));
        ASSERT_EQ(FDevice->Connect(-1, FTool).Bytes, "ok\r\n");
        // The greeting has to be taken out of the stream here, because its "buffer cleared" frame
        // would otherwise pass for the restart signal that later checks look for.
        FDevice->NextStreamBytes(1); // the greeting: buffer cleared and the version
    }

    TSimAnswer Send(const std::string& command) { return FDevice->Command(FTool, command); }

    // The image in chunks of 128 bytes, as the tool sends it over USB.
    void SendChunks(const std::string& image) {
        for (std::size_t at = 0; at < image.size(); at += 128)
            ASSERT_EQ(Send(Chunk(static_cast<std::uint32_t>(at), image.substr(at, 128))).Bytes,
                      "ok\r\n");
    }

    // Matches the beginning of a noted line, so callers can leave out details that follow, such as
    // offsets or lengths.
    bool Noted(const std::string& start) const {
        for (const std::string& line : FDevice->Requests())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    // With no programming time, a ready signal is due at the next look at the stream, and the
    // tests need not wait.
    static TSimOptions Quick() {
        TSimOptions options;
        options.ProgramMs = 0;
        return options;
    }

    // Connect and Command get the same endpoint; that is how the device knows the sender as its
    // user.
    const TSimEndpoint FTool{{127, 0, 0, 1}, 4000};
    std::unique_ptr<TSimDevice> FDevice;
};

TEST_F(SimESPUpdate, ChunksAreStoredAtTheirOffsetsAndProgrammedWithTheirLength) {
    char name[] = "/tmp/pramix-sim-esp-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    TSimOptions options = Quick();
    options.FlashFile = name;
    Start(options);
    const std::string image = Image(1000); // seven chunks of 128 bytes and one of 104

    SendChunks(image);
    EXPECT_EQ(FDevice->EspImage(), image);
    EXPECT_EQ(FDevice->EspProgrammed(), "") << "nothing programmed before 85 30";

    // 0x03E8 is 1000, the exact image length. The literal contains zero bytes, hence the explicit
    // size of 6.
    EXPECT_EQ(Send(std::string("\x85\x30\x00\x00\x03\xE8", 6)).Bytes, "ok\r\n");

    EXPECT_EQ(FDevice->EspProgrammed(), image);
    EXPECT_FALSE(FDevice->EspDecrypted());
    std::ifstream file(name, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    std::remove(name);
    EXPECT_EQ(written, image);
}

// An offset that does not continue the 256 bytes already received, and the word the device's note
// must begin with after the violation prefix.
struct TChunkCase {
    const char* name;
    std::uint32_t offset;
    const char* violation;
};

class SimESPChunkOrder : public SimESPUpdate, public testing::WithParamInterface<TChunkCase> {};

TEST_P(SimESPChunkOrder, AGapOrAnOverlapIsRefusedAndNoted) {
    Start(Quick());
    SendChunks(Image(256));

    // Offset 256 would be next. 384 leaves 128 bytes out, 128 repeats the second chunk, and 255
    // touches just the last byte received.
    EXPECT_EQ(Send(Chunk(GetParam().offset, std::string(128, 'x'))).Bytes, "er\r\n");

    EXPECT_EQ(FDevice->EspImage(), Image(256));
    EXPECT_TRUE(Noted(std::string("PROTOCOL VIOLATION: ") + GetParam().violation));
}

INSTANTIATE_TEST_SUITE_P(Offsets, SimESPChunkOrder,
                         testing::Values(TChunkCase{"gap", 384, "gap"},
                                         TChunkCase{"overlap", 128, "overlap"},
                                         TChunkCase{"inside_the_image", 255, "overlap"}),
                         TCaseName());

// The second image is shorter than the first, so bytes left over from the 300 would make the
// comparison fail.
TEST_F(SimESPUpdate, AChunkAtOffsetZeroStartsANewImage) {
    Start(Quick());
    SendChunks(Image(300));
    SendChunks(Image(100));
    EXPECT_EQ(FDevice->EspImage(), Image(100));
}

// A command code with a length other than the 1000 bytes sent. 896 is seven full chunks, the image
// without its last 104 bytes.
struct TLengthCase {
    const char* name;
    const char* code;
    std::uint32_t length;
};

class SimESPLength : public SimESPUpdate, public testing::WithParamInterface<TLengthCase> {};

TEST_P(SimESPLength, ThatDiffersFromTheImageReceivedIsRefused) {
    Start(Quick());
    SendChunks(Image(1000));

    EXPECT_EQ(Send(WithLength(GetParam().code, GetParam().length)).Bytes, "er\r\n");

    EXPECT_EQ(FDevice->EspProgrammed(), "");
    EXPECT_FALSE(FDevice->EspDecrypted());
    EXPECT_TRUE(Noted("PROTOCOL VIOLATION: "));
    // Programming time is 0 here, so a wrongly started command would have put its signal into the
    // stream by now.
    const std::string stream = FDevice->NextStreamBytes(1);
    EXPECT_FALSE(Holds(stream, ReadyFrame()) || Holds(stream, RestartFrame()))
        << "a refused command never signals ready";
}

INSTANTIATE_TEST_SUITE_P(Commands, SimESPLength,
                         testing::Values(TLengthCase{"program_short", "\x85\x30", 999},
                                         TLengthCase{"program_long", "\x85\x30", 1001},
                                         TLengthCase{"program_nothing", "\x85\x30", 0},
                                         TLengthCase{"decrypt_short", "\x85\x27", 896}),
                         TCaseName());

// Firmware 113 signals readiness by restarting its stream, 114 and 115 by a ready report. Both
// flags are false where no signal may come, because programming still runs or the never-ready
// switch is on.
struct TReadyCase {
    const char* name;
    std::int32_t firmware;
    bool neverReady;
    std::uint32_t programMs;
    bool readyReport;   // 7E FE
    bool streamRestart; // "buffer cleared"
};

class SimESPReady : public SimESPUpdate, public testing::WithParamInterface<TReadyCase> {};

TEST_P(SimESPReady, FollowsTheFirmwareVersion) {
    // Programming and decryption must signal in the same way, so each case runs once per command
    // on a fresh device.
    for (const char* code : {"\x85\x30", "\x85\x27"}) {
        TSimOptions options;
        options.Firmware = GetParam().firmware;
        options.NeverReady = GetParam().neverReady;
        options.ProgramMs = GetParam().programMs;
        Start(options);
        SendChunks(Image(500));

        ASSERT_EQ(Send(WithLength(code, 500)).Bytes, "ok\r\n");

        const std::string stream = FDevice->NextStreamBytes(1);
        EXPECT_EQ(Holds(stream, ReadyFrame()), GetParam().readyReport) << code;
        EXPECT_EQ(Holds(stream, RestartFrame()), GetParam().streamRestart) << code;
        // A second look at the stream finds nothing more: the signal is sent once and not repeated
        // on each read.
        const std::string later = FDevice->NextStreamBytes(1);
        EXPECT_FALSE(Holds(later, ReadyFrame()) || Holds(later, RestartFrame()))
            << "signalled once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, SimESPReady,
    testing::Values(TReadyCase{"fw_1_13_restarts", 113, false, 0, false, true},
                    TReadyCase{"fw_1_14_reports", 114, false, 0, true, false},
                    TReadyCase{"fw_1_15_reports", 115, false, 0, true, false},
                    TReadyCase{"still_programming", 114, false, 60000, false, false},
                    TReadyCase{"never_ready_1_14", 114, true, 0, false, false},
                    TReadyCase{"never_ready_1_13", 113, true, 0, false, false}),
    TCaseName());

TEST_F(SimESPUpdate, TheSwitchStartsTheNewImageWithItsFirmwareNumber) {
    TSimOptions options = Quick();
    options.Firmware = 113;
    options.FirmwareAfter = 115;
    Start(options);
    // Sent before any image exists, so the refusal proves that the switch depends on programming.
    // The device stays usable and the update continues below.
    EXPECT_EQ(Send(std::string("\x85\x32", 2)).Bytes, "er\r\n") << "nothing programmed yet";
    EXPECT_TRUE(Noted("PROTOCOL VIOLATION: switch"));
    SendChunks(Image(200));
    ASSERT_EQ(Send(WithLength("\x85\x30", 200)).Bytes, "ok\r\n");
    EXPECT_EQ(FDevice->FirmwareNumber(), 113) << "the old image runs until the switch";

    const TSimAnswer answer = Send(std::string("\x85\x32", 2));

    EXPECT_TRUE(answer.Restarts);
    EXPECT_EQ(FDevice->Partition(), TSimPartition::Update);
    EXPECT_EQ(FDevice->FirmwareNumber(), 115);
    EXPECT_TRUE(Holds(FDevice->VersionText(1), "FW: X-1.15 "));
    // The restart drops the connected user, so the next command is answered "nc" until a new
    // Connect.
    EXPECT_EQ(Send(std::string(1, '\x01')).Bytes, "nc\r\n") << "the user is gone";
}

TEST_F(SimESPUpdate, TheFactorySwitchRestartsIntoTheFactoryFirmwareUnlessDenied) {
    char name[] = "/tmp/pramix-sim-esp-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // Just the unique name is wanted; the device creates the file itself, and the marker's name is
    // derived from it.
    std::remove(name);
    const std::string marker = std::string(name) + ".factory";
    // The denied round comes first because the marker is not removed between rounds. After an
    // allowed round it would already exist when the denied one checks that it is absent.
    for (const bool deny : {true, false}) {
        TSimOptions options = Quick();
        options.Firmware = 114;
        options.FirmwareAfter = 120;
        options.DenyFactory = deny;
        options.FlashFile = name;
        Start(options);
        SendChunks(Image(200));
        ASSERT_EQ(Send(WithLength("\x85\x30", 200)).Bytes, "ok\r\n");
        ASSERT_TRUE(Send(std::string("\x85\x32", 2)).Restarts);
        ASSERT_EQ(FDevice->FirmwareNumber(), 120);
        // The switch into the new image ended the connection, so the tool has to connect again
        // before it can ask for the factory firmware.
        ASSERT_EQ(FDevice->Connect(-1, FTool).Bytes, "ok\r\n");

        const TSimAnswer answer = Send(std::string("\x85\x31", 2));

        EXPECT_EQ(answer.Bytes, deny ? "er\r\n" : "ok\r\n");
        EXPECT_EQ(answer.Restarts, !deny);
        EXPECT_EQ(FDevice->Partition(), deny ? TSimPartition::Update : TSimPartition::Factory);
        // The number goes from 114 to 120 with the update and returns to 114 just when the factory
        // switch is allowed.
        EXPECT_EQ(FDevice->FirmwareNumber(), deny ? 120 : 114);
        EXPECT_EQ(access(marker.c_str(), F_OK) == 0, !deny);
        EXPECT_EQ(Noted("REFUSED switch to the factory firmware"), deny);
    }
    std::remove(name);
    std::remove(marker.c_str());
}

TEST_F(SimESPUpdate, TheChunkSwitchedToBeRefusedIsNotStored) {
    TSimOptions options = Quick();
    options.RefuseChunk = 256;
    Start(options);
    SendChunks(Image(256));

    // 256 is the offset that comes next, so without the switch this chunk would be in order. The
    // note below tells this refusal from a protocol violation.
    EXPECT_EQ(Send(Chunk(256, std::string(128, 'x'))).Bytes, "er\r\n");

    EXPECT_EQ(FDevice->EspImage(), Image(256));
    EXPECT_TRUE(Noted("REFUSED chunk at offset 256"));
}

TEST_F(SimESPUpdate, ABlockTransferDeliversTheImageAndAnEncryptedOneArrivesDecrypted) {
    for (const bool encrypted : {false, true}) {
        Start(Quick());
        const std::string image = Image(3000);
        ASSERT_EQ(FDevice->BlockStart(3000, 0, encrypted), "ok\r\n");
        FDevice->BlockData(image.substr(0, 1440));
        // The pieces have 1440 and 1560 bytes and must add up to the 3000 announced in BlockStart.
        FDevice->BlockData(image.substr(1440));
        ASSERT_EQ(FDevice->BlockStop(), "ok\r\n");

        EXPECT_EQ(FDevice->EspImage(), image);
        // The image is passed in plain either way; the encrypted flag shows in the decrypted
        // state, and no separate 85 27 is needed before programming.
        EXPECT_EQ(FDevice->EspDecrypted(), encrypted);
        EXPECT_EQ(Send(WithLength("\x85\x30", 3000)).Bytes, "ok\r\n");
        EXPECT_EQ(FDevice->EspProgrammed(), image);
    }
}

// Over TCP: the device resets the block connection after so many bytes, and
// the tool's next writes fail.
TEST(SimESPBlockReset, TheConnectionIsResetAfterTheGivenBytes) {
    TSimOptions options;
    options.Peer = TSimPeer::ESP;
    options.Address = "127.0.0.71";
    // The limit falls inside the second write: 1440 bytes of the first and 560 of the next make up
    // the 2000 stored.
    options.BlockResetAfter = 2000;
    TSimDevice device(options);
    TSimNetworkPort port(device);
    std::string error;
    ASSERT_TRUE(port.Start(error)) << error;
    TTCPClient client("127.0.0.71", TSimNetworkPort::RequestPort);
    ASSERT_TRUE(client.Connect(2000));
    std::string header = "BLK....  "; // no endpoint: the blank follows at once
    // Announces 100000 bytes, far more than the limit, so the transfer cannot end normally before
    // the reset.
    sim::PutLittleEndian(header, 100000, 4);
    sim::PutLittleEndian(header, 0, 4);
    ASSERT_TRUE(client.Write(header));
    std::string line;
    ASSERT_EQ(client.ReadLn(line, 2000), TTCPReadResult::Done);
    ASSERT_EQ(line, "ok");

    bool failed = false;
    // A write can still succeed locally before the reset has arrived, so the loop goes on until
    // one fails. Its 70 writes would carry 100800 bytes, enough for the whole announced block.
    for (int i = 0; i < 70 && !failed; ++i) {
        failed = !client.Write(std::string(1440, 'd'), 2000);
        // Gives the reset time to reach the client between two writes.
        usleep(20 * 1000);
    }

    EXPECT_TRUE(failed);
    port.Stop();
    bool noted = false;
    for (const std::string& request : device.Requests())
        noted = noted || request == "BLOCK RESET after 2000 bytes";
    EXPECT_TRUE(noted);
    EXPECT_EQ(device.StoredBlock(0), std::string(2000, 'd'));
}

} // namespace
