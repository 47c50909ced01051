/*
 * Drives a fake device, whose clock, port state and I/O calls the tests control, and compares its
 * state and its log text with fixed expectations. Each test builds its device on the log ID of a
 * fresh fixture, calls setters or reads, and then searches or counts log entries, so the wording
 * of an entry is part of what is checked. Tables cover FPGA texts, timestamps and waiting reads;
 * the other tests are single scenarios. Order inside a test matters: many setters act only on a
 * change, and the expected old values come from the calls before them.
 */
#include "CaseName.h"
#include "FakeDevice.h"

#include "base/HexText.h"
#include "device/ReportDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <sstream>

using testing::_;
using testing::InSequence;
using testing::Return;

namespace {

using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;

// tm_year counts from 1900, so 125 stands for 2025. The future-year case needs this value because
// the expected error text ends with the current year and cannot be a fixed string.
int ThisYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// gtest creates a new fixture object for each test, so the log counts cover that one test only.
class BaseDeviceTest : public testing::Test {
protected:
    // As a fixture member the log outlives the devices, which are locals of the test bodies and
    // know it by its ID.
    TTestLog log;
};

// --- FPGA version ---------------------------------------------------------

struct TFPGACase {
    std::string name;
    Peer peer;
    // Takes part in the decision for a ColdFire peer: the same text gives MicroSemi with 80 and
    // Altera with 72.
    std::int32_t firmware;
    std::string version;
    TPramix_FPGAType type;
    std::string logPart; // an entry that must be there
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base next to the one of the fixture.
class FPGAVersionTest : public BaseDeviceTest, public testing::WithParamInterface<TFPGACase> {};

TEST_P(FPGAVersionTest, DerivesTypeOrRejectsTheText) {
    const TFPGACase& c = GetParam();
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, c.peer);
    // The firmware number has to be set before the version text, because the type is derived while
    // the text is being set and the same text is not evaluated twice.
    device.SetFirmwareVersionNumber(c.firmware);
    device.SetFFPGAVersion(c.version);
    EXPECT_EQ(device.FPGAType(), c.type);
    // A rejected text is stored all the same: after "2203" the type is unknown, but the getter
    // still returns "2203".
    EXPECT_EQ(device.FFPGAVersion(), c.version);
    EXPECT_TRUE(log.Has(c.logPart)) << c.logPart;
}

// Common start of the entries written while a version text is set. Error entries carry "ERROR: "
// in front of it, so the cases add that themselves.
const std::string FPGAPrefix = "TPramix_BaseDevice.SetFFPGAVersion: ";

// The text is two digits each for year, month and day, a dot and a two-digit hex code. For
// ColdFire, MicroSemi needs both conditions: 80 with year 22 passes, while 72 with year 22 and 80
// with year 21 give Altera. The ESP case gets MicroSemi even with firmware 0 and year 19.
// 991301.00 has a bad year and a bad month and reports the year, so the year is checked first.
// FFFFFF.FF has its own message instead of the one for illegal versions.
INSTANTIATE_TEST_SUITE_P(
    Cases, FPGAVersionTest,
    testing::Values(
        TFPGACase{"ColdFireFirmwareAbove72AndFPGAAfter2021IsMicroSemi", Peer::ptColdfire, 80,
                  "220315.0A", TPramix_FPGAType::ftMicroSemi, FPGAPrefix + "FPGA type=MicroSemi"},
        TFPGACase{"ColdFireFirmware72IsAltera", Peer::ptColdfire, 72, "220315.0A",
                  TPramix_FPGAType::ftAltera, FPGAPrefix + "FPGA type=Altera"},
        TFPGACase{"FPGAFrom2021IsAltera", Peer::ptColdfire, 80, "210315.0A",
                  TPramix_FPGAType::ftAltera, FPGAPrefix + "FPGA type=Altera"},
        TFPGACase{"ESPIsAlwaysMicroSemi", Peer::ptESP, 0, "190101.FF",
                  TPramix_FPGAType::ftMicroSemi, FPGAPrefix + "code=FF -> 0xFF"},
        TFPGACase{"YearInTheFuture", Peer::ptColdfire, 80, "991301.00", TPramix_FPGAType::ftUnknown,
                  "ERROR: " + FPGAPrefix +
                      "illegal FPGA year 991301.00, CurrentYear=" + std::to_string(ThisYear())},
        TFPGACase{"Month13", Peer::ptColdfire, 80, "221301.00", TPramix_FPGAType::ftUnknown,
                  "ERROR: " + FPGAPrefix + "illegal FPGA month 221301.00"},
        TFPGACase{"Day0", Peer::ptColdfire, 80, "220100.00", TPramix_FPGAType::ftUnknown,
                  "ERROR: " + FPGAPrefix + "illegal FPGA day 220100.00"},
        TFPGACase{"EmptyFPGA", Peer::ptColdfire, 80, "FFFFFF.FF", TPramix_FPGAType::ftUnknown,
                  "ERROR: " + FPGAPrefix + "empty FPGA"},
        TFPGACase{"LettersInTheDate", Peer::ptColdfire, 80, "22AB15.0A",
                  TPramix_FPGAType::ftUnknown,
                  "ERROR: " + FPGAPrefix + "illegal FPGA version 22AB15.0A"},
        TFPGACase{"BadHexCode", Peer::ptColdfire, 80, "220315.G0", TPramix_FPGAType::ftUnknown,
                  "ERROR: " + FPGAPrefix + "illegal FPGA version 220315.G0"},
        TFPGACase{"TooShort", Peer::ptColdfire, 80, "2203", TPramix_FPGAType::ftUnknown,
                  "ERROR: " + FPGAPrefix + "illegal FPGA version 2203"}),
    TCaseName());

// Each field is logged as the raw digits and the number made from them. Month 03 becomes 3 because
// the date is decimal, while code 0A is read as hex and printed as 0x0A.
TEST_F(BaseDeviceTest, FPGAFieldsAreLogged) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetFFPGAVersion("220315.0A");
    for (const char* part : {"year=22 -> 22", "month=03 -> 3", "day=15 -> 15", "code=0A -> 0x0A"})
        EXPECT_TRUE(log.Has(FPGAPrefix + part)) << part;
}

