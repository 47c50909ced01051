// The two reads over the tools channel: the flash read with the serial number
// and the sliced read of the stored channel data.

#include "CaseName.h"
#include "FakeDevice.h"

#include "device/ReportDevice.h"

#include <gtest/gtest.h>

#include <cstring>

using testing::Return;

namespace {

using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;

// Compared byte for byte with what the fake recorded as written, and expected once more as hex in
// braces in the log.
const std::string FlashRequest = Bytes({0x85, 0x40, 0x00, 0x07, 0xF0, 0x00, 0x4C});

// A configuration block with the serial number at bytes 48 to 51.
std::string FlashBlock(std::uint32_t serial) {
    // 76 bytes is one complete answer, the same amount that the failure entries give as requested.
    std::string block(76, '\0');
    // The filler rises by one per byte, so a block copied from a shifted position would not
    // compare equal.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i + 0x20);
    // High byte first: the shifts are 24, 16, 8 and 0, so 0x0012D687 is stored as 00 12 D6 87.
    for (int i = 0; i < 4; ++i)
        block[48 + static_cast<std::size_t>(i)] = static_cast<char>(serial >> (24 - 8 * i));
    return block;
}

class FlashReadTest : public testing::Test {
protected:
    TTestLog log;
    // Must stay below the log, because members are built in the order of declaration and this one
    // needs the log ID.
    TNiceFakeDevice device{log.ID(), Kind::Pramix_Remote, Peer::ptColdfire};

    // 19 is accepted by the flash read, while 18 is refused in the table further down.
    void SetUp() override { device.SetFirmwareVersionNumber(19); }
};

struct TRefusedCase {
    std::string name;
    Kind kind;
    Peer peer;
    std::int32_t firmware;
    // The end of the log entry, after "not supported ", which names the condition that failed.
    std::string error;
};

// The device differs from case to case, so it is built in the test body and not taken from the
// flash read fixture.
class FlashReadRefusedTest : public testing::TestWithParam<TRefusedCase> {};

TEST_P(FlashReadRefusedTest, NothingIsSent) {
    const TRefusedCase& c = GetParam();
    TTestLog log;
    TNiceFakeDevice device(log.ID(), c.kind, c.peer);
    device.SetFirmwareVersionNumber(c.firmware);
    // Without an argument list the expectation covers a write with any content. A refused read
    // must stay idle and send nothing.
    EXPECT_CALL(device, DeviceWrite).Times(0);
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Idle);
    EXPECT_TRUE(log.Has("ERROR: TPramix_BaseDevice.ReadFlash not supported " + c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashReadRefusedTest,
    testing::Values(TRefusedCase{"FirmwareBelowTheToolsChannelRead", Kind::Pramix_Remote,
                                 Peer::ptColdfire, 18, "FirmwareVersion=18"},
                    TRefusedCase{"HIDDevice", Kind::Pramix_HID, Peer::ptColdfire, 19,
                                 "for device type Pramix_HID"},
                    TRefusedCase{"ESPPeer", Kind::Pramix_CDC, Peer::ptESP, 19,
                                 "for peer type ESP"}),
    TCaseName());

// ReadFlash does one step per call: it sends the request, then looks for the answer, then waits
// for it. The test follows the state after each call.
TEST_F(FlashReadTest, LateAnswerGoesThroughTheWaitStep) {
    // Old bytes must be dropped with the request; otherwise they would be taken for the start of
    // the answer.
    device.ToolsBuffer().WriteAnsiString("stale");
    device.ReadFlash();
    ASSERT_EQ(device.Written, std::vector<std::string>{FlashRequest});
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::RequestSent);
    EXPECT_EQ(device.ToolsBuffer().Count(), 0u);
    EXPECT_TRUE(log.Has("{85400007F0004C}"));

    device.ReadFlash(); // nothing there yet
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Waiting);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.ReadFlash start wait Amount=0"));

    // One millisecond below the limit: after 1000 ms the wait fails. 40 of 76 bytes do not end the
    // wait, they are only reported.
    device.Now += 999;
    device.ToolsBuffer().WriteAnsiString(FlashBlock(0).substr(0, 40));
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Waiting);
    EXPECT_TRUE(log.Has("ERROR: TPramix_BaseDevice.ReadFlash wait again, Amount=40"));

    // Completes the 40 bytes that were left in the buffer. The serial number at 48 to 51 comes
    // entirely from this second part.
    device.ToolsBuffer().WriteAnsiString(FlashBlock(0x0012D687).substr(40));
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Done);
    EXPECT_EQ(device.SerialNumberValue(), 0x0012D687);
    EXPECT_TRUE(device.FlashReadDone());
    EXPECT_EQ(device.ToolsBufferText().substr(40), FlashBlock(0x0012D687).substr(40));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.ReadFlash SerialNumberValue=0012D687"));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.ReadFlash END status=3"));
    EXPECT_EQ(device.Written.size(), 1u);
}

