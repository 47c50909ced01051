// The reset of a network device and the wait until it is back, with pings
// and lookups answered by a script and a clock that moves only with them.

#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoReset);
    // No ping is missed, so the wait runs to its end; for a device that stays up this is 350
    // pings.
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 350);
    EXPECT_FALSE(T.Session->FResetDone);
}

TEST_F(NetworkResetWait, DeviceThatKeepsAnsweringAfterTheClosedPortCountsAsReset) {
    Select("127.0.12.20");
    // The pings are the same as in the test above. Only the second argument differs, and it turns
    // the unbroken answers from NoReset into a finished reset.
    EXPECT_EQ(T.Session->WaitDeviceReady(0, true), PramixFW::NoError);
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 350);
    EXPECT_TRUE(T.Session->FResetDone);
}

TEST_F(NetworkResetWait, DeviceThatRestartsIsFoundAtItsAddress) {
    Select("127.0.12.20");
    // Up for two pings, down for three, then back.
    T.Env->Answer = [](const std::string&, int n) { return n <= 2 || n > 5; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    // Pings 1 and 2 are answered, 3 to 5 are lost, and the answer to ping 6 ends the wait.
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 6);
    EXPECT_EQ(T.Session->FLastIP, "127.0.12.20");
    EXPECT_TRUE(T.Session->FResetDone);
    EXPECT_TRUE(T.HasMessage("Waiting for device IP 127.0.12.20..."));
}

TEST_F(NetworkResetWait, DeviceThatNeverComesBackWasNotReset) {
    Select("127.0.12.20");
    T.Env->Answer = [](const std::string&, int n) { return n == 1; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoReset);
    // Ping 1 is answered and ping 2 is lost, which shows the device going down. The 30 after that
    // are the tries for its return.
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 2 + 30);
    EXPECT_FALSE(T.Session->FResetDone);
}

TEST_F(NetworkResetWait, TheAddressOfTheLastAnswerIsTriedFirst) {
    Select("127.0.12.20");
    T.Session->FLastIP = "127.0.12.21";
    T.Env->Answer = [](const std::string& address, int) { return address == "127.0.12.21"; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    // One lost ping shows that the device is down, then FLastIP is pinged and answers at once. A
    // second ping here would mean that the old address was tried before it.
    EXPECT_EQ(T.Env->Pings["127.0.12.20"], 1);
    EXPECT_EQ(T.Env->Pings["127.0.12.21"], 1);
}

TEST_F(NetworkResetWait, HostWithThreeAddressesIsFoundAtTheSecond) {
    Select("127.0.12.20");
    T.Session->FHostName = "device.test";
    T.Env->Addresses = std::vector<std::string>{"127.0.12.31", "127.0.12.32", "127.0.12.33"};
    T.Env->Answer = [](const std::string& address, int) { return address == "127.0.12.32"; };
    EXPECT_EQ(T.Session->WaitDeviceReady(0, false), PramixFW::NoError);
    EXPECT_EQ(T.Env->Lookups, std::vector<std::string>{"device.test"});
    // An address gets 30 tries before the next one from the lookup has its turn. The second
    // answers its first ping, so the third is not reached.
    EXPECT_EQ(T.Env->Pings["127.0.12.31"], 30);
    EXPECT_EQ(T.Env->Pings["127.0.12.32"], 1);
    // count() looks without inserting, while operator[] would add the address to the map.
    EXPECT_EQ(T.Env->Pings.count("127.0.12.33"), 0u);
    EXPECT_EQ(T.Session->FLastIP, "127.0.12.32");
}

TEST_F(NetworkResetWait, FailedLookupFallsBackToTheDeviceAddress) {
    Select("127.0.12.20");
    T.Session->FHostName = "device.test";
    // No addresses are scripted, so the lookup of the host name gives nothing. The lost first ping
    // marks the device as down, and the second goes to the same address.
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
    // Losing the first ping lets the wait see the device leave; the second one finds it back.
    t.Env->Answer = [](const std::string&, int n) { return n != 1; };
    EXPECT_EQ(t.Session->DoReset(0, false), PramixFW::NoError);
    // A second 85 50 would restart the device again, so the command may go out once only.
    EXPECT_EQ(sim.Requests("CMD 8550").size(), 1u);
    EXPECT_TRUE(t.Session->FResetDone);
    // A caller has to open the device again after a reset.
    EXPECT_FALSE(device->PortOpen());
}

TEST(NetworkReset, UnconfirmedResetClosesThePortAndCountsAsSent) {
    TSessionUnderTest t;
    // Nothing listens at this address: the reset command cannot be sent.
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.12.23", "");
    t.Session->SetBaseDevice(device);
    EXPECT_EQ(t.Session->DoReset(0, false), PramixFW::NoError);
    // The pings go on for the full 350 and the result is still NoError, as in the wait whose
    // second argument is true.
    EXPECT_EQ(t.Env->Pings["127.0.12.23"], 350);
}

} // namespace