// The second call brings the text already stored, so neither the field entries nor the type entry
// is written again; a repeated parse would make both counts 2.
TEST_F(BaseDeviceTest, SameFPGATextLogsOnce) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetFFPGAVersion("220315.0A");
    device.SetFFPGAVersion("220315.0A");
    EXPECT_EQ(device.FPGAType(), TPramix_FPGAType::ftMicroSemi);
    EXPECT_EQ(log.Count(FPGAPrefix + "FPGA type="), 1u);
    EXPECT_EQ(log.Count(FPGAPrefix + "year="), 1u);
}

// The type must not survive a later text that fails. The first text gives MicroSemi, then month 13
// in the second one resets it to unknown.
TEST_F(BaseDeviceTest, IllegalFPGATextAfterAGoodOneMakesTheTypeUnknown) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetFFPGAVersion("220315.0A");
    device.SetFFPGAVersion("221301.00");
    EXPECT_EQ(device.FPGAType(), TPramix_FPGAType::ftUnknown);
}

// An empty text is treated differently from a malformed one: it replaces the stored text and logs
// an error, but the type found earlier stays.
TEST_F(BaseDeviceTest, EmptyFPGATextIsAnErrorLine) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetFFPGAVersion(""); // equal to the initial text: nothing happens
    EXPECT_FALSE(log.Has("empty string"));
    device.SetFFPGAVersion("220315.0A");
    device.SetFFPGAVersion("");
    EXPECT_EQ(device.FFPGAVersion(), "");
    EXPECT_EQ(device.FPGAType(), TPramix_FPGAType::ftMicroSemi); // kept: the error line only
    EXPECT_TRUE(log.Has("ERROR: " + FPGAPrefix + "empty string"));
}

