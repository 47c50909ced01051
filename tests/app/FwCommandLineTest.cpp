// The program pramix-fw end to end: its help and version, the exit status of
// user and device errors, and list and info of simulated network devices,
// read through its JSON output.

#include "app/FwCommandLine.h"
#include "app/FwFiles.h"
#include "base/ChildProcess.h"
#include "device/CaseName.h"
#include "firmware/FirmwareResult.h"
#include "net/SimulatedDevice.h"

#include "app/FwJsonOutput.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testing::HasSubstr;

namespace {

// Runs the built program as a child process, so a check made through it covers the argument
// parser, the session and the exit status together. A start that fails is recorded by EXPECT and
// the result is returned all the same: ASSERT cannot be used in a function that returns a value.
// The caller's own checks then run on that result.
TChildProcessResult RunFw(const std::vector<std::string>& arguments) {
    TChildProcessResult result = RunChildProcess(PRAMIX_FW_PROGRAM, arguments);
    EXPECT_TRUE(result.Started);
    return result;
}

TEST(FwProgram, HelpDocumentsTheExitStatus) {
    const TChildProcessResult result = RunFw({"--help"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    EXPECT_THAT(result.Output, HasSubstr("info DEVICE"));
    EXPECT_THAT(result.Output, HasSubstr("config DEVICE"));
    // The two blanks are part of the match, so a change in the layout of the status table fails
    // the test as well as a change of the number.
    EXPECT_THAT(result.Output, HasSubstr("2  user error"));
}

TEST(FwProgram, HelpNamesTheUpdateCommands) {
    const TChildProcessResult result = RunFw({"--help"});
    EXPECT_THAT(result.Output, HasSubstr("update FILE DEVICE..."));
    EXPECT_THAT(result.Output, HasSubstr("factory DEVICE"));
    EXPECT_THAT(result.Output, HasSubstr("list [HOST...]"));
    EXPECT_THAT(result.Output, HasSubstr("3  bootloader written"));
}

TEST(FwProgram, HelpNamesTheFoldersOfThisCopy) {
    // The build folder is writable: settings and logs stay beside the program.
    const std::string program = PRAMIX_FW_PROGRAM;
    // Keeps the slash: "/b/bin/pramix-fw" gives "/b/bin/". The expectations below append "Debug/"
    // directly to it.
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    const TChildProcessResult result = RunFw({"--help"});
    // The line break pins the end of the line, so nothing may follow the settings folder. The log
    // folder below is matched only up to "Debug/", which leaves the rest of that line open.
    EXPECT_THAT(result.Output, HasSubstr("  settings folder  " + folder + "\n"));
    EXPECT_THAT(result.Output, HasSubstr("  log folder       " + folder + "Debug/"));
}

TEST(FwProgram, HelpOfACommandListsItsOptions) {
    // The command comes before --help here, which must give the help of that command and still
    // count as success.
    const TChildProcessResult result = RunFw({"update", "--help"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    for (const char* option : {"--bootloader", "--dry-run", "--no-verify", "--yes"})
        EXPECT_THAT(result.Output, HasSubstr(option));
}

TEST(FwProgram, VersionNamesTheProgram) {
    const TChildProcessResult result = RunFw({"--version"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    // Only the major version is pinned: a new minor version passes, a step to 6 has to be made
    // here too.
    EXPECT_THAT(result.Output, HasSubstr("pramix-fw 5."));
}

// One command line that has to be refused; the arguments are passed to RunFw unchanged, without
// the program name.
struct TUserErrorCase {
    const char* name;
    std::vector<std::string> arguments;
};

class FwProgramUserError : public testing::TestWithParam<TUserErrorCase> {};

// No simulated device is started. An entry that got past the argument checks and tried to open its
// address would end as a device error, so the user error status also shows that the refusal came
// first.
TEST_P(FwProgramUserError, ExitsWithTheUserErrorStatus) {
    const TChildProcessResult result = RunFw(GetParam().arguments);
    EXPECT_EQ(result.ExitCode, FwExitUserError);
    // A refused command line leaves the captured output empty, so a script that reads it gets no
    // text in place of an answer.
    EXPECT_TRUE(result.Output.empty());
}

// Some entries are a wrong mix of things that are right on their own: --bootloader belongs to
// update and is refused for info, --dry-run is refused for factory, and one new ip_address cannot
// go to two devices. The addresses with a line break or a blank would be well formed after
// trimming; the run would then go on to open the device and miss the expected status.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FwProgramUserError,
    testing::Values(
        TUserErrorCase{"NoCommand", {}}, TUserErrorCase{"UnknownCommand", {"flash"}},
        TUserErrorCase{"InfoWithoutDevice", {"info"}},
        TUserErrorCase{"ConfigWithoutDevice", {"config"}},
        TUserErrorCase{"OneAddressForTwoDevices",
                       {"config", "127.0.12.50", "127.0.12.51", "--set", "ip_address=127.0.12.52"}},
        TUserErrorCase{"DeviceLikeAnOption", {"info", "-c1"}},
        TUserErrorCase{"DeviceWithBlank", {"reset", "a b"}},
        TUserErrorCase{"UnknownOption", {"list", "--all"}},
        // An address is used as written: a line break or blank is not trimmed.
        TUserErrorCase{"AddressWithLineBreak", {"info", "127.0.17.31\n"}},
        TUserErrorCase{"AddressWithTrailingBlank", {"info", "127.0.17.31 "}},
        TUserErrorCase{"UpdateWithoutDevice", {"update", "fw.S19"}},
        TUserErrorCase{"UpdateWithoutFile", {"update"}},
        TUserErrorCase{"LogAndNoLog", {"--log", "--no-log", "info", "127.0.12.70"}},
        TUserErrorCase{"UpdateWithUnknownOption",
                       {"update", "--overwrite", "fw.S19", "127.0.12.70"}},
        TUserErrorCase{"BootloaderOptionOfInfo", {"info", "--bootloader", "127.0.12.70"}},
        TUserErrorCase{"FactoryWithoutDevice", {"factory"}},
        TUserErrorCase{"FactoryWithDryRun", {"factory", "--dry-run", "127.0.12.70"}}),
    TCaseName());

// The expected status is written as a plain number in the table, not as an FwExit constant.
// Scripts depend on these numbers, so renumbering the constants has to fail here.
struct TExitCase {
    const char* name;
    std::int32_t result;
    int status;
};

class FwExitStatus : public testing::TestWithParam<TExitCase> {};

// Calls the mapping directly in this process; neither the program nor a device is needed.
TEST_P(FwExitStatus, FollowsTheSessionResult) {
    EXPECT_EQ(ExitStatusForResult(GetParam().result), GetParam().status);
}

// Wrong input, such as a file that is missing or of the wrong kind, gives 2, as does a cancel;
// trouble with the device gives 1. FlashUnchanged is a success, and RepowerNeeded has status 3 to
// itself. The last row passes a bare 3 as the result and expects 1: a code without a mapping of
// its own becomes a device error and is not passed through as the status.
INSTANTIATE_TEST_SUITE_P(
    Results, FwExitStatus,
    testing::Values(TExitCase{"NoError", PramixFW::NoError, 0},
                    TExitCase{"Unchanged", PramixFW::FlashUnchanged, 0},
                    TExitCase{"Canceled", PramixFW::Canceled, 2},
                    TExitCase{"InvalidParameter", PramixFW::InvalidParameter, 2},
                    TExitCase{"NotAFirmwareFile", PramixFW::NotAFirmwareFile, 2},
                    TExitCase{"OpenError", PramixFW::OpenError, 1},
                    TExitCase{"Timeout", PramixFW::Timeout, 1},
                    TExitCase{"NoReset", PramixFW::NoReset, 1},
                    TExitCase{"HardwareFault", PramixFW::HardwareFault, 1},
                    TExitCase{"FileNotFound", PramixFW::FileNotFound, 2},
                    TExitCase{"NotABootloaderFile", PramixFW::NotABootloaderFile, 2},
                    TExitCase{"ProgrammingOrVerifyFailed", PramixFW::ProgrammingFailed, 1},
                    TExitCase{"DownloadFailed", PramixFW::DownloadFailed, 1},
                    TExitCase{"TooManyUser", PramixFW::TooManyUser, 1},
                    TExitCase{"RepowerNeeded", PramixFW::RepowerNeeded, 3},
                    TExitCase{"Unknown", 3, 1}),
    TCaseName());

// What differs between the simulated peers; the values that both report alike are written out in
// the test body.
struct TInfoCase {
    const char* name;
    TSimPeer peer;
    const char* address;
    int firmwareVersion;
    // The simulated ESP device does not answer the status request.
    bool usersListed;
};

class FwProgramInfo : public testing::TestWithParam<TInfoCase> {};

// The simulator runs in the test process and the program in a child, so the simulator has to exist
// before RunFw and outlive it. The options are copied or read when it is constructed, which is why
// the serial number is set first.
TEST_P(FwProgramInfo, ReadsTheSimulatedDevice) {
    TSimOptions options = SimAt(GetParam().address, GetParam().peer);
    // Starts with a zero byte on purpose. The same value is expected as a plain number (11259375)
    // and as text padded to eight digits, "00ABCDEF"; a lost leading zero would show only in the
    // text.
    options.SerialNumber = 0x00ABCDEF;
    TRunningSim sim(options);
    const TChildProcessResult result = RunFw({"--json", "info", GetParam().address});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    const nlohmann::json info = JsonAnswer(result.Output);
    EXPECT_EQ(info["result"], 0);
    EXPECT_EQ(info["command"], "info");
    EXPECT_EQ(info["device"], GetParam().address);
    EXPECT_EQ(info["label"], "IP: " + std::string(GetParam().address));
    EXPECT_EQ(info["firmware_version"], GetParam().firmwareVersion);
    EXPECT_EQ(info["firmware_date"], "2024-06-03");
    EXPECT_EQ(info["fpga_version"], "240101.01");
    EXPECT_EQ(info["serial_number"], 0x00ABCDEF);
    EXPECT_EQ(info["serial_number_hex"], "00ABCDEF");
    EXPECT_EQ(info["ip_address"], GetParam().address);
    // For the peer without a status answer nothing is checked about this key, not even that it is
    // null.
    if (GetParam().usersListed) {
        // Compares the whole array: the program's own connection, marked "(me)", must be the one
        // entry.
        EXPECT_EQ(info["connected_users"], nlohmann::json::array({"127.0.0.1 (me)"}));
    }
}

// Each peer has a loopback address of its own, so a device left over from one case cannot answer
// for the other.
INSTANTIATE_TEST_SUITE_P(
    Peers, FwProgramInfo,
    testing::Values(TInfoCase{"ColdFire", TSimPeer::ColdFire, "127.0.12.52", 120, true},
                    TInfoCase{"ESP", TSimPeer::ESP, "127.0.12.53", 114, false}),
    TCaseName());

// The two families keep the device name under different keys, so the key is part of the case along
// with the name expected there.
struct TConfigCase {
    const char* name;
    TSimPeer peer;
    const char* address;
    const char* nameKey;
    const char* nickName;
};

class FwProgramConfig : public testing::TestWithParam<TConfigCase> {};

// Reads the simulator's default record. Apart from the name and its key, both families must give
// the same keys and values, although they store them differently.
TEST_P(FwProgramConfig, ReadsTheRecordWithoutWritingToTheDevice) {
    TRunningSim sim(SimAt(GetParam().address, GetParam().peer));
    const TChildProcessResult result = RunFw({"--json", "config", GetParam().address});
    EXPECT_EQ(result.ExitCode, FwExitSuccess) << result.Output;
    const nlohmann::json config = JsonAnswer(result.Output);
    EXPECT_EQ(config["result"], 0);
    EXPECT_EQ(config["valid"], true);
    EXPECT_EQ(config[GetParam().nameKey], GetParam().nickName);
    EXPECT_EQ(config["serial_number"], 0x1A2B3C4D);
    EXPECT_EQ(config["ip_address"], GetParam().address);
    EXPECT_EQ(config["subnet_mask"], "255.255.255.0");
    // A gateway that is not set is reported as null, not as an address of zeros.
    EXPECT_EQ(config["gateway"], nullptr);
    // The key itself must be absent; a null password would fail here too.
    EXPECT_FALSE(config.contains("password"));
    // Nothing written: no block write, no NVS write or clear.
    EXPECT_EQ(sim.Device().Config().Writes(), 0u);
    // The check above looks at the store, this one at the requests received, so a write command
    // that left the store unchanged is caught as well.
    for (const char* write : {"CMD 8522", "CMD 8524", "CMD 8525"})
        EXPECT_TRUE(sim.Requests(write).empty()) << write;
}

INSTANTIATE_TEST_SUITE_P(Peers, FwProgramConfig,
                         testing::Values(TConfigCase{"ColdFire", TSimPeer::ColdFire, "127.0.12.57",
                                                     "nick_name", "SIMDEV"},
                                         TConfigCase{"ESP", TSimPeer::ESP, "127.0.12.58",
                                                     "host_name", "plv-sim"}),
                         TCaseName());

// Nothing is simulated at this address, so the open fails. The answer is printed even so, with
// null for what could not be read.
TEST(FwProgram, InfoOfAnAbsentDeviceIsADeviceError) {
    const TChildProcessResult result = RunFw({"--json", "info", "127.0.12.54"});
    EXPECT_EQ(result.ExitCode, FwExitDeviceError);
    const nlohmann::json info = JsonAnswer(result.Output);
    // "result" holds the session's code, while "exit_status" below repeats the process status that
    // ExitStatusForResult derives from it.
    EXPECT_EQ(info["result"], PramixFW::OpenError);
    EXPECT_EQ(info["firmware_version"], nullptr);
    EXPECT_EQ(info["exit_status"], FwExitDeviceError);
}

// Here "fw.S19" in the arguments is a placeholder that the test replaces with the path of a real
// file.
struct TOperationCase {
    const char* name;
    std::vector<std::string> arguments;
};

class FwProgramOperationOfAnAbsentDevice : public testing::TestWithParam<TOperationCase> {};

// The result object of an update or factory switch, also after an open that failed.
TEST_P(FwProgramOperationOfAnAbsentDevice, IsADeviceErrorWithItsResultObject) {
    // A sound file: its own checks come before the device is opened.
    TTempDir folder;
    // A copy, because the parameter is const and shared by the test instances.
    std::vector<std::string> arguments = GetParam().arguments;
    // Only an argument equal to "fw.S19" is replaced. The factory case has none and runs
    // unchanged, though the file is written for it too.
    std::replace(arguments.begin(), arguments.end(), std::string("fw.S19"),
                 WriteApplication(folder, 4).file);
    const TChildProcessResult result = RunFw(arguments);
    EXPECT_EQ(result.ExitCode, FwExitDeviceError);
    const nlohmann::json answer = JsonAnswer(result.Output);
    // Every case in the table uses this address, so it is written out here.
    EXPECT_EQ(answer["device"], "127.0.12.72");
    EXPECT_EQ(answer["label"], "IP: 127.0.12.72");
    EXPECT_EQ(answer["result"], PramixFW::OpenError);
    EXPECT_EQ(answer["result_text"], "Open error");
    EXPECT_EQ(answer["seconds"], 0.0);
    // No write ran: the outcome keys are there, not known.
    EXPECT_EQ(answer["changed"], false);
    // at() throws on an absent key, so a key that was dropped fails the test instead of passing
    // for null.
    for (const char* key : {"firmware_after", "file_sha256", "verification", "device_state"})
        EXPECT_EQ(answer.at(key), nullptr) << key;
}

// --json stands before the command, right after it and at the very end, and has to work in each
// place. The case with all options shows that a dry run opens the device too: it ends with the
// same open error.
INSTANTIATE_TEST_SUITE_P(
    Commands, FwProgramOperationOfAnAbsentDevice,
    testing::Values(TOperationCase{"Update", {"update", "fw.S19", "127.0.12.72", "--json"}},
                    TOperationCase{"UpdateWithAllOptions",
                                   {"--json", "update", "--bootloader", "--dry-run", "--no-verify",
                                    "--yes", "fw.S19", "127.0.12.72"}},
                    TOperationCase{"Factory", {"factory", "--json", "127.0.12.72"}}),
    TCaseName());

// A ColdFire device has no factory partition: refused with nothing sent.
TEST(FwProgram, FactorySwitchOfAColdFireDeviceIsRefused) {
    // The device is running and can be reached, so the refusal comes from its family and not from
    // a failed open as in the cases above.
    TRunningSim sim(SimAt("127.0.12.73"));
    const TChildProcessResult result = RunFw({"--json", "factory", "127.0.12.73"});
    EXPECT_EQ(result.ExitCode, FwExitUserError);
    const nlohmann::json answer = JsonAnswer(result.Output);
    EXPECT_EQ(answer["result"], PramixFW::InvalidParameter);
    // The switch command must not have reached the device, whatever else was asked of it before
    // the refusal.
    EXPECT_TRUE(sim.Requests("CMD 8531").empty());
}

// No device is started at these addresses. Listing them is a success all the same, unlike info of
// an absent device.
TEST(FwProgram, ListNamesTheAddressesGiven) {
    const TChildProcessResult result = RunFw({"list", "--json", "127.0.12.55", "127.0.12.56"});
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
    // The output of list is read as several JSON objects, not as the single answer that the other
    // commands give.
    const std::vector<nlohmann::json> list = JsonLines(result.Output);
    std::vector<std::string> addresses;
    // Entries of another kind are skipped, so other things that list may find on the machine do
    // not disturb the comparison.
    for (const nlohmann::json& entry : list)
        if (entry["kind"] == "network")
            addresses.push_back(entry["address"]);
    // Compares the whole list, so the order given must be kept and no address may be added or
    // repeated.
    EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.12.55", "127.0.12.56"}));
}

} // namespace
