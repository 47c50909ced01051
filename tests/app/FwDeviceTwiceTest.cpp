// One device named twice in one pramix-fw command, by the same address, by
// its address and a host name that resolves to it, or by two host names of
// it: refused before any device is opened. Host names resolve through the
// session environment's table, never through a name server.

#include "app/FwFiles.h"
#include "app/FwInProcess.h"
#include "device/CaseName.h"
#include "net/SimulatedDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

struct TTwiceCase {
    const char* name;
    // The devices after the command; "<a>" is the simulated device's address.
    std::vector<std::string> devices;
    bool update; // update FILE, else info
    std::string address;
};

class FwDeviceTwice : public testing::TestWithParam<TTwiceCase> {};

TEST_P(FwDeviceTwice, IsRefusedBeforeAnyDeviceIsOpened) {
    const TTwiceCase& c = GetParam();
    TRunningSim sim(SimAt(c.address));
    TTempDir folder;
    std::vector<std::string> arguments{c.update ? "update" : "info"};
    if (c.update)
        arguments.push_back(WriteApplication(folder, 4).file);
    for (std::string device : c.devices)
        arguments.push_back(device == "<a>" ? c.address : device);
    auto environment = RestartingDevices();
    environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
    environment->Hosts["line-3"] = {c.address};
    environment->Hosts["line-3.lan"] = {c.address};
    environment->Hosts["elsewhere"] = {"127.0.62.250"};

    const TFwRun run = RunFwJson(WithLogin(arguments), std::move(environment));

    EXPECT_THAT(sim.Device().Requests(), testing::IsEmpty());
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    EXPECT_THAT(run.Errors, testing::HasSubstr("name the same device (address " + c.address +
                                               "); give each device once"));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FwDeviceTwice,
    testing::Values(TTwiceCase{"SameAddressTwice", {"<a>", "<a>"}, true, "127.0.62.1"},
                    TTwiceCase{"AddressAndHostName", {"<a>", "line-3"}, true, "127.0.62.2"},
                    TTwiceCase{
                        "TwoHostNames", {"line-3.lan", "elsewhere", "line-3"}, true, "127.0.62.3"},
                    TTwiceCase{"ReadsToo", {"line-3", "<a>"}, false, "127.0.62.4"}),
    TCaseName());

// Two devices that differ run as before: the check compares what the texts
// name, not how they read.
TEST(FwDeviceTwice, TwoDevicesAreBothRun) {
    TRunningSim first(SimAt("127.0.62.5"));
    TRunningSim second(SimAt("127.0.62.6"));
    auto environment = RestartingDevices();
    environment->Hosts["line-6"] = {"127.0.62.6"};
    const TFwRun run = RunFwJson({"info", "127.0.62.5", "line-6"}, std::move(environment));
    EXPECT_FALSE(first.Device().Requests().empty());
    EXPECT_FALSE(second.Device().Requests().empty());
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
}

} // namespace