// --- Versions, features and other logging setters ----------------------------

TEST_F(BaseDeviceTest, ESPFirmwareVersionStoresWhenEitherPartChanges) {
    // Both parts start at -1, so the first entry shows old=-1.-1. The second call changes only the
    // minor part and still counts as a change; the third changes nothing, which leaves two entries
    // for three calls.
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    EXPECT_EQ(device.ESPFirmwareMajor(), -1);
    device.SetESPFirmwareVersion(1, 4);
    device.SetESPFirmwareVersion(1, 5);
    device.SetESPFirmwareVersion(1, 5);
    EXPECT_EQ(device.ESPFirmwareMajor(), 1);
    EXPECT_EQ(device.ESPFirmwareMinor(), 5);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetESPFirmwareVersion old=-1.-1 new=1.4"));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetESPFirmwareVersion old=1.4 new=1.5"));
    EXPECT_EQ(log.Count("SetESPFirmwareVersion"), 2u);
}

// The flag follows the firmware number each time it is set. For an ESP peer the limit lies between
// 113 and 114; a ColdFire peer stays at false even with 120, so the number alone does not decide.
TEST_F(BaseDeviceTest, FirmwareNumberDecidesTheFlagFormatOfESPDevices) {
    TNiceFakeDevice esp(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    esp.SetFirmwareVersionNumber(113);
    EXPECT_FALSE(esp.FlagVersion());
    esp.SetFirmwareVersionNumber(114);
    EXPECT_TRUE(esp.FlagVersion());
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetFirmwareVersionNumber old=113, new=114"));

    TNiceFakeDevice coldFire(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    coldFire.SetFirmwareVersionNumber(120);
    EXPECT_FALSE(coldFire.FlagVersion());
}

TEST_F(BaseDeviceTest, HardFeature32AlsoSetsTheLow16Bits) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    // The low half of 0x12344005 is 0x4005, and one call has to write two entries, one for the
    // 32-bit value and one for the 16-bit value.
    device.SetHardFeature32(0x12344005);
    EXPECT_EQ(device.HardFeature(), 0x4005);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetHardFeature32 old=00000000, new=12344005"));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetHardFeature32 -> HardFeature old=0000, new=4005"));
    // The old value in this entry is 4005, which proves that the 32-bit setter really stored the
    // low half and did not just log it.
    device.SetHardFeature(0x0001);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetHardFeature old=4005, new=0001"));
}

// Every setter is called twice with the same value and must log once. The old values in the
// entries are the creation defaults, such as FFFF for the report header.
TEST_F(BaseDeviceTest, SettersLogTheChangeOnly) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetPLVReportHeader(0x1230);
    device.SetPLVReportHeader(0x1230);
    device.SetLastCommand(Bytes({0x85, 0x10}));
    device.SetLastCommand(Bytes({0x85, 0x10}));
    device.SetCmdResponse(TPramix_CmdKind::ckChannel);
    device.SetCmdResponse(TPramix_CmdKind::ckChannel);
    device.SetLowLevelLog(true);
    device.SetLowLevelLog(true);
    device.SetDeviceStartState(TPramix_StartState::ssWarmStart);
    device.SetDeviceStartState(TPramix_StartState::ssWarmStart);
    device.SetSerialNumberValue(0x12D687);
    device.SetSerialNumberValue(0x12D687);
    EXPECT_EQ(device.PLVReportHeader(), 0x1230);
    EXPECT_EQ(device.LastCommand(), Bytes({0x85, 0x10}));
    EXPECT_EQ(device.CmdResponse(), TPramix_CmdKind::ckChannel);
    EXPECT_TRUE(device.LowLevelLog());
    EXPECT_EQ(device.DeviceStartState(), TPramix_StartState::ssWarmStart);
    EXPECT_EQ(device.SerialNumberValue(), 0x12D687);
    // No flash read has run here: setting a serial number is enough to make the flash read count
    // as done.
    EXPECT_TRUE(device.FlashReadDone());
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetPLVReportHeader: old=FFFF new=1230"), 1u);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetLastCommand 8510"), 1u);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetCmdResponse channel"), 1u);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetLowLevelLog True"), 1u);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetDeviceStartState: WarmStart"), 1u);
    // The serial number is logged as eight hex digits, so the initial -1 appears as FFFFFFFF and
    // 0x12D687 is padded with zeros.
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetSerialNumberValue old=FFFFFFFF, new=0012D687"), 1u);
}

