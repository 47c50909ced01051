// The decoder of the framed ColdFire stream, and the frames the tool makes
// itself going through it.
#include "ReportStream.h"

#include "base/StreamMessage.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using namespace std::string_literals;
using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;

const std::string Start = "\xBF"s;

class ColdFireFrameTest : public testing::Test {
protected:
    ColdFireFrameTest() { s.Reports.SetIgnoreNextFormatError(false); }
    TReportStream s{Kind::Pramix_CDC, Peer::ptColdfire};
};

TEST_F(ColdFireFrameTest, TimestampFrameSetsTheDeviceTime) {
    s.Feed(Bytes({0xBF, 0x00, 0x08, 0x70, 0x16, 0x00, 0x00, 0x00, 0x01, 0x79}));
    const TDecoded d = s.Next();
    EXPECT_EQ(d.Result, Pramix_No_Err);
    EXPECT_EQ(d.Text, Bytes({0x70, 0x16, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(s.Reports.DeviceMs(), 100);
}

TEST_F(ColdFireFrameTest, EscapedReportByteIsCountedOnce) {
    const std::string frame = FrameStreamMessage("\x70\xBD"s);
    // 70 + BD leaves 2D: checksum D3, not escaped; only BD is.
    EXPECT_EQ(frame, Bytes({0x01, 0x04, 0x70, 0xBC, 0xC1, 0xD3, 0xBF}));
    s.Feed(Start + frame);
    EXPECT_EQ(s.Next().Text, "\x70\xBD"s);
}

TEST_F(ColdFireFrameTest, IncompleteFrameWaitsInTheBuffer) {
    const std::string frame = Start + FrameStreamMessage("\x70\x16\x00\x00\x00\x05"s);
    s.Feed(frame.substr(0, 6));
    const TDecoded first = s.Next();
    EXPECT_EQ(first.Result, Pramix_No_Err);
    EXPECT_EQ(first.Text, "");
    EXPECT_EQ(s.Held(), 5u); // the start byte is taken, the rest waits
    s.Feed(frame.substr(6));
    EXPECT_EQ(s.Next().Text, "\x70\x16\x00\x00\x00\x05"s);
}

TEST_F(ColdFireFrameTest, FirstChecksumErrorAfterAnOverflowIsSwallowed) {
    std::string text;
    s.Device.SetError(Pramix_Err_ReceiveBufferOverflow, "overflow");
    EXPECT_EQ(s.Reports.CheckDeviceError(text), Pramix_Err_ReceiveBufferOverflow);
    const std::string bad = Bytes({0x00, 0x08, 0x70, 0x16, 0x00, 0x00, 0x00, 0x01, 0x78, 0xBF});
    s.Feed(Start + bad + bad + FrameStreamMessage("ok"));
    const TDecoded swallowed = s.Next();
    EXPECT_EQ(swallowed.Result, Pramix_No_Err);
    EXPECT_EQ(swallowed.Text, "");
    const TDecoded reported = s.Next();
    EXPECT_EQ(reported.Result, Pramix_Err_BadFormat);
    EXPECT_EQ(reported.Text, "GetReport: CheckSum error");
    EXPECT_EQ(s.Next().Text, "ok");
}

TEST_F(ColdFireFrameTest, IllegalBEIsAnErrorAndTheNextReportFollows) {
    s.Feed(Start + Bytes({0x00, 0x05, 0x70, 0xBE, 0x11, 0xBF}) + FrameStreamMessage("ok"));
    const TDecoded error = s.Next();
    EXPECT_EQ(error.Result, Pramix_Err_BadFormat);
    EXPECT_EQ(error.Text, "GetReport: received illegal $BE");
    EXPECT_EQ(s.Next().Text, "ok");
}

TEST_F(ColdFireFrameTest, UnexpectedStartByteEndsTheBrokenReport) {
    // The length claims more than arrives before the next start byte.
    s.Feed(Start + Bytes({0x00, 0x08, 0x70, 0x01}) + Start + FrameStreamMessage("ok"));
    const TDecoded error = s.Next();
    EXPECT_EQ(error.Result, Pramix_Err_BadFormat);
    EXPECT_EQ(error.Text, "GetReport: unexpected end character received");
    EXPECT_EQ(s.Next().Text, "ok");
}

TEST_F(ColdFireFrameTest, LengthByteTwoMeans258) {
    const std::string data(256, '\x11');
    const std::string frame = FrameStreamMessage(data);
    ASSERT_EQ(frame[1], '\x02');
    s.Feed(Start + frame);
    EXPECT_EQ(s.Next().Text, data);
}

TEST_F(ColdFireFrameTest, SecondVersionReportIsDeliveredEmpty) {
    const std::string version =
        "\x70\x01VERSION PLV: 80 UCF 2024-01-01 User3 / 240101.01 / 1A2B3C4D / 192.168.1.5 / x"s;
    s.Feed(Start + FrameStreamMessage(version) + FrameStreamMessage(version));
    EXPECT_EQ(s.Next().Text, version);
    EXPECT_TRUE(s.Reports.VersionReceived());
    EXPECT_EQ(s.Device.FirmwareVersionNumber(), 80);
    EXPECT_EQ(s.Device.SerialNumberValue(), 0x1A2B3C4D);
    EXPECT_EQ(s.Device.CFUserID(), 3);
    EXPECT_EQ(s.Device.HardFeature(), 0x0003);
    EXPECT_EQ(s.Reports.VersionInfo().IP, "192.168.1.5");
    EXPECT_EQ(s.Reports.VersionInfo().Date, "2024-01-01");
    const TDecoded second = s.Next();
    EXPECT_EQ(second.Result, Pramix_No_Err);
    EXPECT_EQ(second.Text, "");
}

TEST_F(ColdFireFrameTest, StoredDataAnswerEndsTheCommandDelay) {
    s.Device.SetDelayNextCmdMs(5000);
    s.Feed(Start + FrameStreamMessage("y\x01"s));
    EXPECT_EQ(s.Next().Text, "y\x01"s);
    EXPECT_EQ(s.Device.GetDelayNextCmdMs(), 0);
}

TEST_F(ColdFireFrameTest, DemonstrationFlagSwitchesToTheDemonstrationDecoder) {
    s.Device.SetDemonstrationData(true);
    s.Feed("\xFB\xFB\xFB\xFC\x70\x01\x02hi"s);
    EXPECT_EQ(s.Next().Text, "\x70\x01hi"s);
    EXPECT_EQ(s.Reports.GetReportMethod(), &TPramix_ReportDevice::DemoGetReport);
}

// --- The frames the tool makes itself ---------------------------------------------

// Data with many of the bytes BC to BF. The escape count is one byte, so at
// most 250 of them; the length byte carries at most 257 data bytes.
std::string EscapeHeavy(std::size_t length) {
    std::string data;
    for (std::size_t i = 0; i < length; ++i)
        data += static_cast<char>(i < 250 ? 0xBC + i % 4 : 0x20 + i % 64);
    data[0] = 'R'; // keep the full checksum check (bit 7 of the first byte clear)
    return data;
}

std::string Counting(std::size_t length) {
    std::string data;
    for (std::size_t i = 0; i < length; ++i)
        data += static_cast<char>(i * 7 + length);
    data[0] = 'C';
    return data;
}

TEST(OwnFrames, EveryCarriableLengthRoundTripsThroughTheDecoder) {
    TReportStream s(Kind::Pramix_CDC, Peer::ptColdfire);
    std::vector<std::string> sent;
    std::string stream = Start;
    for (std::size_t length = 2; length <= 257; ++length) {
        for (const std::string& data : {EscapeHeavy(length), Counting(length)}) {
            sent.push_back(data);
            stream += FrameStreamMessage(data);
        }
    }
    s.Feed(stream);
    std::vector<std::string> received;
    for (const TDecoded& d : s.All()) {
        EXPECT_EQ(d.Result, Pramix_No_Err) << d.Text;
        received.push_back(d.Text);
    }
    EXPECT_EQ(received, sent);
}

TEST(OwnFrames, LongerDataCannotBeCarriedAndDoNotDisturbTheNextFrame) {
    // From 258 data bytes on, the length byte reads as a short frame again.
    for (std::size_t length = 258; length <= 300; ++length) {
        SCOPED_TRACE(length);
        TReportStream s(Kind::Pramix_CDC, Peer::ptColdfire);
        s.Reports.SetIgnoreNextFormatError(false);
        s.Feed(Start + FrameStreamMessage(Counting(length)) + FrameStreamMessage("next"));
        std::vector<std::string> texts;
        for (const TDecoded& d : s.All())
            if (d.Result == Pramix_No_Err)
                texts.push_back(d.Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "next");
        EXPECT_EQ(std::count(texts.begin(), texts.end(), Counting(length)), 0);
    }
}

TEST(OwnFrames, CounterAndReadErrorMessagesDecode) {
    TReportStream s(Kind::Pramix_CDC, Peer::ptColdfire);
    s.Feed(Start + MakeCounterMessage(0xBFBC01) + MakeUsbReadErrorMessage());
    EXPECT_EQ(s.Next().Text, "p!\xBF\xBC\x01"s);
    EXPECT_EQ(s.Next().Text, "\x7F!Read error on USB. USB frames lost"s);
}

// --- Resynchronisation ------------------------------------------------------------

struct TSentFrame {
    std::string Data;
    std::size_t Begin; // offset of the escape count in the stream
    std::size_t End;   // offset one past the frame's end byte
};

TEST(ColdFireFrameResync, EveryUndamagedReportAfterDamageIsDeliveredInOrderOnce) {
    std::mt19937 random(20261215);
    std::vector<TSentFrame> frames;
    std::string stream = Start;
    for (int i = 0; i < 1500; ++i) {
        std::string data = "R" + std::to_string(i) + ":";
        const std::size_t extra = random() % 24;
        for (std::size_t k = 0; k < extra; ++k)
            data += static_cast<char>(random() % 2 ? 0xBC + random() % 4 : random() % 256);
        const std::size_t begin = stream.size();
        stream += FrameStreamMessage(data);
        frames.push_back({data, begin, stream.size()});
    }
    // Damage at random places of the first 90 %: change, drop or add a byte.
    // The edits run from the back so that the offsets of the earlier frames hold.
    std::vector<std::size_t> places;
    for (int i = 0; i < 40; ++i)
        places.push_back(1 + random() % (stream.size() * 9 / 10));
    std::sort(places.rbegin(), places.rend());
    std::set<std::size_t> damaged;
    for (const std::size_t at : places) {
        switch (random() % 3) {
        case 0:
            stream[at] = static_cast<char>(stream[at] ^ (1 + random() % 255));
            break;
        case 1:
            stream.erase(at, 1);
            break;
        default:
            stream.insert(at, 1, static_cast<char>(random() % 256));
            break;
        }
        for (std::size_t f = 0; f < frames.size(); ++f)
            if (at >= frames[f].Begin && at < frames[f].End)
                damaged.insert(f);
        // A damaged end byte is the start byte of the next frame.
        for (std::size_t f = 0; f + 1 < frames.size(); ++f)
            if (at + 1 == frames[f].End)
                damaged.insert(f + 1);
    }

    TReportStream s(Kind::Pramix_CDC, Peer::ptColdfire);
    s.Reports.SetIgnoreNextFormatError(false);
    s.Feed(stream);
    std::vector<std::size_t> delivered;
    std::size_t errors = 0;
    for (const TDecoded& d : s.All()) {
        if (d.Result != Pramix_No_Err) {
            ++errors;
            continue;
        }
        for (std::size_t f = 0; f < frames.size(); ++f)
            if (frames[f].Data == d.Text)
                delivered.push_back(f);
    }
    std::vector<std::size_t> expected;
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (!damaged.contains(f))
            expected.push_back(f);
    // Damaged reports may still arrive whole (a dropped byte in a frame's
    // unused tail); every other delivered report is an undamaged one, in order.
    std::vector<std::size_t> undamagedDelivered;
    for (const std::size_t f : delivered)
        if (!damaged.contains(f))
            undamagedDelivered.push_back(f);
    EXPECT_EQ(undamagedDelivered, expected);
    EXPECT_GE(errors, 1u);
    EXPECT_LE(errors, 2 * places.size());
    EXPECT_EQ(s.Held(), 0u);
}

} // namespace
