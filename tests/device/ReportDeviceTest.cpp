/*
 * Runs the report device against a fake transport and reads the outcome from its written bytes,
 * its error state and the log. Construction picks a decoder and a command step from the interface
 * kind and peer, so the tests set both on the fake beforehand. A command enters through
 * SendCommand, which either writes it at once or queues it for a later step to write. Delays are
 * measured on the fake's clock and pass when a test moves Now forward. Errors start in the device
 * and leave through the result code and the text argument, which clears them on the device.
 */
#include "CaseName.h"
#include "FakeDevice.h"

#include "device/LoginState.h"
#include "device/ReportDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>

using testing::Return;

namespace {

using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;
using Method = TPramix_ReportDevice::TReportMethod;

// The log comes before the device because members are initialised in declaration order and the
// device takes log.ID(). The default is a CDC interface with an ESP peer; tests that need another
// pair change it before they build their report device.
class ReportDeviceTest : public testing::Test {
protected:
    TTestLog log;
    TNiceFakeDevice device{log.ID(), Kind::Pramix_CDC, Peer::ptESP};
    // Prefix of the expected log lines; it must equal what Name() returns, which the kind test
    // checks.
    std::string Name = "TPramix_ReportDevice[7]";
};

// --- Methods chosen by the interface kind ---------------------------------------

struct TKindCase {
    std::string name;
    Kind kind;
    // A null pointer here and in the next field means that the kind has no decoder or no command
    // step.
    Method getReport;
    Method processCommand;
    // Expected start value of the flag; in the table it is true for the three kinds that use
    // USBGetReport.
    bool ignoreNextFormatError;
};

class ReportDeviceKindTest : public testing::TestWithParam<TKindCase> {};

// The peer is Coldfire so that the kind alone decides. With an ESP peer the CDC case would get
// GetESPReport instead of USBGetReport.
TEST_P(ReportDeviceKindTest, ChoosesTheDecoderAndTheCommandStep) {
    const TKindCase& c = GetParam();
    TTestLog log;
    TNiceFakeDevice device(log.ID(), c.kind, Peer::ptColdfire);
    TPramix_ReportDevice reportDevice(device);
    EXPECT_EQ(reportDevice.GetReportMethod(), c.getReport);
    EXPECT_EQ(reportDevice.ProcessCommandMethod(), c.processCommand);
    EXPECT_EQ(reportDevice.IgnoreNextFormatError(), c.ignoreNextFormatError);
    // No step is under way after construction, so the flag starts as true. Tests that want to see
    // a step finish must clear it first.
    EXPECT_TRUE(reportDevice.CmdStepDone());
    EXPECT_FALSE(reportDevice.VersionReceived());
    EXPECT_EQ(reportDevice.Name(), "TPramix_ReportDevice[7]");
}

// File kinds pair a file decoder with FileProcessCommand, while the TCP kinds keep
// BaseProcessCommand. RawFile has neither method, which makes it the kind used for the two failure
// tests that follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDeviceKindTest,
    testing::Values(
        TKindCase{"HID", Kind::Pramix_HID, &TPramix_ReportDevice::USBGetReport,
                  &TPramix_ReportDevice::BaseProcessCommand, true},
        TKindCase{"CDC", Kind::Pramix_CDC, &TPramix_ReportDevice::USBGetReport,
                  &TPramix_ReportDevice::BaseProcessCommand, true},
        TKindCase{"Remote", Kind::Pramix_Remote, &TPramix_ReportDevice::USBGetReport,
                  &TPramix_ReportDevice::BaseProcessCommand, true},
        TKindCase{"BinFile", Kind::Pramix_BinFile, &TPramix_ReportDevice::FileGetBinReport,
                  &TPramix_ReportDevice::FileProcessCommand, false},
        TKindCase{"TxtFile", Kind::Pramix_TxtFile, &TPramix_ReportDevice::FileGetTextReport,
                  &TPramix_ReportDevice::FileProcessCommand, false},
        TKindCase{"TCPDevice", Kind::Pramix_TCP_Device, &TPramix_ReportDevice::TCPGetReport,
                  &TPramix_ReportDevice::BaseProcessCommand, false},
        TKindCase{"TCPArchive", Kind::Pramix_TCP_Archive,
                  &TPramix_ReportDevice::TCPArchiveGetReport,
                  &TPramix_ReportDevice::BaseProcessCommand, false},
        TKindCase{"Simul", Kind::Pramix_Simul, &TPramix_ReportDevice::DemoGetReport,
                  &TPramix_ReportDevice::SimulProcessCommand, false},
        TKindCase{"Serial", Kind::Pramix_Serial, &TPramix_ReportDevice::SerialGetReport,
                  &TPramix_ReportDevice::ProcessCommandSerial, false},
        TKindCase{"RawFile", Kind::Pramix_RawFile, nullptr, nullptr, false}),
    TCaseName());