// These two setters have no check for a change. The repeated user ID therefore gives a second
// entry with old=2, new=2, and the repeated timeout gives two equal entries.
TEST_F(BaseDeviceTest, UserIdAndReadTimeoutAreLoggedEveryTime) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetCFUserID(2);
    device.SetCFUserID(2);
    device.SetReadTimeoutMs(500);
    device.SetReadTimeoutMs(500);
    EXPECT_EQ(device.CFUserID(), 2);
    EXPECT_EQ(device.ReadTimeoutMs(), 500u);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetCFUserID old=255, new=2"), 1u);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetCFUserID old=2, new=2"), 1u);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.SetReadTimeoutMs: 500"), 2u);
}

// Other tests build on these values: they appear as "old=" in log entries, and no device info is
// made while the serial number is still -1. Changing a default means changing those expectations
// too.
TEST_F(BaseDeviceTest, CreationDefaults) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    EXPECT_EQ(device.CFUserID(), 255);
    EXPECT_EQ(device.RequestedUser(), 255);
    EXPECT_EQ(device.SerialNumberValue(), -1);
    EXPECT_EQ(device.PLVReportHeader(), 0xFFFF);
    EXPECT_EQ(device.LastFHRRead(), -1);
    EXPECT_EQ(device.FirmwareVersionNumber(), 0);
    EXPECT_EQ(device.ReadTimeoutMs(), 200u);
    EXPECT_EQ(device.CmdResponse(), TPramix_CmdKind::ckNone);
    EXPECT_EQ(device.ErrorCode(), Pramix_No_Err);
}

// --- Delay before the next command ---------------------------------------

TEST_F(BaseDeviceTest, DelayCountsDownThenHoldsColdFireUntilAReport) {
    TNiceFakeDevice coldFire(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    TNiceFakeDevice esp(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    EXPECT_EQ(coldFire.GetDelayNextCmdMs(), 0);
    for (TFakeDevice* device :
         {static_cast<TFakeDevice*>(&coldFire), static_cast<TFakeDevice*>(&esp)}) {
        // Now is the clock of the fake in milliseconds. A delay of 500 set at 5000 has 300 left at
        // 5200, and at 5600 it is over by 100, so the checks after the loop see an expired delay
        // on both devices.
        device->Now = 5000;
        device->SetDelayNextCmdMs(500);
        device->Now = 5200;
        EXPECT_EQ(device->GetDelayNextCmdMs(), 300);
        device->Now = 5600;
    }
    // After the delay has run out, the ColdFire device keeps answering 1 instead of 0, so a caller
    // that waits for 0 goes on waiting. The ESP device is free at once.
    EXPECT_EQ(coldFire.GetDelayNextCmdMs(), 1);
    EXPECT_EQ(esp.GetDelayNextCmdMs(), 0);
    // Setting 0 lifts the hold. The stored data read does the same through its link when an answer
    // comes in.
    coldFire.SetDelayNextCmdMs(0);
    EXPECT_EQ(coldFire.GetDelayNextCmdMs(), 0);

    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetDelayNextCmdMs 500 Device=FakeDevice"));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.GetDelayNextCmdMs=300 Device=FakeDevice"));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.GetDelayNextCmdMs report missing 1 Device=FakeDevice"));
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetDelayNextCmdms delay finished Device=FakeDevice"));
}