TEST_F(FlashReadTest, PromptAnswerKeepsTheLastCompleteBlock) {
    device.ReadFlash();
    // 76 + 76 + 3 bytes: the last complete block is kept as the text and gives the serial number,
    // and the three bytes behind it stay in the buffer.
    device.ToolsBuffer().WriteAnsiString(FlashBlock(1) + FlashBlock(0xFEDCBA98) + "xyz");
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Done);
    EXPECT_EQ(device.ToolsBufferText(), FlashBlock(0xFEDCBA98));
    // The serial number is held as a signed value and is negative here, so the bits are compared
    // unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(device.SerialNumberValue()), 0xFEDCBA98u);
    EXPECT_EQ(device.ToolsBuffer().Count(), 3u);
}

TEST_F(FlashReadTest, ShortAnswerFails) {
    device.ReadFlash();
    // A partial answer found by the first step after the request fails at once. The same shortage
    // during the wait step, as with 40 bytes above, only means waiting on.
    device.ToolsBuffer().WriteAnsiString(std::string(10, 'x'));
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Idle);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.ReadFlash failed Amount=10, requested=76"));
    EXPECT_FALSE(device.FlashReadDone());
}

TEST_F(FlashReadTest, NoAnswerWithinASecondFails) {
    device.ReadFlash();
    // Finds nothing and starts the wait, which measures its second from the clock at this point.
    device.ReadFlash();
    device.Now += 1000;
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Idle);
    EXPECT_TRUE(log.Has("ERROR: TPramix_BaseDevice.ReadFlash wait Failed Amount=0, requested=76"));
    // A failed wait leaves the state idle, so this call sends a second request instead of waiting
    // further.
    device.ReadFlash(); // starts again
    EXPECT_EQ(device.Written.size(), 2u);
}

TEST_F(FlashReadTest, StepsDuringTheWriteMeasureTheWaitFromTheRequest) {
    // Empty tools blocks arrive while the request is still being written: the
    // transport runs the next steps, which must not find the answer overdue.
    device.Now = 50000;
    // Both steps run inside the outer ReadFlash, so the state and the start time have to be set
    // before the write. With the clock at 50000, a start time still at 0 would look like 50
    // seconds of waiting.
    EXPECT_CALL(device, DeviceWrite).WillOnce([this](const std::string&) {
        device.ReadFlash();
        device.ReadFlash();
        return true;
    });
    device.ReadFlash();
    // When the write returns, the outer call must not set the state back from the step the inner
    // calls reached.
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Waiting);
    EXPECT_FALSE(log.Has("ReadFlash wait Failed"));

    device.ToolsBuffer().WriteAnsiString(FlashBlock(42));
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Done);
    EXPECT_EQ(device.SerialNumberValue(), 42);
}

// The write fails and leaves its error in the device; the log entry names that code, and going
// back to idle lets a later call try again.
TEST_F(FlashReadTest, FailedRequestReturnsToIdle) {
    EXPECT_CALL(device, DeviceWrite).WillOnce([this](const std::string&) {
        device.SetError(Pramix_WriteError, "write failed");
        return false;
    });
    device.ReadFlash();
    EXPECT_EQ(device.FlashReadState(), TPramix_FlashRead::Idle);
    EXPECT_TRUE(
        log.Has("ERROR: TPramix_BaseDevice.ReadFlash Block1 failed: ErrorCode=Pramix_WriteError"));
}

// --- Stored channel data ----------------------------------------------------

std::string EmptyRecordText() {
    // One entry plus 23 with a slash in front gives 24 entries and no slash at the end.
    std::string text = "0;0;0";
    for (int i = 1; i < 24; ++i)
        text += "/0;0;0";
    return text;
}

// An entry is 17 bytes: two doubles of 8 bytes in the byte order of the host, then one byte for
// the active flag.
std::string StoredEntry(double first, double second, bool active) {
    std::string entry(17, '\0');
    std::memcpy(entry.data(), &first, 8);
    std::memcpy(entry.data() + 8, &second, 8);
    entry[16] = active ? 1 : 0;
    return entry;
}

class StoredDataTest : public testing::Test {
protected:
    TTestLog log;
    TNiceFakeDevice device{log.ID(), Kind::Pramix_CDC, Peer::ptESP};

    // With direct sending on, the tests can look for a request in Written right after the call
    // that makes it.
    void SetUp() override { device.SetDirectSend(true); }
};

