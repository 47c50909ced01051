// The device password over the network, against simulated devices on
// loopback that ask for a login, with every log of the window open and the
// low-level log on: after a configuration read and write no log holds the
// password, in any form, nor its scrambled login form.

#include "device/CaseName.h"
#include "firmware/PasswordInLogs.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr std::uint32_t Password = 0x5EC2E7A9;

struct TNetworkCase {
    const char* name;
    const char* address;
    TSimPeer peer;
    // The nick name as the device holds it now.
    std::function<std::string(TSimConfigStore&)> stored;
};

class PasswordOverTheNetwork : public testing::TestWithParam<TNetworkCase> {};

TEST_P(PasswordOverTheNetwork, StaysOutOfEveryLog) {
    TLogSet logs;
    ASSERT_TRUE(logs.Consecutive());
    TSimOptions options = SimAt(GetParam().address, GetParam().peer);
    options.Password = Password;
    TRunningSim sim(options);
    auto environment = std::make_unique<TScriptedEnvironment>();
    environment->OnSleep = [](std::uint32_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    TPramixFirmwareClass session(logs.MainID(), std::move(environment));
    session.FLowLevelLog = true;
    session.SetCryptPassword(ScramblePassword(Password));
    auto device = std::make_shared<TPramix_NetworkDevice>(logs.MainID(), 1, GetParam().address, "");
    session.SetBaseDevice(device);
    std::string error;
    ASSERT_EQ(session.GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError) << error;
    TPramix_FlashVariables record = session.FlashVariables();
    record.NickName = "bench-7";
    record.Changed = PramixChanged::NickName;

    EXPECT_EQ(session.SetFlashVariables(false, record), PramixFW::NoError);

    EXPECT_EQ(GetParam().stored(sim.Device().Config()), "bench-7");
    // The write went through the device's login.
    EXPECT_FALSE(sim.Requests("CMD 8512 <password>").empty());
    ExpectNoPassword(logs, Password);
}

INSTANTIATE_TEST_SUITE_P(Devices, PasswordOverTheNetwork,
                         testing::Values(TNetworkCase{"coldfire", "127.0.23.60", TSimPeer::ColdFire,
                                                      [](TSimConfigStore& store) {
                                                          const std::string block = store.Block();
                                                          return block.substr(0, block.find('\0'));
                                                      }},
                                         TNetworkCase{"esp", "127.0.23.61", TSimPeer::ESP,
                                                      [](TSimConfigStore& store) {
                                                          return store.String(0).value_or("");
                                                      }}),
                         TCaseName());

} // namespace
