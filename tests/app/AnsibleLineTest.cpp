// The production-line example of the Ansible module, run with ansible-playbook
// against localhost (connection local) as two stations, whose devices are ESP
// devices that pramix-sim hosts on USB and an address where no device
// answers: the first run writes the configuration (changed), the second finds
// it set (unchanged), the failing device fails its own item and not the
// others, and both stations' histories end up in one file on the controller.

#include "app/FwFiles.h"
#include "base/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

using testing::HasSubstr;
using testing::Not;

namespace {

const char* const Playbook = PRAMIX_SOURCE_DIR "/packaging/ansible/example/production-line.yml";
const char* const Library = PRAMIX_SOURCE_DIR "/packaging/ansible/library";
const char* const AnsiblePlaybook = "/usr/bin/ansible-playbook";
// Loopback, and nothing listens there: the device that fails.
const char* const Missing = "127.0.28.9";

std::string Section(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(AnsibleProductionLine, FirstRunChangesSecondFindsItSetAndAFailingDeviceFailsAlone) {
    if (!std::filesystem::exists(AnsiblePlaybook))
        GTEST_SKIP() << "ansible-core is not installed";
    TTempDir folder;
    folder.Write("inventory.ini", "[line]\n"
                                  "station-a pramix_devices='[\"00ABCDE1\"]' pramix_history_db=" +
                                      folder.File("a.sqlite") +
                                      "\n"
                                      "station-b pramix_devices='[\"00ABCDE2\", \"" +
                                      Missing +
                                      "\"]' pramix_history_db=" + folder.File("b.sqlite") +
                                      "\n"
                                      "[line:vars]\n"
                                      "ansible_connection=local\n"
                                      "ansible_python_interpreter=/usr/bin/python3\n"
                                      "pramix_fw=" +
                                      folder.File("fw.sh") +
                                      "\n"
                                      "pramix_settings={\"baud_rate\": 9600}\n"
                                      "pramix_history_file=" +
                                      folder.File("line-history.json") + "\n");
    // pramix-fw gets the preloads that the simulator set (the emulated USB
    // bus); ansible's python runs without them.
    const std::string fw = folder.Write(
        "fw.sh", std::string("#!/bin/sh\nexec /usr/bin/env LD_PRELOAD=\"$PRAMIX_PRELOAD\" ") +
                     PRAMIX_FW_PROGRAM + " \"$@\"\n");
    std::filesystem::permissions(fw, std::filesystem::perms::owner_all);
    const std::string run = std::string(AnsiblePlaybook) + " -i " + folder.File("inventory.ini") +
                            " " + Playbook + " 2>&1";
    const std::string script = "export PRAMIX_PRELOAD=\"$LD_PRELOAD\"; export LD_PRELOAD=; "
                               "echo first:; " +
                               run + "; echo second:; " + run + "; echo device:; " + fw +
                               " --json --no-log config 00ABCDE2";
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb",
                                             "esp",
                                             "--serial",
                                             "00ABCDE1",
                                             "--usb",
                                             "esp",
                                             "--serial",
                                             "00ABCDE2",
                                             "--",
                                             "/usr/bin/env",
                                             "ASAN_OPTIONS=detect_leaks=0",
                                             "PATH=/usr/bin:/bin",
                                             "HOME=" + folder.Path(),
                                             "ANSIBLE_HOME=" + folder.File("ansible"),
                                             "ANSIBLE_LOCAL_TEMP=" + folder.File("tmp"),
                                             "ANSIBLE_NOCOLOR=1",
                                             "ANSIBLE_FORKS=1",
                                             "ANSIBLE_RETRY_FILES_ENABLED=0",
                                             std::string("ANSIBLE_LIBRARY=") + Library,
                                             "/bin/sh",
                                             "-c",
                                             script});
    ASSERT_TRUE(result.Started);

    const std::string device = Section(result.Output, "device:", "\n}");
    const nlohmann::json config =
        nlohmann::json::parse(device.substr(device.find('{')), nullptr, false);
    EXPECT_EQ(config["baud_rate"], 9600) << "the device did not get the setting";

    const std::string first = Section(result.Output, "first:", "second:");
    const std::string second = Section(result.Output, "second:", "device:");
    EXPECT_THAT(first, HasSubstr("changed: [station-a] => (item=00ABCDE1)")) << result.Output;
    EXPECT_THAT(first, HasSubstr("changed: [station-b] => (item=00ABCDE2)"));
    EXPECT_THAT(second, HasSubstr("ok: [station-a] => (item=00ABCDE1)")) << result.Output;
    EXPECT_THAT(second, HasSubstr("ok: [station-b] => (item=00ABCDE2)"));
    for (const std::string& pass : {first, second}) {
        EXPECT_THAT(pass, HasSubstr(std::string("failed: [station-b] (item=") + Missing + ")"));
        EXPECT_THAT(pass, HasSubstr("Open error"));
        EXPECT_THAT(pass, Not(HasSubstr("failed: [station-a]")));
        EXPECT_THAT(pass, testing::ContainsRegex("station-a +: ok=3 .* failed=0"));
    }

    const nlohmann::json line =
        nlohmann::json::parse(ReadFile(folder.File("line-history.json")), nullptr, false);
    ASSERT_TRUE(line.is_object()) << ReadFile(folder.File("line-history.json"));
    // Each station's own record, newest first: two configuration writes of
    // its device (set, then already set). The failing device was never
    // reached: nothing was written to it, and it has no row.
    for (const auto& [station, serial] :
         {std::pair<std::string, std::string>{"station-a", "00ABCDE1"},
          {"station-b", "00ABCDE2"}}) {
        const nlohmann::json& rows = line[station];
        ASSERT_EQ(rows.size(), 2u) << line.dump(1);
        for (const nlohmann::json& row : rows) {
            EXPECT_EQ(row["address"], serial);
            EXPECT_EQ(row["operation"], "config");
            EXPECT_EQ(row["front_end"], "pramix-fw");
        }
        EXPECT_EQ(rows[0]["changed"], false) << station;
        EXPECT_EQ(rows[1]["changed"], true) << station;
    }
}

} // namespace
