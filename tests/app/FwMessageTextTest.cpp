// What pramix-fw shows of a file that is not what it claims to be: bytes that
// are not printable appear as hex on standard error, never as themselves.

#include "app/FwFiles.h"
#include "app/FwInProcess.h"
#include "net/SimulatedDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(FwMessageText, BinaryBytesOfAFileAreShownAsHex) {
    TRunningSim sim(SimAt("127.0.61.95"));
    TTempDir folder;
    const std::string file =
        folder.Write(FittingApplicationName, std::string("\0\0\x1B[2J\x07\xFF", 8) + "\n");
    auto environment = RestartingDevices();
    environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
    const TFwRun run =
        RunFwJson(WithLogin({"update", file, "127.0.61.95"}), std::move(environment));
    EXPECT_TRUE(sim.Requests("CMD 8520").empty());
    EXPECT_TRUE(sim.Requests("CMD 8530").empty());
    EXPECT_NE(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_THAT(run.Errors, testing::HasSubstr("unknown type=\\x00\\x00"));
    for (const char raw : {'\0', '\x1B', '\x07', '\xFF'})
        EXPECT_EQ(run.Errors.find(raw), std::string::npos) << static_cast<int>(raw);
}

} // namespace
