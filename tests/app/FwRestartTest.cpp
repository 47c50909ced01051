// The programs pramix-fw and pramix-sim in a network namespace of the test's
// own, where the simulated device answers no ping while it restarts: the
// tool's real restart wait (pings until the device has gone, then until it is
// back) ends as it does with a device, without scripted pings.

#include "app/FwFiles.h"
#include "base/ChildProcess.h"
#include "firmware/ESPAppImageMaker.h"
#include "net/IsolatedNetwork.h"
#include "sim/SimProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/FwJsonOutput.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Inside the namespace only: its loopback is the test's own.
const char* const Address = "127.0.0.5";
// How long the device stays away after a reset or a programming run.
const char* const RestartMs = "2000";

struct TFwRun {
    int ExitCode = -1;
    nlohmann::json Answer;
};

TFwRun RunFw(const std::vector<std::string>& arguments) {
    const TChildProcessResult result = RunChildProcess(PRAMIX_FW_PROGRAM, WithLogin(arguments));
    EXPECT_TRUE(result.Started);
    return {result.ExitCode, JsonAnswer(result.Output)};
}

class FwRestartInANamespace : public testing::Test {
protected:
    // pramix-sim with `options` and pramix-fw with `arguments`, both inside a
    // fresh network namespace; false when no namespace could be made.
    bool Run(const std::vector<std::string>& options, const std::vector<std::string>& arguments) {
        std::vector<std::string> simOptions{"--restart-unreachable", RestartMs};
        simOptions.insert(simOptions.end(), options.begin(), options.end());
        FNamespaceError = RunInIsolatedNetwork({}, [&] {
            TSimProgram sim(Address, simOptions);
            ASSERT_TRUE(sim.Answering());
            FRun = RunFw(arguments);
        });
        return FNamespaceError.empty();
    }

    std::string FNamespaceError;
    TFwRun FRun;
};

TEST_F(FwRestartInANamespace, AnUpdateOverTCPEndsVerifiedWithTheFlashWritten) {
    setenv("PRAMIX_ALLOW_PLACEHOLDER_ROUTINE", "1", 1);
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 200);
    const std::string flashFile = folder.File("flash.bin");
    if (!Run({"--flash-file", flashFile}, {"--json", "update", app.file, Address}))
        GTEST_SKIP() << "no network namespace can be created here: " << FNamespaceError;

    const std::string flash = ReadFile(flashFile);
    ASSERT_EQ(flash.size(), 0x80000u);
    EXPECT_EQ(flash.substr(0x4000, app.bytes.size()), app.bytes);
    EXPECT_EQ(FRun.Answer["result"], 0) << FRun.Answer.dump();
    EXPECT_EQ(FRun.Answer["verified"], true);
    EXPECT_EQ(FRun.ExitCode, 0);
}

TEST_F(FwRestartInANamespace, AnESPUpdateOverTCPEndsWithTheImageProgrammed) {
    TTempDir folder;
    const std::string image = ESPAppImageOfSize(5000, 3);
    const std::string file = folder.Write("fw.bin", image);
    const std::string flashFile = folder.File("image.bin");
    if (!Run({"--esp", "--program-ms", "0", "--flash-file", flashFile},
             {"--json", "update", file, Address}))
        GTEST_SKIP() << "no network namespace can be created here: " << FNamespaceError;

    EXPECT_EQ(ReadFile(flashFile), image);
    EXPECT_EQ(FRun.Answer["result"], 0) << FRun.Answer.dump();
    EXPECT_EQ(FRun.ExitCode, 0);
}

TEST_F(FwRestartInANamespace, AResetEndsWhenTheDeviceIsBack) {
    if (!Run({}, {"--json", "reset", Address}))
        GTEST_SKIP() << "no network namespace can be created here: " << FNamespaceError;

    EXPECT_EQ(FRun.Answer["result"], 0) << FRun.Answer.dump();
    EXPECT_EQ(FRun.ExitCode, 0);
}

TEST_F(FwRestartInANamespace, AnESPSwitchToTheFactoryFirmwareEndsWhenTheDeviceIsBack) {
    TTempDir folder;
    const std::string flashFile = folder.File("image.bin");
    if (!Run({"--esp", "--flash-file", flashFile}, {"--json", "factory", "--yes", Address}))
        GTEST_SKIP() << "no network namespace can be created here: " << FNamespaceError;

    EXPECT_TRUE(std::filesystem::exists(flashFile + ".factory")) << "the device switched";
    EXPECT_EQ(FRun.Answer["result"], 0) << FRun.Answer.dump();
    EXPECT_EQ(FRun.ExitCode, 0);
}

} // namespace
