// The serial line protocol: frames answered with their end byte, commands sent
// byte by byte against the device's echo, polls after a silence.
#include "ReportStream.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;

// 04 is the length, 70 16 the report, 76 the checksum and BD the end byte. The length counts
// itself, the report and the checksum: 1 + 2 + 1 = 4. The sum 04 + 70 + 16 + 76 is 0x100, whose
// low byte must be zero.
const std::string GoodFrame = Bytes({0x04, 0x70, 0x16, 0x76, 0xBD});

class SerialLineTest : public testing::Test {
protected:
    TReportStream s{Kind::Pramix_Serial, Peer::ptColdfire};
};

TEST_F(SerialLineTest, CorrectFrameIsAcknowledgedWithItsEndByte) {
    s.Feed(GoodFrame);
    const TDecoded d = s.Next();
    EXPECT_EQ(d.Result, Pramix_No_Err);
    EXPECT_EQ(d.Text, "\x70\x16"s);
    EXPECT_EQ(s.Device.Written, std::vector<std::string>{"\xBD"s});
}

// The sum is now 0xFF, so the low byte is not zero. Both lengths are 4, which leaves the checksum
// as the cause, and the answer is BC instead of the frame's end byte.
TEST_F(SerialLineTest, WrongChecksumIsRejected) {
    s.Feed(Bytes({0x04, 0x70, 0x16, 0x75, 0xBD}));
    EXPECT_EQ(s.Next().Text, "");
    EXPECT_EQ(s.Device.Written, std::vector<std::string>{"\xBC"s});
    EXPECT_TRUE(s.Log.Has(".SerialGetReport LEN or CHK error: LenFound=4 LenClaimed=4"));
}

// An end byte with no frame before it makes the decoder send its last answer again.
TEST_F(SerialLineTest, RepeatedEndByteRepeatsTheLastAnswer) {
    s.Feed(GoodFrame);
    s.Next();
    s.Feed("\xBD"s);
    s.Next();
    EXPECT_EQ(s.Device.Written, (std::vector<std::string>{"\xBD"s, "\xBD"s}));
}

// BC C3 stands for the single byte BF, which has to be escaped because BF can also end a frame.
// The length 04 counts the restored bytes. The answer is BF here, so it follows the frame's own
// end byte.
TEST_F(SerialLineTest, EscapedBytesAreRestored) {
    // Report 70 BF, checksum 04 + 70 + BF + CD = 0x200.
    s.Feed(Bytes({0x04, 0x70, 0xBC, 0xC3, 0xCD, 0xBF}));
    EXPECT_EQ(s.Next().Text, "\x70\xBF"s);
    EXPECT_EQ(s.Device.Written, std::vector<std::string>{"\xBF"s});
}

// Bytes past the limit are dropped until the end byte arrives, which gives one rejection for the
// whole frame. The good frame afterwards shows that no leftover state spoils the next one.
TEST_F(SerialLineTest, OverlongFrameIsRejectedWithoutGrowing) {
    s.Feed(std::string(400, '\x11') + "\xBD"s);
    EXPECT_EQ(s.Next().Text, "");
    EXPECT_EQ(s.Device.Written, std::vector<std::string>{"\xBC"s});
    EXPECT_TRUE(s.Log.Has("too many bytes received: 261, maximal length: 260"));
    s.Feed(GoodFrame);
    EXPECT_EQ(s.Next().Text, "\x70\x16"s);
}

// A waiting command starts after a correct frame, whose answer is then the first command byte
// instead of BD. The echo of 01 releases 02, and the echo of 02 releases the closing BD, which
// empties the queue and finishes the step.
TEST_F(SerialLineTest, CommandIsSentAgainstTheEcho) {
    std::string command = "\x01\x02"s;
    ASSERT_EQ(s.Reports.SendCommand(command), Pramix_No_Err);
    s.Feed(GoodFrame);
    EXPECT_EQ(s.Next().Text, "\x70\x16"s);
    EXPECT_EQ(s.Device.Written, std::vector<std::string>{"\x01"s});
    EXPECT_FALSE(s.Reports.CmdStepDone());

    s.Feed("\x01"s);
    s.Next();
    EXPECT_EQ(s.Device.Written, (std::vector<std::string>{"\x01"s, "\x02"s}));
    s.Feed("\x02"s);
    s.Next();
    EXPECT_EQ(s.Device.Written, (std::vector<std::string>{"\x01"s, "\x02"s, "\xBD"s}));
    EXPECT_TRUE(s.Reports.CmdStepDone());
    EXPECT_TRUE(s.Reports.CmdList().empty());

    s.Feed(GoodFrame);
    EXPECT_EQ(s.Next().Text, "\x70\x16"s);
}

TEST_F(SerialLineTest, WrongEchoRestartsTheCommand) {
    std::string command = "\x01\x02"s;
    s.Reports.SendCommand(command);
    s.Feed(GoodFrame);
    s.Next();
    // 01 is the right echo and releases 02, but 07 comes back for 02. The command starts over from
    // its first byte and the step stays open.
    s.Feed("\x01\x07"s);
    s.Next();
    EXPECT_EQ(s.Device.Written, (std::vector<std::string>{"\x01"s, "\x02"s, "\x01"s}));
    EXPECT_FALSE(s.Reports.CmdStepDone());
}

TEST_F(SerialLineTest, SilenceIsAnsweredWithOnePollPerSecond) {
    s.Next(); // the first pass only notes the time
    EXPECT_TRUE(s.Device.Written.empty());
    s.Device.Now += 1001;
    s.Next();
    // The poll is the same byte that rejects a frame.
    EXPECT_EQ(s.Device.Written, std::vector<std::string>{"\xBC"s});
    s.Device.Now += 500;
    s.Next();
    EXPECT_EQ(s.Device.Written.size(), 1u);
    s.Device.Now += 600; // 1100 ms since the poll
    s.Next();
    EXPECT_EQ(s.Device.Written, (std::vector<std::string>{"\xBC"s, "\xBC"s}));
    // A received byte is activity: the next poll waits for a new second of silence.
    s.Feed("\x04"s);
    s.Next();
    s.Device.Now += 900;
    s.Next();
    EXPECT_EQ(s.Device.Written.size(), 2u);
}

TEST_F(SerialLineTest, FailedAnswerReportsTheDeviceError) {
    ON_CALL(s.Device, DeviceWrite).WillByDefault([this](const std::string&) {
        s.Device.SetError(Pramix_Err_DataTransferInterrupted, "line down");
        return false;
    });
    // The frame itself is correct, but its answer cannot be written. The caller gets the device
    // error in place of the report.
    s.Feed(GoodFrame);
    const TDecoded d = s.Next();
    EXPECT_EQ(d.Result, Pramix_Err_DataTransferInterrupted);
    EXPECT_EQ(d.Text, "line down");
    EXPECT_EQ(s.Device.ErrorCode(), Pramix_No_Err);
}

// The peer changes after construction, so the first GetReport call has to replace both the decoder
// and the command step.
TEST_F(SerialLineTest, ESPPeerSwitchesToTheESPDecoder) {
    s.Device.SetPeerType(Peer::ptESP);
    s.Next();
    EXPECT_EQ(s.Reports.GetReportMethod(), &TPramix_ReportDevice::GetESPReport);
    EXPECT_EQ(s.Reports.ProcessCommandMethod(), &TPramix_ReportDevice::BaseProcessCommand);
}

} // namespace
