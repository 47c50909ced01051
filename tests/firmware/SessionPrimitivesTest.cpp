// The session's primitives on device objects without a transport: the
// clean-up of an operation that an exception leaves, the open decided by the
// open's result, and the NVS string read that takes the answer to its own
// command.

#include "device/CaseName.h"
#include "firmware/FakeDeviceSession.h"
#include "firmware/FlashItemsESP.h"
#include "firmware/FlashVariables.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using testing::_;

// An operation of the session that writes to the device.
struct TCleanupCase {
    const char* name;
    TPramix_PeerType peer;
    // Sets the session up before the device starts failing.
    std::function<void(TPramixFirmwareClass&, TPramix_BaseDevice&)> prepare;
    // Runs once writes throw, so it must reach a DeviceWrite for the case to mean anything.
    std::function<void(TPramixFirmwareClass&)> operation;
};

// The rows differ in peer and operation; the requirement on the port is the same for all of them.
class SessionCleanup : public FakeDeviceSession,
                       public testing::WithParamInterface<TCleanupCase> {};

TEST_P(SessionCleanup, AnExceptionFromTheDeviceLeavesItClosed) {
    Select(GetParam().peer);
    GetParam().prepare(*Session, *Device);
    // Set after prepare, so the preparation still has working writes. In gMock the latest ON_CALL
    // wins, so this replaces an earlier default for DeviceWrite.
    ON_CALL(*Device, DeviceWrite(_)).WillByDefault([](const std::string&) -> bool {
        throw std::runtime_error("cable pulled");
    });

    // The exception has to reach the caller with its type; an operation that swallowed it or
    // turned it into an error code would fail here.
    EXPECT_THROW(GetParam().operation(*Session), std::runtime_error);

    EXPECT_FALSE(Device->PortOpen());
}

void NothingToPrepare(TPramixFirmwareClass&, TPramix_BaseDevice&) {}

INSTANTIATE_TEST_SUITE_P(
    Operations, SessionCleanup,
    testing::Values(TCleanupCase{"version_and_configuration_read", TPramix_PeerType::ptColdfire,
                                 NothingToPrepare,
                                 [](TPramixFirmwareClass& s) {
                                     std::string error;
                                     s.GetDeviceFirmwareVersionAndFlash(false, error);
                                 }},
                    TCleanupCase{"connected_users", TPramix_PeerType::ptColdfire,
                                 [](TPramixFirmwareClass& s, TPramix_BaseDevice&) {
                                     // Set by hand, because no version read runs before the
                                     // operation in this case.
                                     s.FFirmwareVersion = 60;
                                 },
                                 [](TPramixFirmwareClass& s) { s.CheckConnectedUser(); }},
                    TCleanupCase{"configuration_write", TPramix_PeerType::ptESP, NothingToPrepare,
                                 [](TPramixFirmwareClass& s) {
                                     TPramix_FlashVariables record;
                                     record.NickName = "bench";
                                     record.SerialNumber = FakeDeviceSession::SerialNumber;
                                     record.Changed = PramixChanged::NickName;
                                     s.SetFlashVariables(false, record);
                                 }},
                    TCleanupCase{"reset", TPramix_PeerType::ptColdfire,
                                 [](TPramixFirmwareClass& s, TPramix_BaseDevice& device) {
                                     // The port is opened while writes still work, so the reset
                                     // starts from an open port and finding it closed afterwards
                                     // is the work of the clean-up. ASSERT is allowed here because
                                     // the lambda returns void; a failure leaves only the lambda,
                                     // not the test.
                                     ASSERT_EQ(s.OpenDevice(&device, false, false),
                                               PramixFW::NoError);
                                 },
                                 [](TPramixFirmwareClass& s) {
                                     s.DoReset(FakeDeviceSession::SerialNumber, false);
                                 }}),
    TCaseName());

struct TOpenCase {
    const char* name;
    bool opens;
    const char* text; // what the open says
    std::int32_t result;
    // Compared only when the open is expected to fail.
    const char* errorText;
};

class SessionOpen : public FakeDeviceSession, public testing::WithParamInterface<TOpenCase> {};

TEST_P(SessionOpen, TheOpensResultDecides) {
    Select(TPramix_PeerType::ptColdfire);
    ON_CALL(*Device, OpenPort(_)).WillByDefault([this](std::string& message) {
        message = GetParam().text;
        Device->SetPortOpen(GetParam().opens);
        return GetParam().opens;
    });

    EXPECT_EQ(Session->OpenDevice(Device.get(), false, false), GetParam().result);

    // The returned code and the one the session keeps must agree.
    EXPECT_EQ(Session->LastResult(), GetParam().result);
    if (GetParam().result != PramixFW::NoError) {
        EXPECT_EQ(Session->ErrorText(), GetParam().errorText);
    }
}

// Text alone is no failure: "login repeated" with a successful open still gives NoError. A refusal
// passes its own text on, and one without text gets "Open error".
INSTANTIATE_TEST_SUITE_P(
    Answers, SessionOpen,
    testing::Values(TOpenCase{"opened", true, "", PramixFW::NoError, ""},
                    TOpenCase{"opened_with_a_note", true, "login repeated", PramixFW::NoError, ""},
                    TOpenCase{"refused_with_its_reason", false, "USB device is already in use",
                              PramixFW::OpenError, "USB device is already in use"},
                    TOpenCase{"refused_without_a_word", false, "", PramixFW::OpenError,
                              "Open error"}),
    TCaseName());

class NVSStringRead : public FakeDeviceSession {};

// The stale answer holds zero bytes, hence the explicit length 4 when it is put into the buffer.
TEST_F(NVSStringRead, TakesTheAnswerToItsOwnCommandAndNotAStaleOne) {
    Select(TPramix_PeerType::ptESP);
    // A late integer answer still waits in the tools buffer.
    Device->ToolsBuffer().WriteAnsiString(std::string("\x05\x00\x00\x00", 4));
    // The answer enters the buffer only once the command is written, so it always comes after the
    // stale bytes. A read that did not drop those first would take them for the string or for its
    // beginning.
    ON_CALL(*Device, DeviceWrite(_)).WillByDefault([this](const std::string& command) {
        Device->Written.push_back(command);
        if (command == NVSReadStringCmd(0))
            Device->ToolsBuffer().WriteAnsiString("bench");
        return true;
    });

    std::string text;
    EXPECT_EQ(Session->NVSReadString(*Device, 0, text), PramixFW::NoError);

    // Exactly one command: the stale bytes must not lead to a second request.
    EXPECT_EQ(Device->Written, std::vector<std::string>{NVSReadStringCmd(0)});
    EXPECT_EQ(text, "bench");
    EXPECT_TRUE(Log.Has("NVSReadString stale tools answer dropped (4 bytes)"));
}

} // namespace
