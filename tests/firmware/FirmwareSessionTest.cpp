// The firmware session against simulated network devices on loopback and
// against device objects without a transport.

#include "device/FakeDevice.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include "device/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::_;

namespace {

struct TResultTextCase {
    const char* name;
    std::int32_t code;
    const char* text;
};

class ResultText : public testing::TestWithParam<TResultTextCase> {};

TEST_P(ResultText, NamesTheCode) {
    EXPECT_EQ(ResultToText(GetParam().code), GetParam().text);
}

// The codes 3 and -21 lie just outside the ones with a text of their own, so the number itself
// must appear in the answer. TCaseName() supplies the test names, which GoogleTest needs to be
// unique within the list.
INSTANTIATE_TEST_SUITE_P(Codes, ResultText,
                         testing::Values(TResultTextCase{"FlashUnchanged", 2, "Flash unchanged"},
                                         TResultTextCase{"NoError", 0, "No error"},
                                         TResultTextCase{"FileNotFound", -1, "File not found"},
                                         TResultTextCase{
                                             "NoReset", -16,
                                             "No reset, please reset Pramix device manually"},
                                         TResultTextCase{"HardwareFault", -20, "Hardware fault"},
                                         TResultTextCase{"AboveTheCodes", 3, "Unknown: 3"},
                                         TResultTextCase{"BelowTheCodes", -21, "Unknown: -21"}),
                         TCaseName());

TEST(FirmwareSession, OpenWithoutDeviceIsMissingAndKeepsTheUsbName) {
    TSessionUnderTest t;
    EXPECT_EQ(t.Session->OpenDevice(nullptr, false, true), PramixFW::DeviceMissing);
    EXPECT_EQ(t.Session->ErrorText(), "Pramix device missing");
    EXPECT_TRUE(t.Session->UsbName().empty());
    ASSERT_EQ(t.Messages.size(), 1u);
    // The failure is reported once, as an error box, in addition to the result code and the error
    // text.
    EXPECT_EQ(t.Messages[0].Kind, mkErrorBox);
}

TEST(FirmwareSession, WithoutDeviceTheChecksRefuse) {
    TSessionUnderTest t;
    EXPECT_EQ(t.Session->CheckRemoteAccess(), PramixFW::InvalidParameter);
    // This call has no result code to refuse with, so it answers false, while the others return
    // InvalidParameter. OpenDevice() differs from them and returns DeviceMissing.
    EXPECT_FALSE(t.Session->LoginNeeded());
    std::string error;
    EXPECT_EQ(t.Session->GetDeviceFirmwareVersion_intern(nullptr, error),
              PramixFW::InvalidParameter);
    EXPECT_EQ(t.Session->DoReset(0, false), PramixFW::InvalidParameter);
}

// WriteDevice against a device whose every write times out.
struct TRepeatCase {
    const char* name;
    std::string command;
    std::size_t writes; // 2: repeated once
    std::int32_t result;
};

class WriteDeviceTimeout : public testing::TestWithParam<TRepeatCase> {};

TEST_P(WriteDeviceTimeout, RepeatsOnlyWhatIsSafeToRepeat) {
    TTestLog log;
    TSessionUnderTest t;
    auto device = std::make_shared<TFakeDevice>(log.ID(), TPramix_InterfaceKind::Pramix_CDC,
                                                TPramix_PeerType::ptColdfire);
    std::size_t writes = 0;
    // The error is set before false is returned, so that the session finds the timeout code when
    // it looks for the cause of the failure. The counter shows how often the session tried.
    EXPECT_CALL(*device, DeviceWrite(_)).WillRepeatedly([&](const std::string&) {
        ++writes;
        device->SetError(Pramix_Err_RequestTimeout, "timeout");
        return false;
    });
    EXPECT_EQ(t.Session->WriteDevice(*device, GetParam().command), GetParam().result);
    EXPECT_EQ(writes, GetParam().writes);
    // The code must also be kept in the session, for callers that ask for it later.
    EXPECT_EQ(t.Session->LastResult(), GetParam().result);
}

// After a timeout it is unknown whether the device has carried out the command. The first four can
// be sent again without changing the outcome, so they are written twice before -10 is returned.
// The others start programming, a routine, a decryption or a reset, which a repeat could run a
// second time, so 85 50 is written once and gives -10 at once. The explicit string lengths keep
// the zero bytes, at which a plain C string would end.
INSTANTIATE_TEST_SUITE_P(
    Commands, WriteDeviceTimeout,
    testing::Values(TRepeatCase{"Version", std::string(1, '\x81'), 2, -10},
                    TRepeatCase{"ReadMemory", std::string("\x85\x40\0\0\0\0\x10", 7), 2, -10},
                    TRepeatCase{"ReadStatus", std::string("\x85\x42\x01", 3), 2, -10},
                    TRepeatCase{"WriteMemory", std::string("\x85\x20\0\0\0\0\x55", 7), 2, -10},
                    TRepeatCase{"StartProgramming", std::string("\x85\x30", 2), 1, -10},
                    TRepeatCase{"FactoryPartition", std::string("\x85\x31", 2), 1, -10},
                    TRepeatCase{"RunRoutine", std::string("\x85\x32", 2), 1, -10},
                    TRepeatCase{"Decrypt", std::string("\x85\x27\0\0\0\x10", 6), 1, -10},
                    TRepeatCase{"Reset", std::string("\x85\x50", 2), 1, -10},
                    TRepeatCase{"AlternativeReset", std::string("\x85\x51", 2), 1, -10}),
    TCaseName());

struct TCodeCase {
    const char* name;
    Pramix_Result code;
    // Part of the case because the same device code can give a different result for another
    // command.
    std::string command;
    std::int32_t result;
};

class WriteDeviceResult : public testing::TestWithParam<TCodeCase> {};

TEST_P(WriteDeviceResult, MapsTheDeviceCode) {
    TTestLog log;
    TSessionUnderTest t;
    TFakeDevice device(log.ID(), TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptColdfire);
    // WillOnce also checks that there is no repeat: a second write would fail the test, so these
    // errors end the call at the first try.
    EXPECT_CALL(device, DeviceWrite(_)).WillOnce([&](const std::string&) {
        if (GetParam().code != Pramix_No_Err)
            device.SetError(GetParam().code, "failed");
        return GetParam().code == Pramix_No_Err;
    });
    EXPECT_EQ(t.Session->WriteDevice(device, GetParam().command), GetParam().result);
}

// Pramix_SocketError becomes -3 for the command 81 but -10 for the reset 85 50. For a reset it
// thus gives the same result as a timeout, and a caller cannot tell the two apart by the code.
INSTANTIATE_TEST_SUITE_P(
    Codes, WriteDeviceResult,
    testing::Values(
        TCodeCase{"Sent", Pramix_No_Err, std::string(1, '\x81'), 0},
        TCodeCase{"ConnectFailed", Pramix_Err_ConnectFailed, std::string(1, '\x81'), -11},
        TCodeCase{"Denied", Pramix_Err_RequestDenied, std::string(1, '\x81'), -12},
        TCodeCase{"OtherCode", Pramix_SocketError, std::string(1, '\x81'), -3},
        TCodeCase{"OtherCodeOnReset", Pramix_SocketError, std::string("\x85\x50", 2), -10}),
    TCaseName());

TEST(FirmwareSession, ReadUntilEmptyStopsWhenTheDeviceKeepsSending) {
    TSessionUnderTest t;
    // Not opened: nothing goes on the wire; the tools buffer is filled by the test.
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.12.1", "");
    t.Session->SetBaseDevice(device);
    // New text arrives during each sleep, so the buffer is not found empty and only the time limit
    // can end the loop.
    t.Env->OnSleep = [&](std::uint32_t) { device->ToolsBuffer().WriteAnsiString("more"); };
    t.Session->ReadUntilEmpty();
    // The loop sleeps in steps of 200 ms, so the limit divided by 200 is the number of sleeps; a
    // limit of 2000 ms would give 10.
    const int bound = TPramixFirmwareClass::ReadUntilEmptyMaxMs / 200;
    EXPECT_EQ(t.Env->Sleeps, bound);
}

TEST(FirmwareSession, ReadUntilEmptyEndsAtTheFirstEmptyAnswer) {
    TSessionUnderTest t;
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.12.1", "");
    t.Session->SetBaseDevice(device);
    int answers = 3;
    t.Env->OnSleep = [&](std::uint32_t) {
        // The counter is tested before it is lowered: 3, 2 and 1 fill the buffer during the first
        // three sleeps. The fourth sleep sees 0 and adds nothing, so the loop ends after four.
        if (answers-- > 0)
            device->ToolsBuffer().WriteAnsiString("x");
    };
    t.Session->ReadUntilEmpty();
    EXPECT_EQ(t.Env->Sleeps, 4);
}

// Against the simulated devices.

struct TSimCase {
    const char* name;
    TSimPeer peer;
    const char* address;
    std::int32_t version;
};

class SessionOnSimulatedDevice : public testing::TestWithParam<TSimCase> {};

TEST_P(SessionOnSimulatedDevice, ReadsTheVersionAndClosesAgain) {
    TSimOptions options = SimAt(GetParam().address, GetParam().peer);
    options.SerialNumber = 0x00C0FFEE;
    TRunningSim sim(options);
    TSessionUnderTest t(TSessionUnderTest::System);
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, GetParam().address, "");
    t.Session->SetBaseDevice(device);
    std::string error;
    // The port is not opened beforehand, as this call opens it, reads and closes it again.
    EXPECT_EQ(t.Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
        << error;
    EXPECT_EQ(t.Session->FFirmwareVersion, GetParam().version);
    EXPECT_EQ(t.Session->FSerialNumber, 0x00C0FFEE);
    EXPECT_FALSE(t.Session->FVersionString.empty());
    EXPECT_TRUE(t.HasMessage("Firmware version: "));
    EXPECT_TRUE(t.HasMessage("Disconnected from IP: " + std::string(GetParam().address)));
    EXPECT_FALSE(device->PortOpen());
    // A ColdFire device is asked for its version with the command 81, once. The ESP device must
    // give its version without it, so a single request there is already wrong.
    EXPECT_EQ(sim.Requests("CMD 81").size(), GetParam().peer == TSimPeer::ColdFire ? 1u : 0u);
    // Exactly one DISCONN shows that the session signed off properly and did not connect and leave
    // several times.
    EXPECT_EQ(sim.Requests("DISCONN").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Peers, SessionOnSimulatedDevice,
                         testing::Values(TSimCase{"ColdFire", TSimPeer::ColdFire, "127.0.12.2",
                                                  120},
                                         TSimCase{"ESP", TSimPeer::ESP, "127.0.12.3", 114}),
                         TCaseName());

TEST(FirmwareSession, OpenOfAnAbsentNetworkDeviceFails) {
    TSessionUnderTest t(TSessionUnderTest::System);
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.12.4", "");
    t.Session->SetBaseDevice(device);
    // No simulator runs at this address, so the connection fails. The session must then hold an
    // error text and leave the port closed.
    EXPECT_EQ(t.Session->OpenDevice(device.get(), false, true), PramixFW::OpenError);
    EXPECT_FALSE(t.Session->ErrorText().empty());
    EXPECT_FALSE(device->PortOpen());
}

// A ColdFire device at version 120 with the session's own slot and,
// optionally, another user.
class ConnectedUsers : public testing::Test {
protected:
    // Each case on an address of its own, so that cases run side by side.
    void Check(const std::string& address, bool otherUser, bool answerYes,
               TSimPeer peer = TSimPeer::ColdFire) {
        // The simulator lives only until Check() returns, so what a test looks at later is kept in
        // Result, Questions and the session.
        TRunningSim sim(SimAt(address, peer));
        // Slot 2 is used because the session itself appears in slot 1 of the user list.
        if (otherUser)
            sim.Device().OccupySlot(2, TSimEndpoint{{192, 168, 1, 7}, 5000});
        auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, address, "");
        T.Session->SetBaseDevice(device);
        // Set by hand because no version is read here, and the check for users depends on it. The
        // values are the versions that the two simulated peers report.
        T.Session->FFirmwareVersion = peer == TSimPeer::ColdFire ? 120 : 114;
        // The handler refers to answerYes, a parameter of this call, so it may run only until
        // Check() returns.
        T.Session->FOnConfirm = [&](const std::string& text) {
            Questions.push_back(text);
            return answerYes;
        };
        Result = T.Session->CheckConnectedUser();
        EXPECT_FALSE(device->PortOpen());
    }
    TSessionUnderTest T{TSessionUnderTest::System};
    std::vector<std::string> Questions;
    // Not a result that the tests expect, so a Check() that ends early cannot pass for NoError.
    std::int32_t Result = 99;
};

TEST_F(ConnectedUsers, OnlyTheSessionItselfNeedsNoQuestion) {
    // The answer would be no, and a question would therefore end in TooManyUser. NoError and the
    // empty list both show that nothing was asked.
    Check("127.0.12.5", false, false);
    EXPECT_EQ(Result, PramixFW::NoError);
    EXPECT_TRUE(Questions.empty());
    EXPECT_NE(T.Session->OtherUsers().find("1:  127.0.0.1 (me)"), std::string::npos)
        << T.Session->OtherUsers();
}

TEST_F(ConnectedUsers, AnESPDeviceNamesTheSessionItself) {
    Check("127.0.12.9", false, false, TSimPeer::ESP);
    EXPECT_EQ(Result, PramixFW::NoError);
    EXPECT_TRUE(Questions.empty());
    EXPECT_NE(T.Session->OtherUsers().find("1:  127.0.0.1 (me)"), std::string::npos)
        << T.Session->OtherUsers();
    // A free slot is listed with dashes and does not count as another user.
    EXPECT_NE(T.Session->OtherUsers().find("2:  ---"), std::string::npos);
}

TEST_F(ConnectedUsers, AnESPDeviceWithAnotherUserAsks) {
    Check("127.0.12.10", true, false, TSimPeer::ESP);
    EXPECT_EQ(Result, PramixFW::TooManyUser);
    ASSERT_EQ(Questions.size(), 1u);
    // The question carries the user list, so the person who answers can see who else is connected.
    EXPECT_NE(Questions[0].find("2:  192.168.1.7"), std::string::npos) << Questions[0];
}

TEST_F(ConnectedUsers, AnotherUserAsksAndNoRefuses) {
    Check("127.0.12.7", true, false);
    EXPECT_EQ(Result, PramixFW::TooManyUser);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_NE(Questions[0].find("2:  192.168.1.7"), std::string::npos) << Questions[0];
    EXPECT_NE(Questions[0].find("Do you want to continue?"), std::string::npos);
}

TEST_F(ConnectedUsers, AnotherUserAsksAndYesContinues) {
    Check("127.0.12.8", true, true);
    EXPECT_EQ(Result, PramixFW::NoError);
    // The question must still have been asked; NoError alone would also come from a check that
    // overlooked the other user.
    EXPECT_EQ(Questions.size(), 1u);
}

TEST(FirmwareSession, OldColdFireFirmwareIsNotAskedForUsers) {
    TSessionUnderTest t;
    t.Session->SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.12.6", ""));
    // No simulator runs at this address, so the answers below rest on the version number alone.
    t.Session->FFirmwareVersion = 44;
    EXPECT_EQ(t.Session->CheckConnectedUser(), PramixFW::NoError);
    EXPECT_EQ(t.Session->CheckRemoteAccess(), PramixFW::NoError);
    // Version 18 is refused and 44 is accepted, so the limit for remote access lies above 18 and
    // not above 44. A login is needed even where access is refused.
    t.Session->FFirmwareVersion = 18;
    EXPECT_EQ(t.Session->CheckRemoteAccess(), PramixFW::NetworkNotSupported);
    EXPECT_TRUE(t.Session->LoginNeeded());
}

} // namespace