TEST_F(BaseDeviceTest, DelayStartedAfterNowCountsAsAWrappedTickCount) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.Now = 5000;
    device.SetDelayNextCmdMs(500);
    // Unsigned 32-bit arithmetic turns 4990 - 5000 into 4294967286, which is far more than 500, so
    // the delay is over; a signed difference would leave 510 ms. An ESP peer is used because
    // ColdFire would answer 1 here.
    device.Now = 4990; // the same elapsed time as TicksBetween gives: almost 2^32 ms
    EXPECT_EQ(device.GetDelayNextCmdMs(), 0);
}

// --- Tools context --------------------------------------------------------

TEST_F(BaseDeviceTest, ContextToolReopensAnOpenPort) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_Remote, Peer::ptColdfire);
    device.SetPortOpen(true);
    {
        // The sequence object applies to the expectations declared in this block, and they stay in
        // force after it ends. The pending blocks have to be cleared after the close and before
        // the new open.
        InSequence order;
        EXPECT_CALL(device, ClosePort()).WillOnce(Return(true));
        EXPECT_CALL(device, ClearPendingBlockCount());
        EXPECT_CALL(device, OpenPort(_)).WillOnce(Return(true));
    }
    device.SetContextTool(true);
    // A second close or open would also break the WillOnce expectations, so they check the missing
    // repeat together with the log count below.
    device.SetContextTool(true); // no change: nothing happens
    EXPECT_TRUE(device.ContextTool());
    EXPECT_TRUE(device.ReopenAfterClose());
    EXPECT_EQ(log.Count("TPramix_BaseDevice.ContextTool: old=False, new=True"), 1u);
}

// The close is called even though the port is not open, but a port that was closed before the
// change must not be opened by it.
TEST_F(BaseDeviceTest, ContextToolLeavesAClosedPortClosed) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    EXPECT_CALL(device, ClosePort()).WillOnce(Return(true));
    EXPECT_CALL(device, OpenPort(_)).Times(0);
    device.SetContextTool(true);
    EXPECT_FALSE(device.ReopenAfterClose());
}

// --- Start state ------------------------------------------------------------

struct TTimestampCase {
    std::string name;
    // Raw received bytes, which may hold other data before and after the timestamp report.
    std::string bytes;
    TPramix_StartState state;
};

class TimestampTest : public BaseDeviceTest, public testing::WithParamInterface<TTimestampCase> {};

// A device starts without a known start state, so one call on a new device shows what the bytes
// alone decide.
TEST_P(TimestampTest, StartStateFromTheFirstTimestamp) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.CheckTimeStampBytes(GetParam().bytes);
    EXPECT_EQ(device.DeviceStartState(), GetParam().state);
}

// The report is found by the bytes 08 70 16, followed by a four-byte counter with the high byte
// first. 00000001 means a cold start and 00001234 a warm one. The first case has a byte before and
// after the report, so it need not stand at the start. A different third byte, or only two counter
// bytes, leaves the state unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimestampTest,
    testing::Values(TTimestampCase{"CounterOneIsAColdStart",
                                   Bytes({0xBF, 0x08, 0x70, 0x16, 0, 0, 0, 1, 0xBD}),
                                   TPramix_StartState::ssColdStart},
                    TTimestampCase{"OtherCounterIsAWarmStart",
                                   Bytes({0x08, 0x70, 0x16, 0, 0, 0x12, 0x34}),
                                   TPramix_StartState::ssWarmStart},
                    TTimestampCase{"NoTimestampReport", Bytes({0x08, 0x70, 0x17, 0, 0, 0, 1}),
                                   TPramix_StartState::ssUnknown},
                    TTimestampCase{"CounterCutShort", Bytes({0x08, 0x70, 0x16, 0, 0}),
                                   TPramix_StartState::ssUnknown},
                    TTimestampCase{"NoBytes", "", TPramix_StartState::ssUnknown}),
    TCaseName());

