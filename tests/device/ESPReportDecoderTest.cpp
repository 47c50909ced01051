// The decoder of ESP report frames: conversion, version text, time checks,
// made-up timestamps, the missing-data watch and the report queue.
#include "CaseName.h"
#include "ReportStream.h"

#include "base/HexText.h"
#include "device/ReportToLegacy.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace std::string_literals;
using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;

// Builds a frame in memory without the decoder's help. Values are stored low byte first: 0x4142
// becomes 42 41 and six zeros, whatever the byte order of the host.
tReport Frame(std::uint8_t type, std::uint16_t word6, std::uint32_t word8 = 0,
              const std::vector<std::uint64_t>& values = {}) {
    tReport r;
    std::memcpy(r.Magic.data(), ReportMagic.data(), 4);
    r.Type = type;
    r.Word6 = word6;
    r.Word8 = word8;
    r.ValueCount = static_cast<std::uint8_t>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t b = 0; b < 8; ++b)
            r.Values[i * 8 + b] = static_cast<std::uint8_t>(values[i] >> (8 * b));
    return r;
}

// The code replaces the Word6 that MakeTextReport set, so it must be assigned after that call and
// before the frame is turned into bytes.
std::string Message(std::uint16_t code, const std::string& text) {
    tReport r = MakeTextReport(text);
    r.Word6 = code;
    return ReportBytes(r);
}

// Measurement frame with the 10 ms interval (low nibble 3) and one value.
std::string Measurement(std::uint16_t fpgaTime, std::uint8_t type = 0x03) {
    return ReportBytes(Frame(type, fpgaTime, 0, {0x3FF0000000000000}));
}

// The address is written as hexadecimal with its last part first: 0105A8C0 is read from the back
// as C0 A8 05 01, which is 192.168.5.1.
std::string Version(const std::string& firmware) {
    return Message(0x7001, "abc / 1A2B3C4D 2 / FW: " + firmware +
                               " 2024-06-03 / HW: 240101.01 / IP: 0105A8C0");
}

// Reports begin with a two-byte code. An empty report gives an empty string here and so simply
// differs from any code.
std::string Code(const std::string& report) {
    return report.substr(0, 2);
}

class ESPDecoderTest : public testing::Test {
protected:
    TReportStream s{Kind::Pramix_CDC, Peer::ptESP};
};

// One version frame has to update three places: the parsed version info, the device and the
// delivered text. The firmware number is formed from both parts of the text, so 1.14 becomes 114.
TEST_F(ESPDecoderTest, VersionTextFillsTheDeviceAndIsDeliveredInTheColdFireForm) {
    std::string version = "\x01"s;
    // Puts the version command into the queue, so that the empty list at the end shows its removal
    // and not just a list that was never filled.
    s.Reports.SendCommand(version);
    s.Feed(Version("X-1.14"));
    const TDecoded d = s.Next();
    EXPECT_EQ(d.Result, Pramix_No_Err);
    EXPECT_EQ(d.Text, "\x70\x01VERSION abc / # 1A2B3C4D User 2 / X-1.14 2024-06-03 / HW: "
                      "240101.01 / IP: 192.168.5.1"s);
    const TPramix_VersionInfo& v = s.Reports.VersionInfo();
    EXPECT_EQ(v.SerialNumber, 0x1A2B3C4D);
    EXPECT_EQ(v.UserID, 2);
    EXPECT_EQ(v.FirmwareNumber, 114);
    EXPECT_EQ(v.Date, "2024-06-03");
    EXPECT_EQ(v.FPGAVersion, "240101.01");
    EXPECT_EQ(v.IP, "192.168.5.1");
    EXPECT_TRUE(s.Device.FlagVersion());
    EXPECT_EQ(s.Device.SerialNumberValue(), 0x1A2B3C4D);
    EXPECT_EQ(s.Device.CFUserID(), 2);
    EXPECT_TRUE(s.Reports.VersionReceived());
    EXPECT_TRUE(s.Reports.CmdList().empty()); // the queued version command is dropped
}

