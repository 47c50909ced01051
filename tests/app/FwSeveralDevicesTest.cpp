// pramix-fw with several devices side by side, against simulated network
// devices on loopback, in this process with session environments whose pings
// follow a script: what each device received, one answer per device, the
// summary, the exit status, the log files per device and the log named when
// a device fails.

#include "app/CtrlC.h"
#include "app/FwCommandLine.h"
#include "app/FwFiles.h"
#include "app/FwJsonOutput.h"
#include "device/CaseName.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <sstream>

namespace {

struct TSeveralRun {
    int ExitCode = -1;
    std::vector<nlohmann::json> Answers; // one per output line
    std::string Output;
    std::string Errors;
};

// pramix-fw with `arguments` in this process; settings and logs in `folder`
// (logs in its "Debug/"). Each session gets an environment of its own that
// allows the placeholder flash routine and whose device is gone at the first
// ping after its restart and back at the next.
TSeveralRun RunFwIn(const TTempDir& folder, const std::vector<std::string>& arguments) {
    TFwSetup setup;
    setup.Environments = [] {
        auto environment = std::make_unique<TQuickEnvironment>();
        environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
        environment->Answer = [](const std::string&, int n) { return n % 2 == 0; };
        return environment;
    };
    setup.Folders = {folder.Path() + "/", folder.Path() + "/Debug/"};
    std::ostringstream out;
    std::ostringstream err;
    TSeveralRun run;
    run.ExitCode = RunFwCommandLine(WithLogin(arguments), out, err, setup);
    run.Output = out.str();
    run.Errors = err.str();
    // Plain answers are not kept for the schema check.
    if (run.Output.rfind("{", 0) == 0)
        run.Answers = JsonLines(run.Output);
    return run;
}

// The files of the log folder whose names start with `prefix`.
std::vector<std::string> LogFiles(const TTempDir& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("Debug"), error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

// Where the summary table's header line starts in `text`, or npos: a message
// line may hold the word "device" as well.
std::size_t SummaryStart(const std::string& text) {
    std::smatch header;
    if (!std::regex_search(text, header,
                           std::regex("(^|\n)device +result +seconds +verification +firmware\n")))
        return std::string::npos;
    return static_cast<std::size_t>(header.position(0)) + header.length(1);
}

// The answer of `device` among the answers of a run.
nlohmann::json AnswerOf(const TSeveralRun& run, const std::string& device) {
    for (const nlohmann::json& answer : run.Answers)
        if (answer.is_object() && answer.value("device", "").find(device) != std::string::npos)
            return answer;
    return nlohmann::json();
}

TEST(FwSeveralDevices, UpdatesEveryDeviceAndReportsTheOneThatFailed) {
    TRunningSim first(SimAt("127.0.21.11"));
    TRunningSim second(SimAt("127.0.21.12"));
    // Nothing listens on 127.0.21.13: that device cannot be opened.
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 20);
    const TSeveralRun run = RunFwIn(folder, {"--json", "--log", "update", app.file, "127.0.21.11",
                                             "127.0.21.12", "127.0.21.13"});
    // Both reachable devices hold the file, whatever happened to the third.
    EXPECT_EQ(first.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes) << run.Errors;
    EXPECT_EQ(second.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes) << run.Errors;
    EXPECT_EQ(run.ExitCode, FwExitDeviceError);
    ASSERT_EQ(run.Answers.size(), 3u) << run.Output;
    for (const char* device : {"127.0.21.11", "127.0.21.12"}) {
        const nlohmann::json answer = AnswerOf(run, device);
        EXPECT_EQ(answer["result"], PramixFW::NoError) << device << "\n" << run.Errors;
        EXPECT_EQ(answer["verified"], true) << device;
        EXPECT_EQ(answer["verification"], "read back") << device;
        EXPECT_EQ(answer["bytes"], app.bytes.size()) << device;
    }
    EXPECT_EQ(AnswerOf(run, "127.0.21.13")["result"], PramixFW::OpenError);
    // The summary: a header and one line per device, in the order given.
    const std::size_t table = SummaryStart(run.Errors);
    ASSERT_NE(table, std::string::npos) << run.Errors;
    const std::string summary = run.Errors.substr(table);
    EXPECT_LT(summary.find("127.0.21.11"), summary.find("127.0.21.12"));
    EXPECT_LT(summary.find("127.0.21.12"), summary.find("127.0.21.13"));
    EXPECT_NE(summary.find("127.0.21.13  " + std::to_string(PramixFW::OpenError)),
              std::string::npos)
        << summary;
    // A main log per device, each with its own device only; the failing one
    // is named on the error stream.
    for (const char* device : {"127.0.21.11", "127.0.21.12", "127.0.21.13"}) {
        const std::vector<std::string> logs = LogFiles(folder, std::string("pramix-fw_") + device);
        ASSERT_EQ(logs.size(), 1u) << device;
        const std::string text = ReadFile(logs.front());
        EXPECT_NE(text.find(device), std::string::npos) << device;
        for (const char* other : {"127.0.21.11", "127.0.21.12", "127.0.21.13"}) {
            if (std::string(other) != device) {
                EXPECT_EQ(text.find(other), std::string::npos) << other << " in " << logs.front();
            }
        }
        EXPECT_EQ(LogFiles(folder, std::string("Stream_pramix-fw_") + device).size(), 1u);
    }
    const std::string failed = LogFiles(folder, "pramix-fw_127.0.21.13").front();
    EXPECT_NE(run.Errors.find("[127.0.21.13] log: " + failed), std::string::npos) << run.Errors;
    EXPECT_EQ(run.Errors.find("log: " + LogFiles(folder, "pramix-fw_127.0.21.11").front()),
              std::string::npos);
}

TEST(FwSeveralDevices, UpdatesESPDevicesSideBySideWithAPlainSummary) {
    std::vector<std::unique_ptr<TRunningSim>> sims;
    const std::vector<std::string> addresses{"127.0.21.21", "127.0.21.22", "127.0.21.23"};
    for (const std::string& address : addresses) {
        TSimOptions options = SimAt(address, TSimPeer::ESP);
        options.ProgramMs = 1;
        sims.push_back(std::make_unique<TRunningSim>(options));
    }
    TTempDir folder;
    const std::string image = ESPAppImageOfSize(5000, 7);
    std::vector<std::string> arguments{"update", folder.Write("fw.bin", image)};
    arguments.insert(arguments.end(), addresses.begin(), addresses.end());
    const TSeveralRun run = RunFwIn(folder, arguments);
    for (const auto& sim : sims)
        EXPECT_EQ(sim->Device().EspProgrammed(), image) << run.Errors;
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    // Plain answers, then the table on the output stream: no device failed,
    // so no log is named; without a settings file no log is written.
    const std::size_t table = SummaryStart(run.Output);
    ASSERT_NE(table, std::string::npos) << run.Output;
    for (const std::string& address : addresses)
        EXPECT_NE(run.Output.find(address, table), std::string::npos) << run.Output;
    EXPECT_EQ(run.Errors.find("log: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.File("Debug")));
}

TEST(FwSeveralDevices, CtrlCCancelsEveryDeviceWithItsCleanUpReset) {
    TRunningSim first(SimAt("127.0.21.31"));
    TRunningSim second(SimAt("127.0.21.32"));
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 4000);
    const std::string firstFlash = first.Device().Flash();
    const std::string secondFlash = second.Device().Flash();
    TSeveralRun run;
    {
        // Ctrl+C once both devices are in their user-code transfer.
        const TCtrlCWhen ctrlC([&] {
            return first.Requests("CMD 8520").size() >= 80 &&
                   second.Requests("CMD 8520").size() >= 80;
        });
        run = RunFwIn(folder, {"--json", "update", app.file, "127.0.21.31", "127.0.21.32"});
    }
    EXPECT_EQ(run.ExitCode, 130) << run.Errors;
    EXPECT_TRUE(first.Device().Flash() == firstFlash);
    EXPECT_TRUE(second.Device().Flash() == secondFlash);
    for (TRunningSim* sim : {&first, &second}) {
        EXPECT_TRUE(sim->Requests("CMD 8530").empty());
        // The clean-up reset.
        EXPECT_FALSE(sim->Requests("RESTART").empty());
    }
    for (const char* device : {"127.0.21.31", "127.0.21.32"})
        EXPECT_EQ(AnswerOf(run, device)["result"], PramixFW::Canceled) << device;
}

TEST(FwSeveralDevices, ConfiguresEveryDeviceWithTheSameSettingsAndReadsThemBack) {
    TSimOptions coldFire = SimAt("127.0.21.61");
    coldFire.Password = 0x1234ABCD;
    TRunningSim first(coldFire);
    TRunningSim second(SimAt("127.0.21.62", TSimPeer::ESP));
    const std::string before = first.Device().Config().Block();
    const std::optional<std::int32_t> maskBefore = second.Device().Config().Integer(3);
    TTempDir folder;
    const TSeveralRun set =
        RunFwIn(folder, {"--json", "config", "127.0.21.61", "127.0.21.62", "--set",
                         "can_tx_id=2047", "--set", "subnet_mask=255.255.0.0", "--login-file",
                         folder.Write("login", "1234abcd\n")});
    // Both families hold the same settings, each in its own form.
    const std::string block = first.Device().Config().Block();
    EXPECT_EQ(block.substr(56, 4), std::string("\xFF\xFF\0\0", 4)) << set.Errors;
    EXPECT_EQ(block.substr(72, 4), std::string("\0\0\x07\xFF", 4));
    EXPECT_EQ(block.substr(0, 56), before.substr(0, 56));
    EXPECT_EQ(second.Device().Config().Integer(6), 2047) << set.Errors;
    EXPECT_NE(second.Device().Config().Integer(3), maskBefore); // as read back below
    EXPECT_EQ(set.ExitCode, FwExitSuccess) << set.Errors;
    ASSERT_EQ(set.Answers.size(), 2u) << set.Output;
    for (const char* device : {"127.0.21.61", "127.0.21.62"})
        EXPECT_EQ(AnswerOf(set, device)["config"], "set") << device;

    const TSeveralRun read = RunFwIn(folder, {"--json", "config", "127.0.21.61", "127.0.21.62"});
    EXPECT_EQ(read.ExitCode, FwExitSuccess) << read.Errors;
    ASSERT_EQ(read.Answers.size(), 2u) << read.Output;
    for (const char* device : {"127.0.21.61", "127.0.21.62"}) {
        EXPECT_EQ(AnswerOf(read, device)["can_tx_id"], 2047) << device;
        EXPECT_EQ(AnswerOf(read, device)["subnet_mask"], "255.255.0.0") << device;
    }
    EXPECT_NE(SummaryStart(read.Errors), std::string::npos) << read.Errors;
}

// What names one device, and clearing, go to one device at a time: refused
// before any device is opened.
TEST(FwSeveralDevices, SettingsThatNameOneDeviceAreRefusedForSeveral) {
    TRunningSim first(SimAt("127.0.21.71", TSimPeer::ESP));
    TRunningSim second(SimAt("127.0.21.72", TSimPeer::ESP));
    TTempDir folder;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--set", "ip_address=127.0.21.80"}, "ip_address: names one device"},
        {{"--set", "host_name=plv-a", "--set", "baud_rate=9600"}, "host_name: names one device"},
        {{"--set", "nick_name=Line 3"}, "nick_name: names one device"},
        {{"--clear-all", "--yes"}, "--clear-all: one device at a time"},
    };
    for (const auto& [options, message] : cases) {
        std::vector<std::string> arguments{"config", "127.0.21.71", "127.0.21.72"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const TSeveralRun run = RunFwIn(folder, arguments);
        EXPECT_EQ(run.ExitCode, FwExitUserError) << message;
        EXPECT_NE(run.Errors.find(message), std::string::npos) << run.Errors;
    }
    for (TRunningSim* sim : {&first, &second})
        EXPECT_TRUE(sim->Requests("").empty());
}

struct TLogSwitchCase {
    const char* name;
    const char* address;  // one per case: the cases may run side by side
    const char* settings; // content of the settings file; none when null
    std::vector<std::string> options;
    bool mainLog;
    bool streamLog;
};

class FwLogSwitches : public testing::TestWithParam<TLogSwitchCase> {};

// The window's switches in the settings file decide, --log and --no-log
// override them; the settings file is only read.
TEST_P(FwLogSwitches, DecideWhichLogsAreWritten) {
    const std::string address = GetParam().address;
    TRunningSim sim(SimAt(address));
    TTempDir folder;
    const std::string settings = folder.File("Pramix_FirmwareUpload.ini");
    if (GetParam().settings != nullptr)
        folder.Write("Pramix_FirmwareUpload.ini", GetParam().settings);
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {"info", address});
    const TSeveralRun run = RunFwIn(folder, arguments);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(LogFiles(folder, "pramix-fw_" + address).size(), GetParam().mainLog ? 1u : 0u);
    EXPECT_EQ(LogFiles(folder, "Stream_pramix-fw_" + address).size(),
              GetParam().streamLog ? 1u : 0u);
    EXPECT_EQ(LogFiles(folder, "StreamDbg_pramix-fw_" + address).size(),
              GetParam().streamLog ? 1u : 0u);
    if (GetParam().settings == nullptr)
        EXPECT_FALSE(std::filesystem::exists(settings));
    else
        EXPECT_EQ(ReadFile(settings), GetParam().settings);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, FwLogSwitches,
    testing::Values(TLogSwitchCase{"NoSettingsFile", "127.0.21.41", nullptr, {}, false, false},
                    TLogSwitchCase{"DebugLog", "127.0.21.42", "Debug_Log=True\n", {}, true, false},
                    TLogSwitchCase{
                        "DebugStream", "127.0.21.43", "Debug_Stream=True\n", {}, false, true},
                    TLogSwitchCase{"LogOption", "127.0.21.44", nullptr, {"--log"}, true, true},
                    TLogSwitchCase{"NoLogOption",
                                   "127.0.21.45",
                                   "Debug_Log=True\nDebug_Stream=True\n",
                                   {"--no-log"},
                                   false,
                                   false}),
    TCaseName());

TEST(FwSeveralDevices, ALoneFailingDeviceNamesItsLog) {
    TTempDir folder;
    // Nothing listens on 127.0.21.51.
    const TSeveralRun run = RunFwIn(folder, {"--log", "reset", "127.0.21.51"});
    EXPECT_EQ(run.ExitCode, FwExitDeviceError);
    const std::vector<std::string> logs = LogFiles(folder, "pramix-fw_127.0.21.51");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(run.Errors.find("log: " + logs.front() + "\n"), std::string::npos) << run.Errors;
    // A lone device has no summary table and no label in front of its lines.
    EXPECT_EQ(SummaryStart(run.Output), std::string::npos) << run.Output;
    EXPECT_EQ(run.Errors.find("[127.0.21.51]"), std::string::npos) << run.Errors;
}

} // namespace