TEST_F(BaseDeviceTest, KnownStartStateIsKept) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.CheckTimeStampBytes(Bytes({0x08, 0x70, 0x16, 0, 0, 0, 1}));
    // Counter 9 alone would give a warm start. The state is already known, so the second timestamp
    // must not replace it.
    device.CheckTimeStampBytes(Bytes({0x08, 0x70, 0x16, 0, 0, 0, 9}));
    EXPECT_EQ(device.DeviceStartState(), TPramix_StartState::ssColdStart);
    EXPECT_EQ(log.Count("TPramix_BaseDevice.CheckTimeStampBytes Timestamp found 00000001"), 1u);
}

// --- Connected users --------------------------------------------------------

TEST_F(BaseDeviceTest, UserConnectedListsEachSlot) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    // The block is four slots of four bytes. 0 prints as dashes, 2 as USB and 4 as Serial; the
    // remaining slot prints its bytes as dotted decimal numbers. Five spaces follow every slot,
    // the last one included.
    device.SetUserConnected(Bytes({0, 0, 0, 0, 0, 0, 0, 2, 0xC0, 0xA8, 0x01, 0x05, 0, 0, 0, 4}));
    const std::string expected = "Connected: ---     USB     192.168.1.5     Serial     ";
    EXPECT_EQ(device.UserConnected(), expected);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.SetUserConnected " + expected));

    // 3 prints as CAN, but 1 has no name and comes out in the dotted form, so small numbers are
    // not all names.
    device.SetUserConnected(Bytes({0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(device.UserConnected(), "Connected: CAN     0.0.0.1     ---     ---     ");
}

TEST_F(BaseDeviceTest, UserConnectedRejectsABlockOfAnotherLength) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.SetUserConnected(std::string(16, '\0'));
    // Four bytes instead of 16 do not make a block: they are logged in hex as an error and the
    // text is left empty.
    device.SetUserConnected(Bytes({0, 0, 0, 2}));
    EXPECT_EQ(device.UserConnected(), "");
    EXPECT_TRUE(log.Has("ERROR: TPramix_BaseDevice.SetUserConnected invalid string 00000002"));
}

// --- Errors -----------------------------------------------------------------

TEST_F(BaseDeviceTest, SystemErrorBuildsTheMessage) {
    // The message is built as caller, code in brackets and text. With no text given, the system's
    // own text for the code is used, so the second expectation depends on ENOENT being 2 and on
    // the wording of the C library.
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.SetSystemError(5, "OpenPort", "access denied");
    EXPECT_EQ(device.ErrorCode(), Pramix_System_Err);
    EXPECT_EQ(device.SystemError(), 5u);
    EXPECT_EQ(device.ErrorMessage(), "OpenPort: (5)=access denied");

    device.SetSystemError(ENOENT, "OpenPort");
    EXPECT_EQ(device.ErrorMessage(), "OpenPort: (2)=No such file or directory");

    // Clearing resets the result code, the system error and the message together.
    device.ClearError();
    EXPECT_EQ(device.ErrorCode(), Pramix_No_Err);
    EXPECT_EQ(device.SystemError(), 0u);
    EXPECT_EQ(device.ErrorMessage(), "");
}

// --- Reading with wait --------------------------------------------------------

TEST_F(BaseDeviceTest, ReadDeliversBufferedDataWithoutAsking) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.ReceiveBuffer().WriteAnsiString("abcdef");
    // Data already in the buffer must be delivered without asking the transport. Zero calls is
    // stated outright so that any call fails the test.
    EXPECT_CALL(device, CheckReceiveState()).Times(0);
    std::uint8_t byte = 0;
    EXPECT_TRUE(device.PeekByte(byte));
    EXPECT_EQ(byte, 'a');
    // Peeks leave the bytes in place, so each one starts at 'a' again. The reads take "ab" and
    // "cde", and Skip drops the final "f", which empties the buffer.
    EXPECT_EQ(device.PeekData(2), "ab");
    EXPECT_EQ(device.PeekDataCopy(3), "abc");
    EXPECT_EQ(device.DeviceRead(2), "ab");
    EXPECT_EQ(device.DeviceReadShort(3), "cde");
    EXPECT_TRUE(device.Skip(1));
    EXPECT_EQ(device.ReceivedCount(), 0u);
}

