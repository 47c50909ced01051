// The program pramix-fw end to end over USB: it runs unmodified under
// pramix-sim, which hosts emulated ColdFire and ESP devices and an HID
// bootloader for it, and lists, reads and resets them through its own libusb.
// Read through its JSON output.

#include "app/FwCommandLine.h"
#include "base/ChildProcess.h"
#include "device/CaseName.h"
#include "firmware/FirmwareResult.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testing::HasSubstr;

namespace {

// pramix-sim with `devices` (its --usb options), running pramix-fw with `arguments`.
TChildProcessResult RunFwOverUsb(std::vector<std::string> devices,
                                 const std::vector<std::string>& arguments) {
    devices.push_back("--");
    devices.push_back(PRAMIX_FW_PROGRAM);
    devices.insert(devices.end(), arguments.begin(), arguments.end());
    TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, devices);
    EXPECT_TRUE(result.Started);
    return result;
}

TEST(FwProgramUsb, ListShowsTheHostedDevices) {
    const TChildProcessResult result = RunFwOverUsb(
        {"--usb", "coldfire", "--serial", "00C0FFEE", "--usb", "esp", "--serial", "00ABCDEF_Bench"},
        {"--json", "list"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    const nlohmann::json list = nlohmann::json::parse(result.Output);
    std::vector<std::string> serials;
    for (const nlohmann::json& entry : list)
        if (entry["kind"] == "usb")
            serials.push_back(entry["serial"]);
    EXPECT_THAT(serials, testing::UnorderedElementsAre("00C0FFEE", "00ABCDEF_Bench"));
}

struct TUsbInfoCase {
    const char* name;
    const char* kind; // the --usb option
    int firmwareVersion;
    // A ColdFire device reports its users; over USB an ESP device is not asked.
    bool usersListed;
};

class FwProgramUsbInfo : public testing::TestWithParam<TUsbInfoCase> {};

TEST_P(FwProgramUsbInfo, ReadsTheVersionAndSerialNumberOfTheHostedDevice) {
    const TChildProcessResult result = RunFwOverUsb(
        {"--usb", GetParam().kind, "--serial", "00ABCDEF_Lab"}, {"--json", "info", "00ABCDEF_Lab"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    const nlohmann::json info = nlohmann::json::parse(result.Output);
    EXPECT_EQ(info["result"], PramixFW::NoError);
    EXPECT_EQ(info["firmware_version"], GetParam().firmwareVersion);
    EXPECT_EQ(info["firmware_date"], "2024-06-03");
    EXPECT_EQ(info["fpga_version"], "240101.01");
    EXPECT_EQ(info["serial_number"], 0x00ABCDEF);
    EXPECT_EQ(info["serial_number_hex"], "00ABCDEF");
    const std::string users = info["connected_users"];
    if (GetParam().usersListed)
        EXPECT_THAT(users, HasSubstr("1:  usb (me)"));
    else
        EXPECT_EQ(users, "");
}

TEST_P(FwProgramUsbInfo, ReadsTheConfigurationRecordOfTheHostedDevice) {
    const TChildProcessResult result =
        RunFwOverUsb({"--usb", GetParam().kind, "--serial", "00ABCDEF_Lab"},
                     {"--json", "config", "00ABCDEF_Lab"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    const nlohmann::json config = nlohmann::json::parse(result.Output);
    EXPECT_EQ(config["result"], PramixFW::NoError);
    EXPECT_EQ(config["valid"], 1);
    EXPECT_EQ(config["serial_number"], 0x00ABCDEF);
}

INSTANTIATE_TEST_SUITE_P(Peers, FwProgramUsbInfo,
                         testing::Values(TUsbInfoCase{"ColdFire", "coldfire", 120, true},
                                         TUsbInfoCase{"ESP", "esp", 114, false}),
                         TCaseName());

struct TUsbResetCase {
    const char* name;
    std::vector<std::string> devices;
    const char* device; // the DEVICE argument
    std::int32_t result;
    int exitCode;
};

class FwProgramUsbReset : public testing::TestWithParam<TUsbResetCase> {};

// The device leaves the bus on the reset command and comes back a second
// later; the program looks for it after its five-second pause.
TEST_P(FwProgramUsbReset, WaitsUntilTheDeviceIsBack) {
    const TChildProcessResult result =
        RunFwOverUsb(GetParam().devices, {"--json", "reset", GetParam().device});
    EXPECT_EQ(result.ExitCode, GetParam().exitCode);
    const nlohmann::json reset = nlohmann::json::parse(result.Output);
    EXPECT_EQ(reset["result"], GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FwProgramUsbReset,
    testing::Values(TUsbResetCase{"ColdFire",
                                  {"--usb", "coldfire", "--serial", "00C0FFEE"},
                                  "00C0FFEE",
                                  PramixFW::NoError,
                                  FwExitSuccess},
                    TUsbResetCase{"ESP",
                                  {"--usb", "esp", "--serial", "00C0FFEE"},
                                  "00C0FFEE",
                                  PramixFW::NoError,
                                  FwExitSuccess},
                    // Only the old bootloader is looked for under a new serial number.
                    TUsbResetCase{"ColdFireBackUnderAnotherSerialNumber",
                                  {"--usb", "coldfire", "--serial", "00C0FFEE",
                                   "--serial-after-reset", "00C0FFEF"},
                                  "00C0FFEE",
                                  PramixFW::DeviceMissing,
                                  FwExitDeviceError},
                    // Beside an attached device that it must not take for the one it waits for.
                    TUsbResetCase{"OldBootloaderBackUnderANewSerialNumber",
                                  {"--usb", "coldfire", "--serial", "00C0FFEE", "--usb",
                                   "bootloader", "--serial", "V1.0_Boot", "--serial-after-reset",
                                   "00C0FFEF"},
                                  "V1.0_Boot",
                                  PramixFW::NoError,
                                  FwExitSuccess}),
    TCaseName());

} // namespace