// The same CDC kind gives USBGetReport for a Coldfire peer, so here the peer takes precedence over
// the kind.
TEST_F(ReportDeviceTest, AnESPPeerGetsTheESPDecoder) {
    TPramix_ReportDevice reportDevice(device);
    EXPECT_EQ(reportDevice.GetReportMethod(), &TPramix_ReportDevice::GetESPReport);
}

// GetReport turns the null decoder into an error code, a text for the caller and a log line
// instead of calling through it. The text names the interface kind.
TEST_F(ReportDeviceTest, WithoutADecoderGetReportFails) {
    device.SetInterfaceKind(Kind::Pramix_RawFile);
    TPramix_ReportDevice reportDevice(device);
    std::string text;
    EXPECT_EQ(reportDevice.GetReport(text), Pramix_DLL_internalError);
    EXPECT_EQ(text, "no report decoder for interface kind Pramix_RawFile");
    EXPECT_TRUE(log.Has("ERROR: " + Name + ".GetReport: no report decoder"));
}

TEST_F(ReportDeviceTest, WithoutACommandStepProcessCommandFails) {
    device.SetInterfaceKind(Kind::Pramix_RawFile);
    TPramix_ReportDevice reportDevice(device);
    // The flag is true after construction. Without clearing it, the last check would pass even if
    // the failing ProcessCommand left it alone.
    reportDevice.SetCmdStepDone(false);
    std::string text;
    EXPECT_EQ(reportDevice.ProcessCommand(text), Pramix_DLL_internalError);
    EXPECT_EQ(text, "no command step for interface kind Pramix_RawFile");
    EXPECT_TRUE(reportDevice.CmdStepDone());
}

// Decoders and command steps share one method type, so a command step can stand in as the decoder.
// Its effects, an emptied text and a finished step, prove that GetReport called the plugged-in
// method.
TEST_F(ReportDeviceTest, PluggedInDecoderIsCalled) {
    TPramix_ReportDevice reportDevice(device);
    reportDevice.SetGetReport(&TPramix_ReportDevice::FileProcessCommand);
    reportDevice.SetCmdStepDone(false);
    std::string text = "old";
    EXPECT_EQ(reportDevice.GetReport(text), Pramix_No_Err);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(reportDevice.CmdStepDone());
}

// --- SendCommand and the command step -------------------------------------------

TEST_F(ReportDeviceTest, DelayedCommandIsSentWhenTheDelayHasPassed) {
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    device.Now = 10000;
    // The delay runs from the current Now, so it ends at 10000 + 300 = 10300. At 10050 there are
    // 250 ms left and SendCommand queues the command despite direct send. At 10200 there are 100
    // ms left and the step leaves it queued. At 10300 nothing is left and the step writes it.
    device.SetDelayNextCmdMs(300);
    device.Now = 10050;
    std::string command = Bytes({0x41});
    EXPECT_EQ(reportDevice.SendCommand(command), Pramix_No_Err);
    EXPECT_TRUE(log.Has(Name + ".SendCommand: delay cmd for 250 -> add to CmdList=41"));
    std::string text;
    device.Now = 10200;
    EXPECT_EQ(reportDevice.BaseProcessCommand(text), Pramix_No_Err);
    EXPECT_TRUE(log.Has(Name + ".BaseProcessCommand: delay cmd for 100"));
    EXPECT_TRUE(device.Written.empty());
    device.Now = 10300;
    EXPECT_EQ(reportDevice.BaseProcessCommand(text), Pramix_No_Err);
    EXPECT_EQ(device.Written, std::vector<std::string>{Bytes({0x41})});
    EXPECT_TRUE(reportDevice.CmdList().empty());
    EXPECT_TRUE(log.Has(Name + ".BaseProcessCommand: cmd=41 now="));
    EXPECT_FALSE(log.Has("{41}")); // not for CDC devices
}