// CheckReceiveState puts data into the buffer (signalling the event), so a
// read that waits finds them on its second try and one that does not wait
// delivers nothing. Only an error set by the check ends the wait early.
struct TWaitCase {
    std::string name;
    bool waitForData;
    Pramix_Result error;
    bool delivered;
};

class ReadWaitTest : public BaseDeviceTest, public testing::WithParamInterface<TWaitCase> {};

TEST_P(ReadWaitTest, WaitsOnlyWhenAllowed) {
    const TWaitCase& c = GetParam();
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.SetWaitForData(c.waitForData);
    // One call for each of the four reads below. A read that waits must find the data on its
    // second try without running the check again, and a read that gives up must still have asked
    // once.
    EXPECT_CALL(device, CheckReceiveState()).Times(4).WillRepeatedly([&] {
        device.ReceiveBuffer().WriteAnsiString("xy");
        if (c.error != Pramix_No_Err)
            device.SetError(c.error, "stalled");
    });
    const std::string none;
    // A read that delivers nothing leaves "xy" behind, and a peek never removes it. Without this
    // reset the next read would be served from the buffer, the check would run fewer than four
    // times, and an old error could end the next wait.
    auto reset = [&] {
        device.ReceiveBuffer().Clear();
        // Clear raises a flag that stays up until it is taken; taking it here starts the next read
        // without it.
        device.ReceiveBuffer().TakeBufferCleared();
        device.ClearError();
    };
    EXPECT_EQ(device.DeviceRead(2), c.delivered ? "xy" : none);
    reset();
    EXPECT_EQ(device.PeekData(2), c.delivered ? "xy" : none);
    reset();
    EXPECT_EQ(device.DeviceReadShort(2), c.delivered ? "xy" : none);
    reset();
    std::uint8_t byte = 0;
    EXPECT_EQ(device.PeekByte(byte), c.delivered);
}

// In the last case the data is in the buffer and waiting is on, yet the error wins and nothing is
// delivered.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWaitTest,
    testing::Values(TWaitCase{"CheckWithoutErrorWaits", true, Pramix_No_Err, true},
                    TWaitCase{"WaitingOff", false, Pramix_No_Err, false},
                    TWaitCase{"CheckSetsAnError", true, Pramix_HardwareFault, false}),
    TCaseName());

TEST_F(BaseDeviceTest, WaitForDataChangesOnlyWhileThePortIsClosed) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.SetPortOpen(true);
    // With the port open the call is ignored and the flag keeps its initial false; the same call
    // takes effect once the port is closed.
    device.SetWaitForData(true);
    EXPECT_FALSE(device.WaitForData());
    device.SetPortOpen(false);
    device.SetWaitForData(true);
    EXPECT_TRUE(device.WaitForData());
}

TEST_F(BaseDeviceTest, WaitReceiveEventTimesOut) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    // One millisecond keeps the wait without a signal short.
    device.SetReadTimeoutMs(1);
    EXPECT_FALSE(device.WaitReceiveEvent());
    // The event is set before anyone waits and must remember the signal until the next wait.
    device.ReceiveEvent().SetEvent();
    EXPECT_TRUE(device.WaitReceiveEvent());
}

TEST_F(BaseDeviceTest, HandedInEventIsSignalledByTheReceiveBuffer) {
    // Declared before the device so that it is destroyed after it; the device works with this very
    // object, as the address check shows.
    TPramix_Event event;
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire, &event);
    EXPECT_EQ(&device.ReceiveEvent(), &event);
    device.ReceiveBuffer().WriteAnsiString("a");
    // This wait also consumes the signal. That is why the last check can show that the write to
    // the tools buffer did not set the event again.
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
    device.ToolsBuffer().WriteAnsiString("b"); // the tools buffer has no event
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
}

