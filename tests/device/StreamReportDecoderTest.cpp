// The decoders of the TCP streams, of recorded files and of demonstration data.
#include "ReportStream.h"

#include "base/StreamMessage.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;

// A report comes as 01, its length in decimal digits, 02 and then that many bytes. The count alone
// ends it, so the 00 and 02 bytes inside are data. The literals are split because a digit right
// after \x01 would be read as part of the escape, and the s suffix keeps the zero bytes.
TEST(TCPDecoder, DeliversTheCountedReport) {
    TReportStream s(Kind::Pramix_TCP_Device, Peer::ptColdfire);
    s.Feed("\x01"
           "5\x02"
           "\x70\x16\x00\x00\x02"s);
    EXPECT_EQ(s.Next().Text, "\x70\x16\x00\x00\x02"s);
    s.Feed("\x01"
           "1\x02"
           "Z"s);
    EXPECT_EQ(s.Next().Text, "Z");
}

// Three of the twelve claimed bytes are there, so the call returns an empty text without an error
// and loses nothing. The nine that follow complete the report.
TEST(TCPDecoder, SplitReportWaitsForItsRest) {
    TReportStream s(Kind::Pramix_TCP_Device, Peer::ptColdfire);
    s.Feed("\x01"
           "12\x02"
           "abc"s);
    EXPECT_EQ(s.Next().Text, "");
    s.Feed("defghijkl");
    EXPECT_EQ(s.Next().Text, "abcdefghijkl");
}

// A claimed length beyond the longest report (257 bytes) is a broken stream:
// the reports behind it are not held back waiting for it.
TEST(TCPDecoder, ALengthBeyondTheLongestReportIsAFormatError) {
    TReportStream s(Kind::Pramix_TCP_Device, Peer::ptColdfire);
    s.Feed("\x01"
           "999999\x02"
           "abc"s +
           "\x01"
           "2\x02"
           "ok"s);
    // The bad length is refused as soon as it is read, without waiting for the claimed bytes. The
    // next call passes over abc and finds the following 01.
    const TDecoded error = s.Next();
    EXPECT_EQ(error.Result, Pramix_Err_BadFormat);
    EXPECT_TRUE(s.Log.Has(".TCPGetReport.FormatError sub(len)=999999 > 257"));
    EXPECT_EQ(s.Next().Text, "ok");
}

// The limit itself is allowed: 257 bytes are a report, and just a larger claim is an error.
TEST(TCPDecoder, TheLongestReportIsDelivered) {
    TReportStream s(Kind::Pramix_TCP_Device, Peer::ptColdfire);
    const std::string report(257, 'r');
    s.Feed("\x01"
           "257\x02"s +
           report);
    EXPECT_EQ(s.Next().Text, report);
}

TEST(TCPDecoder, BrokenStartIsReportedAndTheNextReportFollows) {
    TReportStream s(Kind::Pramix_TCP_Device, Peer::ptColdfire);
    s.Feed("x5\x02"
           "abcde"s +
           "\x01"
           "2\x02"
           "ok"s);
    // The x stands where 01 belongs. One call reports the error and the next one starts at the
    // following 01, so a damaged start costs a single report.
    const TDecoded error = s.Next();
    EXPECT_EQ(error.Result, Pramix_Err_BadFormat);
    EXPECT_TRUE(error.Text.starts_with("GetReport: Format error, no TCP string: "));
    EXPECT_EQ(s.Next().Text, "ok");
}

TEST(TCPDecoder, LengthThatIsNoNumberIsAFormatError) {
    TReportStream s(Kind::Pramix_TCP_Device, Peer::ptColdfire);
    s.Feed("\x01"
           "a\x02"
           "b"s +
           "\x01"
           "1\x02"
           "c"s);
    EXPECT_EQ(s.Next().Result, Pramix_Err_BadFormat);
    EXPECT_TRUE(s.Log.Has(".TCPGetReport.FormatError sub(len)=a"));
    EXPECT_EQ(s.Next().Text, "c");
}

TEST(TCPArchiveDecoder, DeliversLengthPrefixedReportsAndWaitsForIncompleteOnes) {
    TReportStream s(Kind::Pramix_TCP_Archive, Peer::ptColdfire);
    // A single binary byte gives the length, with no start or end mark. The value 3 at the end of
    // the 70 16 report sets the device time to 3 * 100 = 300 ms. The second report claims four
    // bytes and has two, so it waits for cd.
    s.Feed("\x06\x70\x16\x00\x00\x00\x03"
           "\x04"
           "ab"s);
    EXPECT_EQ(s.Next().Text, "\x70\x16\x00\x00\x00\x03"s);
    EXPECT_EQ(s.Reports.DeviceMs(), 300);
    EXPECT_EQ(s.Next().Text, "");
    s.Feed("cd");
    EXPECT_EQ(s.Next().Text, "abcd");
}

// Both CR LF and a plain LF end a line, and neither stays in the text. The version line also
// updates the device: PLV gives 0x0001 and the S before CF adds 0x0004, which makes 0x0005. The
// 7016 line sets the time to 5 * 100 ms.
TEST(TextFileDecoder, EachLineIsAReport) {
    TReportStream s(Kind::Pramix_TxtFile, Peer::ptColdfire);
    s.Feed("7001VERSION PLV: 81 SCF 2023-02-01 x\r\n7016 5\n0310 1.5\n0310 2.5\n");
    EXPECT_EQ(s.Next().Text, "7001VERSION PLV: 81 SCF 2023-02-01 x");
    EXPECT_EQ(s.Device.FirmwareVersionNumber(), 81);
    EXPECT_EQ(s.Reports.VersionInfo().Feature, 0x0005);
    EXPECT_EQ(s.Next().Text, "7016 5");
    EXPECT_EQ(s.Reports.DeviceMs(), 500);
    s.Next();
    s.Next();
    EXPECT_EQ(s.Reports.DeviceMs(), 510); // the second measurement adds its 10 ms
}

