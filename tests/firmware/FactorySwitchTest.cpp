// The switch back to the factory firmware: against a stand-in for the
// session (which serial number is waited for, what is sent when), and on the
// session with device objects without a transport.

#include "firmware/FactorySwitch.h"
#include "device/FakeDevice.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SessionTestKit.h"

#include "device/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing::_;

// Records the steps the switch takes; each step's result is set by the test.
class TSwitchSession : public TPramixFactorySwitchSession {
public:
    TLogID LogId() const override { return FLog.ID(); }
    TPramix_BaseDevice* Device() override { return Selected.get(); }
    void Message(const std::string& text, TMessageKind kind) override {
        Messages.push_back({text, kind});
    }
    void MessageSeparator() override { Steps.push_back("separator"); }
    void ClearResetDone() override { Steps.push_back("clear reset done"); }
    const std::string& OtherUsers() const override { return Users; }
    std::int32_t CheckConnectedUser() override {
        Steps.push_back("users");
        // The list is filled in before the result is returned, because the switch reads
        // OtherUsers() afterwards to build its refusal.
        Users = UsersFound;
        return UsersResult;
    }
    std::int32_t OpenDevice() override {
        Steps.push_back("open");
        return OpenResult;
    }
    std::int32_t WriteDevice(const std::string& command) override {
        // Only the second byte is recorded, so a command needs at least two: 0x85 0x31 becomes
        // "write 49". The cast keeps bytes from 0x80 up from turning negative where char is
        // signed.
        Steps.push_back("write " + std::to_string(static_cast<std::uint8_t>(command[1])));
        return WriteResult;
    }
    void CloseDevice() override { Steps.push_back("close"); }
    std::int32_t WaitDeviceReady(std::int32_t expectedSerialNumber) override {
        // The number is written in decimal, so 0x00C0FFEE appears as "wait 12648430".
        Steps.push_back("wait " + std::to_string(expectedSerialNumber));
        return WaitResult;
    }
    bool ConfigurationValid() const override { return RecordValid; }
    std::int32_t ConfiguredSerialNumber() const override { return RecordSerialNumber; }

    TTestLog FLog;
    std::shared_ptr<TNiceFakeDevice> Selected = std::make_shared<TNiceFakeDevice>(
        FLog.ID(), TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptESP);
    std::vector<TMessageRecord> Messages;
    std::vector<std::string> Steps;
    // Empty until the query has run. A list already present makes the switch skip the query, so a
    // test can start in the state after a first call by filling this.
    std::string Users;
    std::string UsersFound = "Connected users: \r\n          1:  usb (me)";
    // Zero lets a step succeed. The four results share one type and are public so that TStepCase
    // can choose among them by member pointer.
    std::int32_t UsersResult = 0;
    std::int32_t OpenResult = 0;
    std::int32_t WriteResult = 0;
    std::int32_t WaitResult = 0;
    bool RecordValid = true;
    std::int32_t RecordSerialNumber = 0x00C0FFEE;
};

// What the configuration record offers, and the serial number the switch should then wait for.
struct TSerialCase {
    const char* name;
    bool valid;
    std::int32_t configured;
    std::int32_t expected;
};

class FactorySwitchSerialNumber : public testing::TestWithParam<TSerialCase> {};