TEST_F(ReportDeviceTest, AwaitedConfirmationHoldsCommandsBackInOrder) {
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    // An awaited confirmation blocks both ways out: SendCommand queues although direct send is on,
    // and the step returns without writing or dropping the command.
    device.SetCmdResponse(TPramix_CmdKind::ckChannel);
    std::string first = Bytes({0x31});
    reportDevice.SendCommand(first);
    std::string text;
    reportDevice.BaseProcessCommand(text);
    EXPECT_TRUE(device.Written.empty());
    EXPECT_EQ(reportDevice.CmdList().size(), 1u);
    EXPECT_TRUE(log.Has(Name + ".SendCommand: Wait CmdResponse channel -> add to CmdList=31"));
    EXPECT_TRUE(log.Has(Name + ".BaseProcessCommand: Wait CmdResponse channel"));

    device.SetCmdResponse(TPramix_CmdKind::ckNone); // the reader saw the confirmation
    std::string second = Bytes({0x32});
    // Nothing is awaited now and direct send is on, yet the second command must join the queue.
    // Written at once, it would overtake the first one.
    reportDevice.SendCommand(second); // the first one is still queued
    EXPECT_EQ(reportDevice.CmdList().size(), 2u);
    EXPECT_TRUE(log.Has(Name + ".SendCommand: add to CmdList=32"));
    reportDevice.BaseProcessCommand(text);
    reportDevice.BaseProcessCommand(text);
    EXPECT_EQ(device.Written, (std::vector<std::string>{Bytes({0x31}), Bytes({0x32})}));
}

// With an empty queue, no delay and no awaited confirmation, SendCommand writes the command
// itself, and its log line has no "add to CmdList".
TEST_F(ReportDeviceTest, DirectSendWritesAtOnce) {
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    std::string command = Bytes({0x85, 0x10});
    EXPECT_EQ(reportDevice.SendCommand(command), Pramix_No_Err);
    EXPECT_EQ(device.Written, std::vector<std::string>{command});
    EXPECT_TRUE(log.Has(Name + ".SendCommand: 8510"));
}

// Direct send is off unless a test turns it on, so SendCommand stops at the queue and the write is
// left to a later step.
TEST_F(ReportDeviceTest, WithoutDirectSendCommandsWaitForTheStep) {
    TPramix_ReportDevice reportDevice(device);
    std::string command = Bytes({0x85, 0x10});
    reportDevice.SendCommand(command);
    EXPECT_TRUE(device.Written.empty());
    EXPECT_TRUE(log.Has(Name + ".SendCommand: add to CmdList=8510"));
}

// Queued, sent or failed: the password a command carries never reaches the log.
TEST_F(ReportDeviceTest, CommandsAreLoggedWithoutThePassword) {
    TPramix_ReportDevice reportDevice(device);
    // The log keeps the first four bytes, 85256901, and shows two asterisks for each of the four
    // that follow. The device must still get the command unmasked, so the masking may touch the
    // log text but not the queued bytes.
    std::string command = Bytes({0x85, 0x25, 0x69, 0x01, 0xA9, 0xE7, 0xC2, 0x5E});
    reportDevice.SendCommand(command);
    std::string text;
    EXPECT_EQ(reportDevice.BaseProcessCommand(text), Pramix_No_Err);
    ASSERT_EQ(device.Written.size(), 1u);
    EXPECT_EQ(device.Written[0], command);
    EXPECT_TRUE(log.Has(Name + ".SendCommand: add to CmdList=85256901********"));
    EXPECT_TRUE(log.Has(Name + ".BaseProcessCommand: cmd=85256901******** now="));
    EXPECT_FALSE(log.Has("A9E7C25E"));
}

