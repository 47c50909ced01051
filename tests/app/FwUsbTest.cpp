// The program pramix-fw end to end over USB: it runs unmodified under
// pramix-sim, which hosts emulated ColdFire and ESP devices and an HID
// bootloader for it, and lists, reads, resets, updates and switches them
// through its own libusb. Read through its JSON output and the flash files
// that the simulator writes after programming.

#include "app/FwCommandLine.h"
#include "app/FwFiles.h"
#include "base/ChildProcess.h"
#include "device/CaseName.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/FirmwareResult.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/FwJsonOutput.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using testing::HasSubstr;

namespace {

// pramix-sim with `devices` (its --usb options), running pramix-fw with
// `arguments`. Both programs are named by their paths and find no other
// program. A device text that discovery misses would be looked up as a host
// name: the test command runs the tests where names resolve from a hosts
// file only (scripts/resolve-from-files), so no name server is asked.
TChildProcessResult RunFwOverUsb(std::vector<std::string> devices,
                                 const std::vector<std::string>& arguments) {
    devices.push_back("--");
    devices.push_back(PRAMIX_FW_PROGRAM);
    devices.insert(devices.end(), arguments.begin(), arguments.end());
    const char* const path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "";
    setenv("PATH", "/nonexistent", 1);
    TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, devices);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_TRUE(result.Started);
    return result;
}

