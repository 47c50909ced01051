// The production-line example of the Ansible module, run with ansible-playbook
// against localhost (connection local) as two stations, whose devices
// pramix-sim hosts on USB, and an address where no device answers. Station a
// updates a ColdFire device, station b writes the configuration of an ESP
// device: the first run changes both (changed), the second finds them as
// asked (unchanged), the failing device fails its own item and not the
// others, and both stations' histories end up in one file on the controller.

#include "app/FwFiles.h"
#include "base/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <tuple>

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
    const TApplication app = WriteApplication(folder, 64);
    const std::string flash = folder.File("flash.bin");
    folder.Write("inventory.ini",
                 "[line]\n"
                 "station-a pramix_devices='[\"00C0FFE1\"]' pramix_firmware=" +
                     app.file + " pramix_history_db=" + folder.File("a.sqlite") +
                     "\n"
                     "station-b pramix_devices='[\"00ABCDE2\", \"" +
                     Missing + "\"]' pramix_settings='{\"baud_rate\": 9600}' pramix_history_db=" +
                     folder.File("b.sqlite") +
                     "\n"
                     "[line:vars]\n"
                     "ansible_connection=local\n"
                     "ansible_python_interpreter=/usr/bin/python3\n"
                     "pramix_fw=" +
                     folder.File("fw.sh") +
                     "\n"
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
    const TChildProcessResult result = RunChildProcess(
        PRAMIX_SIM_PROGRAM,
        {"--usb", "coldfire", "--serial", "00C0FFE1", "--flash-file", flash, "--usb", "esp",
         "--serial", "00ABCDE2", "--", "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
         // The simulator's routine stands in for the
         // maker's.
         "PRAMIX_ALLOW_PLACEHOLDER_ROUTINE=1", "PATH=/usr/bin:/bin", "HOME=" + folder.Path(),
         "ANSIBLE_HOME=" + folder.File("ansible"), "ANSIBLE_LOCAL_TEMP=" + folder.File("tmp"),
         "ANSIBLE_NOCOLOR=1", "ANSIBLE_FORKS=1", "ANSIBLE_RETRY_FILES_ENABLED=0",
         std::string("ANSIBLE_LIBRARY=") + Library, "/bin/sh", "-c", script});
    ASSERT_TRUE(result.Started);

    const std::string device = Section(result.Output, "device:", "\n}");
    const nlohmann::json config =
        nlohmann::json::parse(device.substr(device.find('{')), nullptr, false);
    EXPECT_EQ(config["baud_rate"], 9600) << "the device did not get the setting";
    const std::string flashed = ReadFile(flash);
    ASSERT_GE(flashed.size(), 0x4000 + app.bytes.size()) << result.Output;
    EXPECT_EQ(flashed.substr(0x4000, app.bytes.size()), app.bytes)
        << "the device did not get the firmware";

    const std::string first = Section(result.Output, "first:", "second:");
    const std::string second = Section(result.Output, "second:", "device:");
    EXPECT_THAT(first, HasSubstr("changed: [station-a] => (item=00C0FFE1)")) << result.Output;
    EXPECT_THAT(first, HasSubstr("changed: [station-b] => (item=00ABCDE2)"));
    EXPECT_THAT(second, HasSubstr("ok: [station-a] => (item=00C0FFE1)")) << result.Output;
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
    // Each station's own record, newest first: two writes of its device,
    // the first a change, the second not. The failing device was never
    // reached: nothing was written to it, and it has no row.
    for (const auto& [station, serial, operation] :
         {std::tuple<std::string, std::string, std::string>{"station-a", "00C0FFE1", "update"},
          {"station-b", "00ABCDE2", "config"}}) {
        const nlohmann::json& rows = line[station];
        ASSERT_EQ(rows.size(), 2u) << line.dump(1);
        for (const nlohmann::json& row : rows) {
            EXPECT_EQ(row["address"], serial);
            EXPECT_EQ(row["device"], serial);
            EXPECT_EQ(row["operation"], operation);
            EXPECT_EQ(row["front_end"], "pramix-fw");
        }
        EXPECT_EQ(rows[0]["changed"], false) << station;
        EXPECT_EQ(rows[1]["changed"], true) << station;
    }
    EXPECT_EQ(line["station-a"][0]["operation_result"], 2) << "the second update: unchanged";
    EXPECT_EQ(line["station-a"][1]["file"], app.file);
}

} // namespace