// The repeated text yields an empty report without an error. Held() being 0 shows that its frame
// was consumed all the same and will not be decoded again.
TEST_F(ESPDecoderTest, SameVersionTextAgainDeliversNothing) {
    s.Feed(Version("X-1.14") + Version("X-1.14"));
    EXPECT_FALSE(s.Next().Text.empty());
    const TDecoded second = s.Next();
    EXPECT_EQ(second.Result, Pramix_No_Err);
    EXPECT_EQ(second.Text, "");
    EXPECT_EQ(s.Held(), 0u);
}

// The text lacks a firmware number, so it is neither delivered nor counted as received. The
// decoder writes the one-byte version command 01 to the device instead.
TEST_F(ESPDecoderTest, InvalidVersionTextAsksForTheVersionAgain) {
    s.Feed(Message(0x7001, "abc / 1A2B3C4D 2 / FW: nothing"));
    EXPECT_EQ(s.Next().Text, "");
    EXPECT_EQ(s.Device.Written, std::vector<std::string>{"\x01"});
    EXPECT_FALSE(s.Reports.VersionReceived());
}

// The interval is 10 ms, so 120 must follow 110. The measurement at 130 is still delivered, but
// behind the error report, which makes five reports out of three frames.
TEST_F(ESPDecoderTest, GapInTheFPGATimeIsReportedBeforeTheMeasurement) {
    // The version has to be decoded first: firmware 110 is what allows the made-up timestamp at
    // FPGA time 100.
    s.Feed(Version("X-1.10"));
    ASSERT_FALSE(s.Next().Text.empty());
    s.Feed(Measurement(100) + Measurement(110) + Measurement(130));
    std::vector<std::string> texts;
    for (const TDecoded& d : s.All())
        texts.push_back(d.Text);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], TimestampReport(1)); // made up for firmware before 114
    EXPECT_EQ(Code(texts[1]), "\x03\x00"s);
    EXPECT_EQ(Code(texts[2]), "\x03\x00"s);
    // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    EXPECT_EQ(texts[3], "\x7F\xF4"
                        "FPGA time Error, expected=120 found=130"s);
    EXPECT_EQ(Code(texts[4]), "\x03\x00"s);
}

// FPGA time 200 is a full hundred and gives timestamp 2, in units of 100 ms, delivered before the
// measurement that caused it. It is not taken as the device's own time, so DeviceMs() keeps its
// -1.
TEST_F(ESPDecoderTest, TimestampIsMadeUpOnOlderFirmwareAtFullHundredMs) {
    s.Feed(Version("X-1.10"));
    ASSERT_FALSE(s.Next().Text.empty());
    s.Feed(Measurement(200, 0x00)); // 1 ms interval
    EXPECT_EQ(s.Next().Text, TimestampReport(2));
    EXPECT_EQ(Code(s.Next().Text), "\x00\x00"s);
    EXPECT_EQ(s.Reports.DeviceMs(), -1); // no timestamp from the device yet
}

// Low nibbles E and F carry no interval, so the jumps from 7 to 13 and on to 19999 raise no timing
// error. Firmware 114 is used to keep made-up timestamps out of the results.
TEST_F(ESPDecoderTest, MeasurementWithoutIntervalIsNotChecked) {
    s.Feed(Version("X-1.14"));
    ASSERT_FALSE(s.Next().Text.empty());
    s.Feed(Measurement(7, 0x0E) + Measurement(13, 0x0E) + Measurement(19999, 0x0F));
    for (const TDecoded& d : s.All()) {
        EXPECT_EQ(d.Result, Pramix_No_Err);
        EXPECT_NE(Code(d.Text), ReportCode(TimingErrorReportCode));
    }
    // The next report with an interval starts the check afresh.
    s.Feed(Measurement(105));
    // The check is active again with the first 10 ms report: 105 is reported as an error, whereas
    // the gap test accepts 100 as a first time.
    EXPECT_EQ(Code(s.Next().Text), ReportCode(TimingErrorReportCode));
}