TEST(FwProgramUsb, ListShowsTheHostedDevices) {
    const TChildProcessResult result = RunFwOverUsb(
        {"--usb", "coldfire", "--serial", "00C0FFEE", "--usb", "esp", "--serial", "00ABCDEF_Bench"},
        {"--json", "list"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    const std::vector<nlohmann::json> list = JsonLines(result.Output);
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
    const nlohmann::json info = JsonAnswer(result.Output);
    EXPECT_EQ(info["result"], PramixFW::NoError);
    EXPECT_EQ(info["firmware_version"], GetParam().firmwareVersion);
    EXPECT_EQ(info["firmware_date"], "2024-06-03");
    EXPECT_EQ(info["fpga_version"], "240101.01");
    EXPECT_EQ(info["serial_number"], 0x00ABCDEF);
    EXPECT_EQ(info["serial_number_hex"], "00ABCDEF");
    if (GetParam().usersListed)
        EXPECT_EQ(info["connected_users"], nlohmann::json::array({"usb (me)"}));
    else
        EXPECT_EQ(info["connected_users"], nlohmann::json::array());
}

TEST_P(FwProgramUsbInfo, ReadsTheConfigurationRecordOfTheHostedDevice) {
    const TChildProcessResult result =
        RunFwOverUsb({"--usb", GetParam().kind, "--serial", "00ABCDEF_Lab"},
                     {"--json", "config", "00ABCDEF_Lab"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    const nlohmann::json config = JsonAnswer(result.Output);
    EXPECT_EQ(config["result"], PramixFW::NoError);
    EXPECT_EQ(config["valid"], true);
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
    const nlohmann::json reset = JsonAnswer(result.Output);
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
                    // A ColdFire device back under another serial number: FwUsbReturnTest
                    // (the lookups of a device that is not back take a minute here).
                    // Beside an attached device that it must not take for the one it waits for.
                    TUsbResetCase{"OldBootloaderBackUnderANewSerialNumber",
                                  {"--usb", "coldfire", "--serial", "00C0FFEE", "--usb",
                                   "bootloader", "--serial", "V1.0_Boot", "--serial-after-reset",
                                   "00C0FFEF"},
                                  "V1.0_Boot",
                                  PramixFW::NoError,
                                  FwExitSuccess}),
    TCaseName());

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Updates of hosted devices; the simulated ColdFire device takes the
// placeholder flash routine.
class FwProgramUsbUpdate : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("PRAMIX_ALLOW_PLACEHOLDER_ROUTINE", "1", 1); }

    // pramix-sim with one device of `kind` (and `options`) that writes its
    // flash file, running pramix-fw --json with `arguments`.
    nlohmann::json Run(const char* kind, std::vector<std::string> options,
                       std::vector<std::string> arguments, int exitCode) {
        std::vector<std::string> devices{"--usb",    kind,           "--serial",
                                         "00C0FFEE", "--flash-file", FlashFile};
        devices.insert(devices.end(), options.begin(), options.end());
        arguments.insert(arguments.begin(), "--json");
        arguments.push_back("00C0FFEE");
        const TChildProcessResult result = RunFwOverUsb(devices, arguments);
        EXPECT_EQ(result.ExitCode, exitCode) << result.Output;
        return JsonAnswer(result.Output);
    }

    TTempDir Folder;
    const std::string FlashFile = Folder.File("flash.bin");
};

TEST_F(FwProgramUsbUpdate, WritesAColdFireApplicationThatTheFlashThenHolds) {
    const TApplication app = WriteApplication(Folder, 100);
    const nlohmann::json answer = Run("coldfire", {}, {"update", app.file}, FwExitSuccess);
    EXPECT_EQ(answer["result"], PramixFW::NoError);
    EXPECT_EQ(answer["verified"], true);
    EXPECT_EQ(answer["verification"], "read back");
    EXPECT_EQ(answer["bytes"], app.bytes.size());
    EXPECT_EQ(ReadFile(FlashFile).substr(0x4000, app.bytes.size()), app.bytes);
}

TEST_F(FwProgramUsbUpdate, ADryRunProgramsNothing) {
    const TApplication app = WriteApplication(Folder, 10);
    const nlohmann::json answer =
        Run("coldfire", {}, {"update", "--dry-run", app.file}, FwExitSuccess);
    EXPECT_EQ(answer["result"], PramixFW::NoError);
    EXPECT_EQ(answer["bytes"], 0);
    EXPECT_FALSE(std::filesystem::exists(FlashFile));
}

// The bootloader is written, and the device must be powered off and on.
TEST_F(FwProgramUsbUpdate, ABootloaderIntoADeviceInItsBootloaderNeedsARepower) {
    const TApplication boot = WriteApplication(Folder, 16, 0x0000, "PLV_SWC_boot.s19");
    const nlohmann::json answer = Run("coldfire", {"--bootloader"},
                                      {"update", "--bootloader", boot.file}, FwExitRepowerNeeded);
    EXPECT_EQ(answer["result"], PramixFW::RepowerNeeded);
    EXPECT_EQ(ReadFile(FlashFile).substr(0, boot.bytes.size()), boot.bytes);
}

TEST_F(FwProgramUsbUpdate, WritesAnESPImageByteForByte) {
    const std::string image = ESPAppImageOfSize(3000, 9);
    const nlohmann::json answer =
        Run("esp", {}, {"update", Folder.Write("fw.bin", image)}, FwExitSuccess);
    EXPECT_EQ(answer["result"], PramixFW::NoError);
    EXPECT_EQ(answer["bytes"], image.size());
    EXPECT_EQ(ReadFile(FlashFile), image);
}

TEST_F(FwProgramUsbUpdate, FactorySwitchesAnESPDeviceBack) {
    const nlohmann::json answer = Run("esp", {}, {"factory"}, FwExitSuccess);
    EXPECT_EQ(answer["result"], PramixFW::NoError);
    EXPECT_TRUE(std::filesystem::exists(FlashFile + ".factory"));
}

// One hosted device named by two spellings of its serial number: refused
// before it is opened, nothing programmed.
TEST_F(FwProgramUsbUpdate, ADeviceNamedTwiceIsRefused) {
    const TApplication app = WriteApplication(Folder, 4);
    const TChildProcessResult result =
        RunFwOverUsb({"--usb", "coldfire", "--serial", "00C0FFEE", "--flash-file", FlashFile},
                     {"--json", "--no-log", "update", app.file, "00C0FFEE", "c0ffee"});
    EXPECT_FALSE(std::filesystem::exists(FlashFile));
    EXPECT_EQ(result.ExitCode, FwExitUserError) << result.Output;
}

// Two hosted ColdFire devices updated side by side, each with a session of
// its own on its own connection thread: both flash files hold the file.
TEST_F(FwProgramUsbUpdate, WritesTwoColdFireDevicesSideBySide) {
    const TApplication app = WriteApplication(Folder, 100);
    const std::string secondFlash = Folder.File("flash2.bin");
    const TChildProcessResult result =
        RunFwOverUsb({"--usb", "coldfire", "--serial", "00C0FFE1", "--flash-file", FlashFile,
                      "--usb", "coldfire", "--serial", "00C0FFE2", "--flash-file", secondFlash},
                     {"--json", "--no-log", "update", app.file, "00C0FFE1", "00C0FFE2"});
    for (const std::string& flash : {FlashFile, secondFlash}) {
        const std::string bytes = ReadFile(flash);
        EXPECT_TRUE(bytes.size() >= 0x4000 + app.bytes.size() &&
                    bytes.substr(0x4000, app.bytes.size()) == app.bytes)
            << flash;
    }
    EXPECT_EQ(result.ExitCode, FwExitSuccess) << result.Output;
    std::vector<std::string> devices;
    for (const nlohmann::json& answer : JsonLines(result.Output)) {
        const std::string line = answer.dump();
        EXPECT_EQ(answer["result"], PramixFW::NoError) << line;
        EXPECT_EQ(answer["verified"], true) << line;
        devices.push_back(answer.value("device", ""));
    }
    ASSERT_EQ(devices.size(), 2u) << result.Output;
    EXPECT_THAT(devices[0], HasSubstr("00C0FFE1"));
    EXPECT_THAT(devices[1], HasSubstr("00C0FFE2"));
}

} // namespace