// For an ESP peer 300 - 299 = 1 ms of delay counts as passed: the command goes out at once and the
// delay is reset to 0, so nothing is queued for so short a wait.
TEST_F(ReportDeviceTest, AlmostPassedESPDelayIsDropped) {
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    device.SetDelayNextCmdMs(300);
    device.Now += 299; // 1 ms left
    std::string command = Bytes({0x41});
    reportDevice.SendCommand(command);
    EXPECT_EQ(device.Written.size(), 1u);
    EXPECT_EQ(device.GetDelayNextCmdMs(), 0);
}

// For a Coldfire peer the delay does not run out with the clock. Now is 4700 ms past its end, but
// the remaining time is still given as 1 and the command is queued.
TEST_F(ReportDeviceTest, ColdFireDelayHoldsUntilAReportEndsIt) {
    device.SetPeerType(Peer::ptColdfire);
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    device.SetDelayNextCmdMs(300);
    device.Now += 5000;
    std::string command = Bytes({0x41});
    reportDevice.SendCommand(command);
    EXPECT_TRUE(device.Written.empty());
    EXPECT_TRUE(log.Has(Name + ".SendCommand: delay cmd for 1 -> add to CmdList=41"));
}

struct TVersionCase {
    std::string name;
    std::string command;
    // True when sending this command is expected to reset VersionReceived.
    bool clears;
};

class VersionCommandTest : public testing::TestWithParam<TVersionCase> {};

TEST_P(VersionCommandTest, OnlyTheSingleVersionByteClearsVersionReceived) {
    TTestLog log;
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    // The flag must be set first, or a command that clears it could not be told from one that
    // leaves it alone. The log line is checked against the same expectation, so it has to appear
    // exactly when the flag is cleared.
    reportDevice.SetVersionReceived(true);
    std::string command = GetParam().command;
    EXPECT_EQ(reportDevice.SendCommand(command), Pramix_No_Err);
    EXPECT_EQ(reportDevice.VersionReceived(), !GetParam().clears);
    EXPECT_EQ(log.Has(".SendCommand: version command"), GetParam().clears);
}

// Both 01 and 81 count as version commands, but just as the whole command: 01 00 begins with the
// same byte and leaves the flag set.
INSTANTIATE_TEST_SUITE_P(Cases, VersionCommandTest,
                         testing::Values(TVersionCase{"VersionByte01", Bytes({0x01}), true},
                                         TVersionCase{"VersionByte81", Bytes({0x81}), true},
                                         TVersionCase{"VersionByteWithASecondByte",
                                                      Bytes({0x01, 0x00}), false},
                                         TVersionCase{"OtherByte", Bytes({0x02}), false}),
                         TCaseName());

// The argument of SendCommand works both ways. It carries the command in, and after a failure it
// holds the error text, so a caller that wants to repeat the command needs its own copy.
TEST_F(ReportDeviceTest, FailedSendReturnsTheDeviceError) {
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    // The action records an error on the device and then returns false, so SendCommand finds a
    // code and a message to hand on.
    EXPECT_CALL(device, DeviceWrite).WillOnce([this](const std::string&) {
        device.SetError(Pramix_DeviceNotConnected, "USB device not connected");
        return false;
    });
    std::string command = Bytes({0x01});
    // The command is a version byte, which would clear the flag if it were sent. After a failed
    // write the flag must stay set, because no version request went out.
    reportDevice.SetVersionReceived(true);
    EXPECT_EQ(reportDevice.SendCommand(command), Pramix_DeviceNotConnected);
    EXPECT_EQ(command, "USB device not connected");
    // The error has moved to the caller. Left on the device, it could be reported a second time by
    // the next check.
    EXPECT_EQ(device.ErrorCode(), Pramix_No_Err);
    EXPECT_TRUE(reportDevice.VersionReceived());
}