// Delivered too early, the report would read 5 where the complete line says 50.
TEST(TextFileDecoder, LineWithoutItsEndWaits) {
    TReportStream s(Kind::Pramix_TxtFile, Peer::ptColdfire);
    s.Feed("7016 5");
    EXPECT_EQ(s.Next().Text, "");
    s.Feed("0\n");
    EXPECT_EQ(s.Next().Text, "7016 50");
}

TEST(TextFileDecoder, OverlongLineIsDroppedWholeWithOneError) {
    TReportStream s(Kind::Pramix_TxtFile, Peer::ptColdfire);
    s.Feed(std::string(5000, 'a') + "\n7016 1\n");
    EXPECT_EQ(s.Next().Result, Pramix_Err_BadFormat);
    // All also collects errors, so a size of one proves that the rest of the long line caused no
    // second error.
    const std::vector<TDecoded> rest = s.All();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].Text, "7016 1");
}

// The rest of an over-long line may arrive later, in pieces.
TEST(TextFileDecoder, OverlongLineArrivingInPiecesIsDroppedUpToItsEnd) {
    TReportStream s(Kind::Pramix_TxtFile, Peer::ptColdfire);
    s.Feed(std::string(4096, 'a'));
    EXPECT_EQ(s.Next().Result, Pramix_Err_BadFormat);
    // These bytes alone would be over-long again. Nothing is reported, so the decoder has to
    // remember between calls that it is still inside a dropped line.
    s.Feed(std::string(5000, 'b'));
    EXPECT_TRUE(s.All().empty());
    s.Feed("bbb\n7016 2\n");
    const std::vector<TDecoded> rest = s.All();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].Text, "7016 2");
}

// After FB FB FB FC the count 03 is the number of bytes, V81. After FB FB FB FB the count 01
// stands for eight bytes. The logged 12345678 is the hex form of the four stray bytes between the
// blocks, not the text of the second one.
TEST(DemoDecoder, DeliversBlocksAndResynchronisesOnAWrongIdentifier) {
    TReportStream s(Kind::Pramix_Simul, Peer::ptColdfire);
    s.Device.SetDemonstrationData(true);
    s.Feed("\xFB\xFB\xFB\xFC\x70\x01\x03V81"s + "\x12\x34\x56\x78\x00"s +
           "\xFB\xFB\xFB\xFB\x03\x10\x01"
           "12345678"s);
    EXPECT_EQ(s.Next().Text, "\x70\x01V81"s);
    EXPECT_EQ(s.Device.HardFeature(), 0x4005);
    const TDecoded error = s.Next();
    EXPECT_EQ(error.Result, Pramix_Err_BadFormat);
    EXPECT_TRUE(s.Log.Has(".DemoGetReport falsche Kennung: 12345678"));
    EXPECT_EQ(s.Next().Text, "\x03\x10"
                             "12345678"s);
}

// The demonstration decoder replaces itself with USBGetReport and still delivers the report in the
// same call.
TEST(DemoDecoder, WithoutTheFlagSwitchesToTheFramedStream) {
    TReportStream s(Kind::Pramix_Simul, Peer::ptColdfire);
    s.Feed("\xBF"s + FrameStreamMessage("ok"));
    EXPECT_EQ(s.Next().Text, "ok");
    EXPECT_EQ(s.Reports.GetReportMethod(), &TPramix_ReportDevice::USBGetReport);
}

TEST(BinaryFileDecoder, USBFramesKeepTheFramedDecoder) {
    TReportStream s(Kind::Pramix_BinFile, Peer::ptColdfire);
    s.Feed("\xBF"s + FrameStreamMessage("ok"));
    EXPECT_EQ(s.Next().Text, "ok");
    EXPECT_EQ(s.Reports.GetReportMethod(), &TPramix_ReportDevice::USBGetReport);
}

TEST(BinaryFileDecoder, SerialFramesSwitchToTheSerialDecoder) {
    TReportStream s(Kind::Pramix_BinFile, Peer::ptColdfire);
    // Read as USB frames, 04 70 claims 112 bytes and runs into an end byte twice.
    std::string frames;
    // Forty frames make 200 bytes, more than the 112 claimed, so the wrong reading fails on its
    // content instead of waiting for more data.
    for (int i = 0; i < 40; ++i)
        frames += Bytes({0x04, 0x70, 0x16, 0x76, 0xBD});
    s.Feed(frames);
    // The bound of ten calls lets a decoder that does not switch fail at the check below instead
    // of looping for ever.
    for (int call = 0;
         call < 10 && s.Reports.GetReportMethod() == &TPramix_ReportDevice::FileGetBinReport;
         ++call)
        s.Next();
    EXPECT_EQ(s.Reports.GetReportMethod(), &TPramix_ReportDevice::SerialGetReport);
    EXPECT_EQ(s.Next().Text, "\x70\x16"s);
}

} // namespace