TEST_F(StoredDataTest, EmptyFRAMGivesTheEmptyRecord) {
    // These 21 zero bytes must give the full record of 24 empty entries, not a row of zero words.
    EXPECT_EQ(device.Check7902Report(std::string(21, '\0')), "7902; " + EmptyRecordText());
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.Check7902Report empty FRAM Result=7902; 0;0;0/"));
}

TEST_F(StoredDataTest, OtherAnswersAreShownAsWords) {
    EXPECT_EQ(device.Check7902Report(Bytes({0, 0, 0, 1, 0x12, 0x34, 0x56, 0x78})),
              "7902; 00000001 12345678");
    // Words are four bytes long. The fifth byte does not fill one and is left out.
    EXPECT_EQ(device.Check7902Report(Bytes({0x80, 0, 0, 1, 0xAB})), "7902; 80000001");
}

TEST_F(StoredDataTest, NothingInFlashGivesTheEmptyRecord) {
    TPramix_ReportDevice reportDevice(device);
    EXPECT_TRUE(device.ReadFHRData(&reportDevice));
    // Here 255 ends the read: the counters return to 0 and -1, and the one request stays the only
    // one.
    EXPECT_EQ(device.Check7902Report(Bytes({255})), "7902; " + EmptyRecordText());
    EXPECT_EQ(device.FHRReadCount(), 0);
    EXPECT_EQ(device.LastFHRRead(), -1);
    EXPECT_EQ(device.Written.size(), 1u);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.Check7902Report empty Flash Result=7902; 0;0;0"));
}

TEST_F(StoredDataTest, NothingInFRAMYetRepeatsTheRequest) {
    // With this feature bit the same answer 255 means that the data is not there yet, so the
    // request for slice 1 is sent again and no text is returned.
    device.SetHardFeature(0x4000);
    TPramix_ReportDevice reportDevice(device);
    device.ReadFHRData(&reportDevice);
    EXPECT_EQ(device.Check7902Report(Bytes({255})), "");
    EXPECT_EQ(device.Written,
              (std::vector<std::string>{Bytes({0x85, 'E', 'b', 1}), Bytes({0x85, 'E', 'b', 1})}));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.Check7902Report repeat read 0"));
    EXPECT_TRUE(log.Has("ERROR: TPramix_BaseDevice.ReadFHRData repeat FHRReadCount=0"));
}

TEST_F(StoredDataTest, FourSlicesFillTheRecord) {
    TPramix_ReportDevice reportDevice(device);
    EXPECT_TRUE(device.ReadFHRData(&reportDevice));
    std::string result;
    for (int slice = 1; slice <= 4; ++slice) {
        std::string answer(1, static_cast<char>(slice));
        for (int i = 0; i < 6; ++i) {
            // Entries are numbered from 1 across the slices: slice 3 with i = 2 gives entry 15.
            const int entry = 6 * (slice - 1) + i + 1;
            // Entry 3 gets a zero first value to reach the neutral factor. Odd entries are active,
            // which makes 12 of 24.
            answer += StoredEntry(entry == 3 ? 0 : 1000.5 * entry, 0.25, entry % 2 == 1);
        }
        answer += "ignored beyond the sixth entry";
        // Each of the first three slices returns no text and triggers the request for the next
        // one; the fourth returns the whole record.
        result = device.Check7902Report(answer);
        if (slice < 4) {
            EXPECT_EQ(result, "") << slice;
        }
    }
    ASSERT_EQ(device.Written.size(), 4u);
    for (int slice = 1; slice <= 4; ++slice)
        EXPECT_EQ(device.Written[static_cast<std::size_t>(slice - 1)],
                  Bytes({0x85, 'E', 'b', slice}));

    const TPramix_StoredChannelData& data = device.StoredChannelData();
    EXPECT_EQ(data.ActiveCount(), 12);
    EXPECT_DOUBLE_EQ(data.Entry(24).First, 24012.0);
    EXPECT_TRUE(data.Entry(23).Active);
    EXPECT_FALSE(data.Entry(24).Active);
    // The factor is 10000000 divided by first minus second value: 2001 - 0.25 = 2000.75 gives
    // about 4998.13.
    EXPECT_NEAR(static_cast<double>(data.Entry(2).Factor), 10000000.0 / (2001.0 - 0.25), 1e-9);
    EXPECT_EQ(data.Entry(3).Factor, 1); // a zero value gives the neutral factor
    // rfind with position 0 tests only the start of the text.
    EXPECT_EQ(result.rfind("7902; 1000.500000000000;0.250000000000;1/2001.000000000000;0.", 0), 0u);
    EXPECT_NE(result.find("/0;0.250000000000;1/"), std::string::npos);
    EXPECT_EQ(device.FHRReadCount(), 0);
    EXPECT_EQ(device.LastFHRRead(), -1);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.Check7902Report next read 3"));
}

