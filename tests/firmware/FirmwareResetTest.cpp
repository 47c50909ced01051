// The reset of a network device and the wait until it is back, with pings
// and lookups answered by a script and a clock that moves only with them.

#include "device/CaseName.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

namespace {

// Select hands the session a network device, and T.Env stands in for the network: Answer decides
// each ping from its address and its number, counted from 1, while Pings, PingOrder and Lookups
// record what the session asked. A script has to be set before WaitDeviceReady, which runs the
// whole wait in one call.
class NetworkResetWait : public testing::Test {
protected:
    void Select(const std::string& address) {
        Device = std::make_shared<TPramix_NetworkDevice>(0, 1, address, "");
        T.Session->SetBaseDevice(Device);
    }
    TSessionUnderTest T;
    std::shared_ptr<TPramix_NetworkDevice> Device;
};

TEST_F(NetworkResetWait, DeviceThatKeepsAnsweringWasNotReset) {
    Select("127.0.12.20");
    // No script is set, so the pings are answered. After 350 answers the wait gives up on seeing
    // the device go away.
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoReset);
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 350);
    EXPECT_FALSE(T.Session->FResetDone);
}

// An unconfirmed reset that the device did not follow was not carried out.
TEST_F(NetworkResetWait, DeviceThatKeepsAnsweringAfterTheClosedPortWasNotReset) {
    Select("127.0.12.20");
    // The true marks the reset command as unconfirmed. It changes the message, while the number of
    // pings and the result stay as in the test above.
    EXPECT_EQ(T.Session->WaitDeviceReady(0, true), PramixFW::NoReset);
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 350);
    EXPECT_FALSE(T.Session->FResetDone);
    EXPECT_FALSE(T.Session->Outcome().ResetDone);
    EXPECT_EQ(T.Session->Outcome().DeviceState, "not reset");
    EXPECT_TRUE(T.HasMessage("No reset: the reset command was not confirmed"));
}

TEST_F(NetworkResetWait, DeviceThatRestartsIsFoundAtItsAddress) {
    Select("127.0.12.20");
    // Up for two pings, down for three, then back.
    T.Env->Answer = [](const std::string&, int n) { return n <= 2 || n > 5; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    // Pings 1 and 2 are answered, ping 3 is the first miss and shows that the device went down, 4
    // and 5 miss as well, and the answer to ping 6 ends the wait.
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 6);
    EXPECT_EQ(T.Session->FLastIP, "127.0.12.20");
    EXPECT_TRUE(T.Session->FResetDone);
    EXPECT_TRUE(T.HasMessage("Waiting for device IP 127.0.12.20..."));
}

TEST_F(NetworkResetWait, DeviceThatNeverComesBackWasNotReset) {
    Select("127.0.12.20");
    T.Env->Answer = [](const std::string&, int n) { return n == 1; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoReset);
    // Ping 1 is answered and ping 2 is missed, which ends the first phase; then 30 more pings go
    // unanswered before the wait gives up.
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 2 + 30);
    EXPECT_FALSE(T.Session->FResetDone);
}

TEST_F(NetworkResetWait, TheAddressOfTheLastAnswerIsTriedFirst) {
    Select("127.0.12.20");
    // Set by hand, as if an earlier wait had ended at this address.
    T.Session->FLastIP = "127.0.12.21";
    T.Env->Answer = [](const std::string& address, int) { return address == "127.0.12.21"; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    // One missed ping is enough to take the device as gone. The search then starts at FLastIP,
    // which answers at once, so the device's own address is not asked a second time.
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 1);
    EXPECT_EQ(T.Env->Pings["127.0.12.21"], 1);
}

TEST_F(NetworkResetWait, TheLastAnswerOfAnotherDeviceIsNotTried) {
    Select("127.0.12.24");
    T.Env->Answer = [](const std::string&, int n) { return n != 1; };
    ASSERT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    ASSERT_EQ(T.Session->FLastIP, "127.0.12.24");
    // Only the order is cleared. The counts in Pings go on, which is why the first device still
    // shows 2 at the end.
    T.Env->PingOrder.clear();

    Select("127.0.12.25");
    // The first device would answer if it were asked, so a remembered address carried over to the
    // new device would turn the result into NoError.
    T.Env->Answer = [](const std::string& address, int) { return address != "127.0.12.25"; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoReset);
    // One missed ping shows that the device is gone, and 30 more look for its return, all at its
    // own address.
    EXPECT_EQ(T.Env->PingOrder, std::vector<std::string>(1 + 30, "127.0.12.25"));
    EXPECT_EQ(T.Env->Pings["127.0.12.24"], 2) << "only the pings of the first wait";
}