// Runs on the fake device's clock, so the 20 seconds take no real time. Heartbeats make the
// decoder look at the clock but do not count as measurement data.
TEST_F(ESPDecoderTest, MissingMeasurementDataIsReportedOnceAfterFiveSeconds) {
    const std::string heartbeat = ReportBytes(Frame('}', 0, 0, {0x0000000200000001}));
    int warnings = 0;
    std::uint64_t firstWarningAt = 0;
    // The clock need not start at 0, so the delay is taken as a difference. With steps of 1000 ms,
    // more than 5000 means that the warning comes with the heartbeat at 6000 or later.
    const std::uint64_t start = s.Device.Now;
    for (int second = 0; second < 20; ++second) {
        s.Feed(heartbeat);
        for (const TDecoded& d : s.All())
            if (Code(d.Text) == ReportCode(NoMeasurementDataReportCode)) {
                EXPECT_EQ(d.Text.substr(2),
                          "Device does not send measurement data: Please check reference!");
                if (++warnings == 1)
                    firstWarningAt = s.Device.Now;
            }
        s.Device.Now += 1000;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_GT(firstWarningAt - start, 5000u);
    // A timestamp arms the watch again.
    s.Feed(ReportBytes(Frame('r', 0, 50)));
    // The timestamp must be decoded before the clock moves on, because the new waiting time begins
    // when it is decoded, not when it is fed.
    s.All();
    // Here the clock moves before each heartbeat, so the last one comes 7000 ms after the
    // timestamp, enough for one more warning. The count goes on from the first loop, hence 2.
    for (int second = 0; second < 7; ++second) {
        s.Device.Now += 1000;
        s.Feed(heartbeat);
        for (const TDecoded& d : s.All())
            warnings += Code(d.Text) == ReportCode(NoMeasurementDataReportCode);
    }
    EXPECT_EQ(warnings, 2);
}

// Word6 of an 's' frame can be a status instead of a header: 254 gives this report, while 253 and
// 255 have their own rows in the conversion table below.
TEST_F(ESPDecoderTest, TooManyUsersStatus) {
    s.Feed(ReportBytes(Frame('s', 254)));
    EXPECT_EQ(s.Next().Text, "\x7F\xFA"
                             "Too many users"s);
}

// The whole run of foreign bytes makes one error, not one for each byte, and the frame behind it
// is not lost. Its timestamp 7 sets the device time to 7 * 100 = 700 ms.
TEST_F(ESPDecoderTest, BytesWithoutHeaderAreReportedOnceAndSkipped) {
    s.Feed("garbage without a frame header..."s + ReportBytes(Frame('r', 0, 7)));
    std::vector<TDecoded> all = s.All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Result, Pramix_Err_BadFormat);
    EXPECT_EQ(all[0].Text, "GetESPReport: no report header");
    EXPECT_EQ(all[1].Text, TimestampReport(7));
    EXPECT_EQ(s.Reports.DeviceMs(), 700);
}

// A frame with one value has 16 header bytes and 8 value bytes, 24 in all. The cut at 20 thus
// leaves a complete header, and the decoder must keep all 20 bytes until the value is whole.
TEST_F(ESPDecoderTest, IncompleteFrameWaits) {
    const std::string frame = Measurement(100);
    s.Feed(frame.substr(0, 20));
    EXPECT_EQ(s.Next().Text, "");
    EXPECT_EQ(s.Held(), 20u);
    s.Feed(frame.substr(20));
    EXPECT_EQ(Code(s.Next().Text), "\x03\x00"s);
}

// The device's recovery message goes out first and must not consume the frame, which the next call
// then delivers.
TEST_F(ESPDecoderTest, RecoveryIsDeliveredBeforeTheFrame) {
    s.Device.SetError(Pramix_No_Err_Recovered, "recovered");
    s.Feed(ReportBytes(Frame('r', 0, 3)));
    const TDecoded recovery = s.Next();
    EXPECT_EQ(recovery.Result, Pramix_No_Err_Recovered);
    EXPECT_EQ(recovery.Text, "recovered");
    EXPECT_EQ(s.Next().Text, TimestampReport(3));
}

// --- Conversion of each frame type -------------------------------------------------

struct TLegacyCase {
    std::string name;
    tReport Frame;
    // Selects how the flags of a measurement are read: the same Word8 0x0D gives mode byte D0 when
    // true and 00 when false.
    bool FlagVersion;
    std::string Report;
};

class ReportToLegacyTest : public testing::TestWithParam<TLegacyCase> {};