// The write fails but the device holds no error. Passing on its Pramix_No_Err would make the
// failure look like success, so SendCommand falls back to Pramix_WriteError and a fixed text.
TEST_F(ReportDeviceTest, FailedSendWithoutDeviceErrorIsAWriteError) {
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    EXPECT_CALL(device, DeviceWrite).WillOnce(Return(false));
    std::string command = Bytes({0x41});
    EXPECT_EQ(reportDevice.SendCommand(command), Pramix_WriteError);
    EXPECT_EQ(command, "DeviceWrite failed");
}

// Direct send is off, so SendCommand just queues and the failing write happens inside the step.
// The error comes back through ProcessCommand's result and text, and the step still counts as
// done.
TEST_F(ReportDeviceTest, FailedStepReportsAndLogsTheError) {
    TPramix_ReportDevice reportDevice(device);
    std::string command = Bytes({0x41});
    reportDevice.SendCommand(command);
    EXPECT_CALL(device, DeviceWrite).WillOnce([this](const std::string&) {
        device.SetError(Pramix_WriteError, "write timeout");
        return false;
    });
    reportDevice.SetCmdStepDone(false);
    std::string text;
    EXPECT_EQ(reportDevice.ProcessCommand(text), Pramix_WriteError);
    EXPECT_EQ(text, "write timeout");
    EXPECT_TRUE(reportDevice.CmdStepDone());
    // The log line joins the command bytes in hex, the name of the result code and the device's
    // message.
    EXPECT_TRUE(log.Has("ERROR: " + Name +
                        ".BaseProcessCommand: 41 failed(Pramix_WriteError)=write timeout"));
}

// SendCommand logs the exception's type and message and then lets it go on to the caller, so code
// that calls it must be ready for exceptions as well as for error codes.
TEST_F(ReportDeviceTest, ExceptionInSendIsLoggedAndPassedOn) {
    device.SetDirectSend(true);
    TPramix_ReportDevice reportDevice(device);
    // The return type is spelled out because the body has no return statement; it would otherwise
    // be deduced as void, which does not fit DeviceWrite.
    EXPECT_CALL(device, DeviceWrite).WillOnce([](const std::string&) -> bool {
        throw std::runtime_error("transport gone");
    });
    std::string command = Bytes({0x41});
    EXPECT_THROW(reportDevice.SendCommand(command), std::runtime_error);
    EXPECT_TRUE(log.Has("ERROR: " + Name + ".SendCommand failed"));
    EXPECT_TRUE(log.Has("EXCEP: std::runtime_error transport gone"));
}

// A TCP device gets an extra log line with the written bytes in braces, which the CDC test above
// checks to be absent. The line feed byte appears as 0A, not as a line break.
TEST_F(ReportDeviceTest, StepLogsTheBytesForOtherKinds) {
    device.SetInterfaceKind(Kind::Pramix_TCP_Device);
    TPramix_ReportDevice reportDevice(device);
    std::string command = Bytes({0x41, 0x0A});
    reportDevice.SendCommand(command);
    std::string text;
    reportDevice.ProcessCommand(text);
    EXPECT_EQ(device.Written, std::vector<std::string>{Bytes({0x41, 0x0A})});
    EXPECT_TRUE(log.Has("{410A}"));
}

// SendCommand still queues for a file source, and the step then empties the queue with a log line
// for the command. The result is Pramix_No_Err, so a caller is not told that nothing was sent.
TEST_F(ReportDeviceTest, FileSourcesDropCommands) {
    device.SetInterfaceKind(Kind::Pramix_BinFile);
    TPramix_ReportDevice reportDevice(device);
    std::string command = Bytes({0x41});
    reportDevice.SendCommand(command);
    reportDevice.SetCmdStepDone(false);
    std::string text;
    EXPECT_EQ(reportDevice.ProcessCommand(text), Pramix_No_Err);
    EXPECT_TRUE(reportDevice.CmdList().empty());
    EXPECT_TRUE(reportDevice.CmdStepDone());
    EXPECT_TRUE(device.Written.empty());
    EXPECT_TRUE(log.Has(Name + ".FileProcessCommand: ignore 41"));
}