TEST_F(NetworkResetWait, HostWithThreeAddressesIsFoundAtTheSecond) {
    Select("127.0.12.20");
    T.Session->FHostName = "device.test";
    T.Env->Addresses = std::vector<std::string>{"127.0.12.31", "127.0.12.32", "127.0.12.33"};
    // The device's own address never answers, so its first ping already counts as gone and the
    // looked-up addresses are tried in their order.
    T.Env->Answer = [](const std::string& address, int) { return address == "127.0.12.32"; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    EXPECT_EQ(T.Env->Lookups, std::vector<std::string>{"device.test"});
    // An address gets its full 30 pings before the next one has its turn. The second answers at
    // once, so the third is never asked.
    EXPECT_EQ(T.Env->Pings["127.0.12.31"], 30);
    EXPECT_EQ(T.Env->Pings["127.0.12.32"], 1);
    EXPECT_EQ(T.Env->Pings.count("127.0.12.33"), 0u);
    EXPECT_EQ(T.Session->FLastIP, "127.0.12.32");
}

TEST_F(NetworkResetWait, FailedLookupFallsBackToTheDeviceAddress) {
    Select("127.0.12.20");
    T.Session->FHostName = "device.test";
    // Addresses is left unset, which makes the lookup fail. Ping 1 shows the device gone and ping
    // 2, at the same address, finds it again.
    T.Env->Answer = [](const std::string&, int n) { return n != 1; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    EXPECT_EQ(T.Env->PingOrder, (std::vector<std::string>{"127.0.12.20", "127.0.12.20"}));
}

TEST(NetworkReset, SendsTheResetOnceAndWaitsForTheRestart) {
    TRunningSim sim(SimAt("127.0.12.22"));
    TSessionUnderTest t;
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.12.22", "");
    t.Session->SetBaseDevice(device);
    ASSERT_EQ(t.Session->OpenDevice(device.get(), true, false), PramixFW::NoError);
    // The command goes to the simulator, but the pings go to the script, so the restart is played
    // here: the first ping is missed and the second answered.
    t.Env->Answer = [](const std::string&, int n) { return n != 1; };
    EXPECT_EQ(t.Session->DoReset(0, false), PramixFW::NoError);
    EXPECT_EQ(sim.Requests("CMD 8550").size(), 1u);
    EXPECT_TRUE(t.Session->FResetDone);
    // The connection from before the reset must not be left open, as the restarted device no
    // longer knows it.
    EXPECT_FALSE(device->PortOpen());
}

TEST(NetworkReset, UnsentResetToADeviceThatKeepsAnsweringFails) {
    TSessionUnderTest t;
    // Nothing listens at this address: the reset command cannot be sent.
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.12.23", "");
    t.Session->SetBaseDevice(device);
    // A command that could not be sent does not end the reset early: the session still watches for
    // the device to drop off, and 350 answered pings decide that it did not.
    EXPECT_EQ(t.Session->DoReset(0, false), PramixFW::NoReset);
    EXPECT_EQ(t.Env->Pings["127.0.12.23"], 350);
    EXPECT_FALSE(t.Session->FResetDone);
}

// The device's answer to the reset command decides: a refusal is a failure
// that names the answer, an unanswered reset counts only when the device
// then drops off the network.
struct TResetAnswerCase {
    const char* name;
    const char* address; // one simulator per case, the cases run side by side
    std::string refuse;  // the answer to 85 50; "" carries it out
    bool silent;         // carried out without an answer
    bool dropsOff;       // the pings fail after the command
    std::int32_t result;
    std::size_t resetCommands; // 85 50 as the device received them
    bool restarted;
    const char* message;
};

class NetworkResetAnswer : public testing::TestWithParam<TResetAnswerCase> {};

TEST_P(NetworkResetAnswer, DecidesWhetherTheResetWasDone) {
    const TResetAnswerCase& c = GetParam();
    TSimOptions options = SimAt(c.address);
    options.RefuseReset = c.refuse;
    options.SilentReset = c.silent;
    TRunningSim sim(options);
    TSessionUnderTest t;
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, c.address, "");
    t.Session->SetBaseDevice(device);
    ASSERT_EQ(t.Session->OpenDevice(device.get(), true, false), PramixFW::NoError);
    // Copied so that the script holds its own flag. With dropsOff false every ping is answered;
    // with true only the first is missed.
    const bool dropsOff = c.dropsOff;
    t.Env->Answer = [dropsOff](const std::string&, int n) { return !dropsOff || n != 1; };

    EXPECT_EQ(t.Session->DoReset(0, false), c.result);

    EXPECT_EQ(sim.Requests("CMD 8550").size(), c.resetCommands);
    // Tells what the simulator did apart from what the session concluded: in
    // UnansweredAndNeverDroppedOff it restarts, yet the result is NoReset because the scripted
    // pings keep being answered.
    EXPECT_EQ(sim.Requests("RESTART").size(), c.restarted ? 1u : 0u);
    EXPECT_EQ(t.Session->FResetDone, c.result == PramixFW::NoError);
    EXPECT_EQ(t.Session->Outcome().ResetDone, c.result == PramixFW::NoError);
    EXPECT_TRUE(t.HasMessage(c.message));
    EXPECT_FALSE(device->PortOpen());
}

// The refused cases script a drop-off too, so their NoReset can come only from the device's answer
// and not from the pings. "bu" is tried again until the command has gone out four times, while
// "li" and "er" end it after one. The two unanswered cases differ in their pings alone.
INSTANTIATE_TEST_SUITE_P(
    Answers, NetworkResetAnswer,
    testing::Values(
        TResetAnswerCase{"RefusedLoginNeeded", "127.0.12.41", "li", false, true, PramixFW::NoReset,
                         1, false, "refused the reset command (answer \"li\")"},
        TResetAnswerCase{"BusyFourTimes", "127.0.12.42", "bu", false, true, PramixFW::NoReset, 4,
                         false, "refused the reset command (answer \"bu\")"},
        TResetAnswerCase{"RefusedError", "127.0.12.43", "er", false, true, PramixFW::NoReset, 1,
                         false, "refused the reset command (answer \"er\")"},
        TResetAnswerCase{"UnansweredAndDroppedOff", "127.0.12.44", "", true, true,
                         PramixFW::NoError, 1, true,
                         "not confirmed, but the device dropped off the network"},
        TResetAnswerCase{"UnansweredAndNeverDroppedOff", "127.0.12.45", "", true, false,
                         PramixFW::NoReset, 1, true,
                         "not confirmed and the device kept answering"}),
    TCaseName());

} // namespace