TEST_P(ReportToLegacyTest, Converts) {
    EXPECT_EQ(ReportToLegacy(GetParam().Frame, GetParam().FlagVersion), GetParam().Report);
}

// Word6 holds the kind in its low byte and the number in the high one, so 'b' (0x62) with number 3
// is 0x0362. The inner cast stops a negative char from filling the high byte with ones.
tReport Stored(char kind, std::uint8_t number, const std::string& text) {
    tReport r = MakeTextReport(text);
    r.Type = 'x';
    r.Word6 = static_cast<std::uint16_t>(static_cast<std::uint8_t>(kind) | number << 8);
    return r;
}

// The 7F20 report of a frame: its bytes after the magic in hexadecimal.
std::string Unknown(const tReport& frame) {
    return "\x7F\x20"s + StrToHex(ReportBytes(frame).substr(ReportMagic.size()));
}

// None of these bytes may show up in the converted report. The expected text has the 12 header
// bytes after the magic in hexadecimal and then eight asterisks in place of the value.
const std::string PasswordBytes = "\x5E\xC2\xE7\xA9"s;

// Byte order differs by type: the timestamp's Word8 goes out high byte first, raw data stays low
// byte first. The heartbeat value is split into its low and high 32 bits, 00000001 and 00000002,
// and the raw value shows just its low half, 22334455. For stored items the number decides: 'b'
// with 0 is an answer, with 3 a slice, and with 7 the result is empty, which means that there is
// nothing to deliver.
INSTANTIATE_TEST_SUITE_P(
    Types, ReportToLegacyTest,
    testing::Values(
        // Flags 0b1101: scrambler 1, mode bits 3 -> mode byte 0x10 + 0xC0.
        TLegacyCase{"MeasurementFlagFormat", Frame(0x13, 0, 0x0D, {1}), true,
                    "\x13\xD0\x01\0\0\0\0\0\0\0"s},
        TLegacyCase{"MeasurementPackedScrambler", Frame(0x13, 0, 0x0D, {}), false, "\x13\x00"s},
        TLegacyCase{"RawData", Frame('w', 0, 0, {0x4142}), false, "\x79\x00\x42\x41\0\0\0\0\0\0"s},
        TLegacyCase{"Timestamp", Frame('r', 5, 0x01020304), false, "\x70\x16\x01\x02\x03\x04"s},
        TLegacyCase{"StoredDataAnswer", Stored('b', 0, "ab"), false,
                    "\x79\x01"
                    "ab"s},
        TLegacyCase{"StoredDataSlice", Stored('b', 3, "ab"), false,
                    "\x79\x02"
                    "ab"s},
        TLegacyCase{"StoredItemWithoutReport", Stored('b', 7, "ab"), false, ""},
        TLegacyCase{"StoredItem7019", Stored('i', 5, "ab"), false,
                    "\x70\x19"
                    "ab"s},
        TLegacyCase{"StoredIntegerItem", Stored('i', 7, "ab"), false,
                    Unknown(Stored('i', 7, "ab"))},
        TLegacyCase{"StoredStringItem", Stored('s', 0, "bench"), false,
                    Unknown(Stored('s', 0, "bench"))},
        // The password item's value is not spelled out.
        TLegacyCase{"StoredPasswordItem", Stored('i', 1, PasswordBytes), false,
                    "\x7F\x20"s +
                        StrToHex(ReportBytes(Stored('i', 1, PasswordBytes)).substr(4, 12)) +
                        "********"},
        TLegacyCase{"MeasurementHeader", Frame('s', 0x23), false, "\x70\x20\x23\x00"s},
        TLegacyCase{"RawValues", Frame('t', 0, 0, {0x1111111122334455}), false,
                    "\x71\x00 22334455"s},
        TLegacyCase{"NoHeader", Frame('s', 255), false, "\x70\x22"s},
        TLegacyCase{"Closed", Frame('s', 253), false, "\x7E\xFE"s},
        TLegacyCase{"Heartbeat", Frame('}', 0, 0, {0x0000000200000001}), false,
                    "\x7E\xFF;00000001;00000002"s},
        TLegacyCase{"Unknown", Frame('q', 0x0102), false,
                    "\x7F\x20"
                    "710002010000000000000000"s}),
    TCaseName());

} // namespace