// The device's own number differs from the record's, so the recorded wait tells which of the two
// was used. A record that was not read, or that holds -1 or 0, falls back to the device's
// 0x00BEEF01, giving "wait 12513025".
TEST_P(FactorySwitchSerialNumber, IsTheRecordsWhenUsableElseTheDevicesCurrent) {
    TSwitchSession session;
    session.Selected->SetSerialNumberValue(0x00BEEF01);
    session.RecordValid = GetParam().valid;
    session.RecordSerialNumber = GetParam().configured;
    EXPECT_EQ(TPramixFactorySwitch(session).Run(), PramixFW::NoError);
    // Waiting is the last step of a successful switch, so the last entry is the one to compare.
    EXPECT_EQ(session.Steps.back(), "wait " + std::to_string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Records, FactorySwitchSerialNumber,
                         testing::Values(TSerialCase{"Configured", true, 0x00C0FFEE, 0x00C0FFEE},
                                         TSerialCase{"RecordNotRead", false, 0x00C0FFEE,
                                                     0x00BEEF01},
                                         TSerialCase{"NoNumberInTheRecord", true, -1, 0x00BEEF01},
                                         TSerialCase{"ZeroInTheRecord", true, 0, 0x00BEEF01}),
                         TCaseName());

TEST(FactorySwitch, SendsTheSwitchAndWaitsWithoutClosingFirst) {
    TSwitchSession session;
    EXPECT_EQ(TPramixFactorySwitch(session).Run(), PramixFW::NoError);
    // The complete list is compared, so an added, missing or reordered step fails. No "close"
    // stands between the write and the wait: the device is handed to the wait still open.
    const std::vector<std::string> steps{"clear reset done",
                                         "separator",
                                         "users",
                                         "open",
                                         "write 49",
                                         "wait " + std::to_string(0x00C0FFEE)};
    EXPECT_EQ(session.Steps, steps);
    ASSERT_FALSE(session.Messages.empty());
    EXPECT_EQ(session.Messages.front().Text, "Switch back to factory partition...");
    EXPECT_EQ(session.Messages.back().Text, "Switched back to factory partition");
}

TEST(FactorySwitch, ASecondCallAfterTheUserListWasShownSkipsTheQuery) {
    TSwitchSession session;
    // Stands for the list a first call has left behind; the query is skipped for this text
    // although it names only the user itself.
    session.Users = "Connected users: \r\n          1:  usb (me)";
    EXPECT_EQ(TPramixFactorySwitch(session).Run(), PramixFW::NoError);
    EXPECT_EQ(std::count(session.Steps.begin(), session.Steps.end(), "users"), 0);
}

TEST(FactorySwitch, OtherUsersDenyItWithTheirListAfterALineBreak) {
    TSwitchSession session;
    session.UsersResult = PramixFW::TooManyUser;
    session.UsersFound = "Connected users: \r\n          1:  127.0.0.1 (me)\r\n          2:  "
                         "192.168.1.7";
    EXPECT_EQ(TPramixFactorySwitch(session).Run(), PramixFW::TooManyUser);
    // The refusal comes before the device is opened, so nothing has to be closed.
    EXPECT_EQ(session.Steps.back(), "users");
    // The refusal is the only message: the announcement that starts a switch has not been given
    // while the users are still being checked.
    ASSERT_EQ(session.Messages.size(), 1u);
    EXPECT_EQ(session.Messages[0].Text,
              "Switch back to Factory Partition denied: other users connected: \r\n" +
                  session.UsersFound);
    EXPECT_EQ(session.Messages[0].Kind, mkErrorBox);
}

// A failing step, the steps taken up to it and the message after it.
struct TStepCase {
    const char* name;
    // Points to the result that is to fail; the other steps keep their zero and succeed.
    std::int32_t TSwitchSession::*step;
    std::int32_t result;
    const char* lastStep;
    // False when the step must end the switch without this message, as a failed query or open
    // does.
    bool failedMessage;
};

class FactorySwitchStep : public testing::TestWithParam<TStepCase> {};

TEST_P(FactorySwitchStep, EndsTheSwitchWithItsResult) {
    TSwitchSession session;
    // The member access binds tighter than .*, so this reads as session.*(GetParam().step) and
    // sets just the one result named by the case.
    session.*GetParam().step = GetParam().result;
    EXPECT_EQ(TPramixFactorySwitch(session).Run(), GetParam().result);
    EXPECT_EQ(session.Steps.back(), GetParam().lastStep);
    const std::string failed =
        "Switch back to Factory Partition failed: " + ResultToText(GetParam().result);
    // Checks both directions: the message must be last where it is expected and must not be last
    // elsewhere. Testing for an empty list first keeps back() from being called on it.
    EXPECT_EQ(!session.Messages.empty() && session.Messages.back().Text == failed,
              GetParam().failedMessage);
}

// The last steps show who cleans up: a failed write is followed by "close", while a failed query,
// open or wait ends the switch without one.
INSTANTIATE_TEST_SUITE_P(Steps, FactorySwitchStep,
                         testing::Values(TStepCase{"UserQueryFails", &TSwitchSession::UsersResult,
                                                   PramixFW::ReadError, "users", false},
                                         TStepCase{"OpenFails", &TSwitchSession::OpenResult,
                                                   PramixFW::OpenError, "open", false},
                                         TStepCase{"SwitchDenied", &TSwitchSession::WriteResult,
                                                   PramixFW::CommandDenied, "close", true},
                                         TStepCase{"SwitchTimedOut", &TSwitchSession::WriteResult,
                                                   PramixFW::Timeout, "close", true},
                                         TStepCase{"DeviceNotBack", &TSwitchSession::WaitResult,
                                                   PramixFW::NoReset, "wait 12648430", true}),
                         TCaseName());

struct TDeviceCase {
    const char* name;
    TPramix_PeerType peer;
    bool selected;
};

class FactorySwitchWithoutESP : public testing::TestWithParam<TDeviceCase> {};

// The switch is only for a selected ESP device, and a call without one has to leave no trace: no
// message, no bytes written and no change to the session.
TEST_P(FactorySwitchWithoutESP, GivesInvalidParameterWithoutAWord) {
    TTestLog log;
    TSessionUnderTest t;
    auto device = std::make_shared<TNiceFakeDevice>(log.ID(), TPramix_InterfaceKind::Pramix_CDC,
                                                    GetParam().peer);
    // In the case without a device the fake exists but is never selected, so its empty Written
    // list is checked as well.
    if (GetParam().selected)
        t.Session->SetBaseDevice(device);
    // Set beforehand because a switch that gets under way clears it; still being true at the end
    // shows that the call returned before that step.
    t.Session->FResetDone = true;
    EXPECT_EQ(t.Session->SwitchFactoryPartition(), PramixFW::InvalidParameter);
    EXPECT_TRUE(t.Messages.empty());
    EXPECT_TRUE(device->Written.empty());
    EXPECT_TRUE(t.Session->FResetDone);
}

INSTANTIATE_TEST_SUITE_P(Devices, FactorySwitchWithoutESP,
                         testing::Values(TDeviceCase{"ColdFire", TPramix_PeerType::ptColdfire,
                                                     true},
                                         TDeviceCase{"NoDevice", TPramix_PeerType::ptESP, false}),
                         TCaseName());

TEST(FactorySwitchSession, ADeniedSwitchClosesTheDeviceAndSaysWhy) {
    TTestLog log;
    TSessionUnderTest t;
    auto device = std::make_shared<TNiceFakeDevice>(log.ID(), TPramix_InterfaceKind::Pramix_CDC,
                                                    TPramix_PeerType::ptESP);
    // The actions are stored inside the fake, so they capture the shared pointer by reference. A
    // copy would make the fake hold itself and never be destroyed.
    ON_CALL(*device, OpenPort(_)).WillByDefault([&](std::string&) {
        device->SetPortOpen(true);
        return true;
    });
    ON_CALL(*device, ClosePort()).WillByDefault([&] {
        device->SetPortOpen(false);
        return true;
    });
    // Fails the way a refusing device does: the bytes are recorded, the error is set and false is
    // returned. The session has to turn that error into CommandDenied.
    ON_CALL(*device, DeviceWrite(_)).WillByDefault([&](const std::string& bytes) {
        device->Written.push_back(bytes);
        device->SetError(Pramix_Err_RequestDenied, "denied");
        return false;
    });
    t.Session->SetBaseDevice(device);
    EXPECT_EQ(t.Session->SwitchFactoryPartition(), PramixFW::CommandDenied);
    // A single write also shows that no user query went to the device ahead of the switch command.
    ASSERT_EQ(device->Written.size(), 1u);
    EXPECT_EQ(device->Written[0], "\x85\x31");
    // The fake tracks open and closed through its two port actions, so this holds only if the
    // session closed the port after the refusal.
    EXPECT_FALSE(device->PortOpen());
    EXPECT_TRUE(t.HasMessage("Switch back to Factory Partition failed: Command denied"));
}

} // namespace
