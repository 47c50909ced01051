// The history of the real pramix-fw, end to end: pramix-sim hosts an emulated
// ESP device on USB and runs a shell with pramix-fw for it. A run killed
// mid-way leaves its row open and interrupted (running while it still ran);
// a database that cannot be written or is damaged is reported and the write
// still succeeds; no form of a password written reaches the database file.

#include "app/FwCommandLine.h"
#include "app/FwFiles.h"
#include "base/ChildProcess.h"
#include "firmware/ESPAppImageMaker.h"
#include "history/HistoryDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

using testing::HasSubstr;

namespace {

const char* const Serial = "00ABCDEF";

// Runs `script` with /bin/sh under pramix-sim, which hosts one ESP device
// with `options`. In the script $FW is pramix-fw and the history database is
// `database`. The shell itself is not built with the sanitizer that is
// preloaded into it: its own memory is not checked.
TChildProcessResult RunScript(const std::string& database, const std::string& script,
                              const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"--usb", "esp", "--serial", Serial};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const std::vector<std::string> shell{"--",
                                         "/usr/bin/env",
                                         "ASAN_OPTIONS=detect_leaks=0",
                                         "PATH=/usr/bin:/bin",
                                         "PRAMIX_HISTORY_DB=" + database,
                                         std::string("FW=") + PRAMIX_FW_PROGRAM,
                                         "/bin/sh",
                                         "-c",
                                         script};
    arguments.insert(arguments.end(), shell.begin(), shell.end());
    TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, arguments);
    EXPECT_TRUE(result.Started);
    return result;
}

// The JSON objects among the lines of `output`.
std::vector<nlohmann::json> JsonLines(const std::string& output) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line.front() == '{')
            objects.push_back(nlohmann::json::parse(line, nullptr, false));
    return objects;
}

// Waits (at most a minute) until FILE has bytes.
std::string WaitForFile(const std::string& file) {
    return "i=0; while [ $i -lt 1200 ] && ! [ -s " + file + " ]; do sleep 0.05; i=$((i+1)); done; ";
}

TEST(FwProgramHistory, AKilledUpdateLeavesAnInterruptedRow) {
    TTempDir folder;
    const std::string image = ESPAppImageOfSize(4000, 5);
    const std::string file = folder.Write("fw.bin", image);
    const std::string flash = folder.File("image.bin");
    const std::string database = folder.File("history.sqlite");
    // The device never reports ready after programming: the update waits
    // until it is killed.
    const TChildProcessResult result = RunScript(
        database,
        "$FW --no-log update " + file + " " + Serial + " >/dev/null 2>&1 & pid=$!; " +
            WaitForFile(flash) + "echo running:; $FW --json history; kill -9 $pid; wait $pid; " +
            "echo killed:; $FW --json history",
        {"--never-ready", "--flash-file", flash});

    EXPECT_EQ(ReadFile(flash), image) << "the device did not get the image\n" << result.Output;
    const std::size_t killed = result.Output.find("killed:");
    ASSERT_NE(killed, std::string::npos) << result.Output;
    const std::vector<nlohmann::json> running = JsonLines(result.Output.substr(0, killed));
    const std::vector<nlohmann::json> after = JsonLines(result.Output.substr(killed));
    ASSERT_EQ(running.size(), 1u) << result.Output;
    ASSERT_EQ(after.size(), 1u) << result.Output;
    EXPECT_EQ(running[0]["state"], "running") << result.Output;
    EXPECT_EQ(after[0]["state"], "interrupted") << result.Output;
    EXPECT_EQ(after[0]["operation"], "update");
    EXPECT_EQ(after[0]["front_end"], "pramix-fw");
    EXPECT_TRUE(after[0]["end"].is_null());
    EXPECT_TRUE(after[0]["operation_result"].is_null());
    EXPECT_EQ(after[0]["id"], running[0]["id"]);
    // What was being written, known from the start.
    EXPECT_EQ(after[0]["file"], file);
    EXPECT_EQ(after[0]["file_size"], image.size());
    EXPECT_EQ(after[0]["address"], Serial);
    EXPECT_EQ(after[0]["device_family"], "ESP");
    EXPECT_EQ(result.ExitCode, FwExitSuccess);
}

struct TUnwritableCase {
    const char* name;
    // Makes the database in `folder` unusable; returns its path.
    std::string (*prepare)(const TTempDir& folder);
    // Wraps the script (a read-only mount for it).
    std::string (*wrap)(const TTempDir& folder, const std::string& script);
    const char* message;
};