TEST_F(StoredDataTest, ColdFireRequestAndInvalidCount) {
    device.SetPeerType(Peer::ptColdfire);
    TPramix_ReportDevice reportDevice(device);
    // The request carries the count plus one, so a count of 2 asks for slice 3. With 4 there is no
    // further slice: the read is refused and both counters are reset.
    device.SetFHRReadCount(2);
    EXPECT_TRUE(device.ReadFHRData(&reportDevice));
    EXPECT_EQ(device.Written, std::vector<std::string>{Bytes({0x03, 3})});
    device.SetFHRReadCount(4);
    EXPECT_FALSE(device.ReadFHRData(&reportDevice));
    EXPECT_EQ(device.FHRReadCount(), 0);
    EXPECT_EQ(device.LastFHRRead(), -1);
    EXPECT_TRUE(log.Has("ERROR: TPramix_BaseDevice.ReadFHRData failed: invalid FHRReadCount=4"));
}

TEST_F(StoredDataTest, SliceAfterTheReportDeviceIsGoneRequestsNothing) {
    {
        TPramix_ReportDevice reportDevice(device);
        device.ReadFHRData(&reportDevice);
    }
    // The device must not use the destroyed report device. The slice is still stored, but no next
    // one is requested.
    EXPECT_EQ(device.Check7902Report(Bytes({1}) + StoredEntry(5, 2, true)), "");
    EXPECT_EQ(device.Written.size(), 1u);
    EXPECT_DOUBLE_EQ(device.StoredChannelData().Entry(1).First, 5.0);
}

// The read needs no device and no report device: a command sender and the delay.
class TRecordingSender : public TPramix_CommandSender {
public:
    Pramix_Result SendCommand(std::string& command) override {
        Sent.push_back(command);
        // Always reports success, so a request through this sender counts as sent.
        return Pramix_No_Err;
    }
    std::vector<std::string> Sent;
};

// The delay is only stored and never runs down by itself, so a 0 in the test can only have been
// set by the read.
class TDelayLink : public TPramix_StoredDataRead::TLink {
public:
    std::int32_t GetDelayNextCmdMs() override { return Delay; }
    void SetDelayNextCmdMs(std::int32_t ms) override { Delay = ms; }
    std::int32_t Delay = 0;
};

TEST(StoredDataRead, AnAnswerEndsTheDelayAndAsksForTheNextSlice) {
    TTestLog log;
    TDelayLink link;
    TRecordingSender sender;
    TPramix_StoredDataRead read(log.ID(), link);
    EXPECT_TRUE(read.Request(&sender, Peer::ptColdfire));
    EXPECT_EQ(sender.Sent, std::vector<std::string>{Bytes({0x03, 1})});

    link.Delay = 300;
    const TPramix_StoredDataRead::TAnswer answer =
        read.Check7902Report(Bytes({1}) + StoredEntry(5, 2, true), 0);
    EXPECT_EQ(answer.Text, "");
    // The read only tells its caller to request the next slice; it also needs a sender that is
    // still known.
    EXPECT_TRUE(answer.RequestNext);
    EXPECT_EQ(read.ReadCount(), 1);
    EXPECT_EQ(link.Delay, 0);
    EXPECT_EQ(read.Sender(), &sender);

    // With the sender forgotten, even a new slice no longer asks for another one.
    read.Forget(&sender);
    EXPECT_FALSE(read.Check7902Report(Bytes({2}), 0).RequestNext);
}

TEST_F(StoredDataTest, EqualValuesKeepTheNeutralFactor) {
    TPramix_StoredChannelData data;
    // 7 - 7 would mean a division by zero, so that factor stays 1; -3 - 2 = -5 gives -2000000. The
    // five bytes of "short" do not fill a 17-byte entry and are ignored.
    data.FillSlice(1, StoredEntry(7, 7, true) + StoredEntry(-3, 2, false) + "short");
    data.Complete();
    EXPECT_EQ(data.Entry(1).Factor, 1);
    EXPECT_NEAR(static_cast<double>(data.Entry(2).Factor), -2000000.0, 1e-6);
    EXPECT_EQ(data.ActiveCount(), 1);
    // 52 characters end inside the second value of entry 2, so its factor is left out of the text
    // comparison.
    EXPECT_EQ(data.Text().substr(0, 52), "7.000000000000;7.000000000000;1/-3.000000000000;2.00");
}

} // namespace