TEST_F(ReportDeviceTest, SimulationStepSendsOnlyForSimulatedDevices) {
    device.SetInterfaceKind(Kind::Pramix_Simul);
    TPramix_ReportDevice simulated(device);
    std::string command = Bytes({0x41});
    simulated.SendCommand(command);
    std::string text;
    EXPECT_EQ(simulated.ProcessCommand(text), Pramix_No_Err);
    EXPECT_EQ(device.Written, std::vector<std::string>{Bytes({0x41})});

    // A CDC device with the simulation step plugged in by hand. The step looks at the kind itself,
    // so being selected is not enough to make it write.
    TNiceFakeDevice usb(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    TPramix_ReportDevice switched(usb);
    switched.SetProcessCommand(&TPramix_ReportDevice::SimulProcessCommand);
    switched.SendCommand(command);
    // Cleared so that the later check shows the refused step setting the flag again.
    switched.SetCmdStepDone(false);
    EXPECT_EQ(switched.ProcessCommand(text), Pramix_DLL_internalError);
    EXPECT_EQ(text, "Commands not supported");
    EXPECT_TRUE(switched.CmdStepDone());
    EXPECT_TRUE(usb.Written.empty());
}

// --- CheckDeviceError ---------------------------------------------------------

struct TDeviceErrorCase {
    std::string name;
    Pramix_Result code;
    // Expected state of the flag after CheckDeviceError has run.
    bool ignoreNextFormatError;
};

class CheckDeviceErrorTest : public testing::TestWithParam<TDeviceErrorCase> {};

// A TCP device starts with the ignore flag false, so a true value afterwards can come just from
// CheckDeviceError.
TEST_P(CheckDeviceErrorTest, TakesOverAndClearsTheDeviceError) {
    TTestLog log;
    TNiceFakeDevice device(log.ID(), Kind::Pramix_TCP_Device, Peer::ptESP);
    TPramix_ReportDevice reportDevice(device);
    device.SetError(GetParam().code, "device message");
    // The preset text shows that the argument is left alone when there is no error.
    std::string text = "unchanged";
    EXPECT_EQ(reportDevice.CheckDeviceError(text), GetParam().code);
    EXPECT_EQ(text, GetParam().code == Pramix_No_Err ? "unchanged" : "device message");
    EXPECT_EQ(device.ErrorCode(), Pramix_No_Err);
    // With Pramix_No_Err the message stays on the device: code and message are cleared together,
    // and just when the code is a real error.
    EXPECT_EQ(device.ErrorMessage(), GetParam().code == Pramix_No_Err ? "device message" : "");
    EXPECT_EQ(reportDevice.IgnoreNextFormatError(), GetParam().ignoreNextFormatError);
}

// A buffer overflow and a reconnect make the next format error ignorable; a device that is not
// connected returns its error in the same way but leaves the flag false.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckDeviceErrorTest,
    testing::Values(TDeviceErrorCase{"NoError", Pramix_No_Err, false},
                    TDeviceErrorCase{"BufferOverflow", Pramix_Err_ReceiveBufferOverflow, true},
                    TDeviceErrorCase{"Reconnected", Pramix_Err_Reconnected, true},
                    TDeviceErrorCase{"NotConnected", Pramix_DeviceNotConnected, false}),
    TCaseName());

TEST(LoginState, Texts) {
    EXPECT_EQ(LoginStateToStr(TPramix_LoginState::lsWaitBufferCleared), "waitBufferCleared");
    EXPECT_EQ(LoginStateToStr(TPramix_LoginState::lsWaitVersion), "waitVersion");
    EXPECT_EQ(LoginStateToStr(TPramix_LoginState::lsRegistered), "registered");
    // A value without a name still gives a text, and the number is kept in it.
    EXPECT_EQ(LoginStateToStr(static_cast<TPramix_LoginState>(7)), "unknown 7");
}

} // namespace