std::string AsIs(const TTempDir&, const std::string& script) {
    return script;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class FwProgramHistoryProblems : public testing::TestWithParam<TUnwritableCase> {};

TEST_P(FwProgramHistoryProblems, AreReportedAndTheWriteStillSucceeds) {
    TTempDir folder;
    const std::string database = GetParam().prepare(folder);
    const std::string script = "$FW --no-log config " + std::string(Serial) +
                               " --set baud_rate=9600 2>&1; echo status=$?; " +
                               "$FW --no-log --json config " + Serial;
    const TChildProcessResult result = RunScript(database, GetParam().wrap(folder, script));
    if (result.Output.find("unshare failed") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << result.Output;

    const std::vector<nlohmann::json> answers = JsonLines(result.Output);
    ASSERT_FALSE(answers.empty()) << result.Output;
    EXPECT_EQ(answers.back()["baud_rate"], 9600) << "the device did not get the item";
    EXPECT_THAT(result.Output, HasSubstr("status=0"));
    EXPECT_THAT(result.Output, HasSubstr("warning: History: "));
    EXPECT_THAT(result.Output, HasSubstr(GetParam().message));
    EXPECT_THAT(result.Output, HasSubstr(database));
}

INSTANTIATE_TEST_SUITE_P(
    , FwProgramHistoryProblems,
    testing::Values(TUnwritableCase{"ADamagedFile",
                                    [](const TTempDir& folder) {
                                        return folder.Write("history.sqlite",
                                                            std::string(3000, '\x7F'));
                                    },
                                    AsIs, "moved aside to"},
                    TUnwritableCase{"AFolderThatCannotBeMade",
                                    [](const TTempDir& folder) {
                                        folder.Write("plain", "a file");
                                        return folder.File("plain/history.sqlite");
                                    },
                                    AsIs, "cannot be written"},
                    TUnwritableCase{"AReadOnlyMount",
                                    [](const TTempDir& folder) {
                                        const std::string path = folder.File("ro/history.sqlite");
                                        std::filesystem::create_directory(folder.File("ro"));
                                        THistoryDatabase made(path);
                                        return path;
                                    },
                                    [](const TTempDir& folder, const std::string& script) {
                                        const std::string ro = folder.File("ro");
                                        return "unshare --mount sh -c " +
                                               Quoted("mount --bind " + ro + " " + ro +
                                                      " && mount -o remount,bind,ro " + ro + " " +
                                                      ro + " && { " + script + "; }") +
                                               " || echo unshare failed";
                                    },
                                    "cannot be written"}),
    [](const testing::TestParamInfo<TUnwritableCase>& info) { return info.param.name; });

TEST(FwProgramHistory, ThePasswordWrittenIsInNoFormInTheDatabase) {
    TTempDir folder;
    const std::string database = folder.File("history.sqlite");
    const std::string password = folder.Write("password", "9C3E5A7B\n");
    const TChildProcessResult result =
        RunScript(database, "$FW --no-log --json config " + std::string(Serial) +
                                " --password-file " + password + "; $FW --json history");

    const std::vector<nlohmann::json> answers = JsonLines(result.Output);
    ASSERT_EQ(answers.size(), 2u) << result.Output;
    EXPECT_EQ(answers[0]["result"], 0) << result.Output;
    EXPECT_EQ(answers[0]["config"], "set") << result.Output;
    EXPECT_EQ(answers[1]["operation"], "config");
    EXPECT_EQ(answers[1]["state"], "done");
    // The item by its name only.
    EXPECT_EQ(answers[1]["config_items"], nlohmann::json::array({"password"}));

    const std::vector<std::string> forms{"9C3E5A7B", "9c3e5a7b", "\x9C\x3E\x5A\x7B",
                                         "\x7B\x5A\x3E\x9C", std::to_string(0x9C3E5A7BU)};
    std::string bytes;
    for (const char* suffix : {"", "-wal", "-shm"})
        if (std::filesystem::exists(database + suffix))
            bytes += ReadFile(database + suffix);
    ASSERT_FALSE(bytes.empty());
    for (const std::string& form : forms)
        EXPECT_EQ(bytes.find(form), std::string::npos) << "the password as " << Hex(form);
}

} // namespace