TEST_F(BaseDeviceTest, ReadAllToolsEmptiesTheToolsBuffer) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    std::string data;
    // 600 is more than two rounds of the 256 byte values, so the data contains zero bytes and all
    // others. Reading that stops at a zero or after a fixed small block would lose part of it.
    for (int i = 0; i < 600; ++i)
        data += static_cast<char>(i);
    device.ToolsBuffer().WriteAnsiString(data);
    EXPECT_EQ(device.ReadAllTools(), data);
    EXPECT_EQ(device.ToolsBuffer().Count(), 0u);
    EXPECT_EQ(device.ReadAllTools(), "");
}

TEST_F(BaseDeviceTest, HasDataWhileOpenOrBuffered) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    EXPECT_FALSE(device.HasData());
    device.ReceiveBuffer().WriteAnsiString("a");
    EXPECT_TRUE(device.HasData());
    device.ReceiveBuffer().Clear();
    // Clearing the buffer sets a flag that can be taken once; the second call already finds it
    // down.
    EXPECT_TRUE(device.TakeBufferCleared());
    EXPECT_FALSE(device.TakeBufferCleared());
    // An open port counts as having data even with an empty buffer, because more may still arrive.
    device.SetPortOpen(true);
    EXPECT_TRUE(device.HasData());
}

// --- Save stream, device info, kinds -------------------------------------------

TEST_F(BaseDeviceTest, SaveStreamTakesReceivedBytesUntilStopped) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptColdfire);
    device.AppendToSaveStream("lost"); // no stream: nothing happens
    EXPECT_FALSE(device.StopSaveBinaryData());
    auto stream = std::make_unique<std::ostringstream>();
    // The reference is taken before ownership moves to the device. The content is compared before
    // the stream is stopped, as the device may release it then.
    const std::ostringstream& saved = *stream;
    device.SetSaveStream(std::move(stream));
    device.AppendToSaveStream(Bytes({1, 2}));
    device.AppendToSaveStream(Bytes({0, 3}));
    EXPECT_EQ(saved.str(), Bytes({1, 2, 0, 3}));
    EXPECT_TRUE(device.StopSaveBinaryData());
    // The result tells whether a stream was active, and the entry is written only in that case:
    // three calls in this test, one entry.
    EXPECT_FALSE(device.StopSaveBinaryData());
    EXPECT_EQ(log.Count("TPramix_BaseDevice.StopSaveBinaryData"), 1u);
}

TEST_F(BaseDeviceTest, DeviceInfoOnlyWithASerialNumber) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetHardFeature32(0x00014005);
    // Without a serial number there is no info at all, rather than one with a -1 in it.
    EXPECT_FALSE(device.MakeDeviceInfo().has_value());
    device.SetSerialNumberValue(123456);
    const std::optional<TPramix_DeviceInfo> info = device.MakeDeviceInfo();
    // ASSERT ends the test here if the optional is empty, since the lines below dereference it.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->SerialNumber, 123456);
    EXPECT_EQ(info->PeerType, Peer::ptESP);
    EXPECT_EQ(info->HardFeature32, 0x00014005u);
    EXPECT_EQ(info->Text, "");
}

TEST_F(BaseDeviceTest, OnlyHIDAndCDCAreUSB) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    // Walks the kinds by number, so a failure prints the number of the kind that was sorted
    // wrongly.
    for (int value = 0; value <= 13; ++value) {
        const auto kind = static_cast<Kind>(value);
        device.SetInterfaceKind(kind);
        EXPECT_EQ(device.IsUSB(), kind == Kind::Pramix_HID || kind == Kind::Pramix_CDC) << value;
    }
    TNiceFakeDevice other(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    EXPECT_TRUE(device.IsSameDevice(&device));
    EXPECT_FALSE(device.IsSameDevice(&other));
}

TEST_F(BaseDeviceTest, WaitSleepLogsWhenFinished) {
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    // Only the closing log entry is checked, not the time that passed, so a slow machine cannot
    // fail the test.
    device.WaitSleep(2);
    EXPECT_TRUE(log.Has("TPramix_BaseDevice.WaitSleep(2) finished"));
}

} // namespace
