// The program pramix-fw writing a configuration end to end: pramix-sim hosts
// an emulated ESP device on USB and runs a shell that sets items with one
// pramix-fw and reads them back with a second, while the device keeps its
// memory.

#include "app/FwCommandLine.h"
#include "base/ChildProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/FwJsonOutput.h"

namespace {

TEST(FwProgramConfigSet, ItemsSetAreReadBackFromTheHostedDevice) {
    const std::string fw = PRAMIX_FW_PROGRAM;
    // The shell and env are not built with the sanitizer that is preloaded
    // into them; their own memory is not checked.
    const TChildProcessResult result = RunChildProcess(
        PRAMIX_SIM_PROGRAM,
        {"--usb", "esp", "--serial", "00ABCDEF", "--", "/usr/bin/env",
         "ASAN_OPTIONS=detect_leaks=0", "/bin/sh", "-c",
         fw + " config 00ABCDEF --set baud_rate=9600 --set can_rx_id=0x80000077 && " + fw +
             " --json config 00ABCDEF"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, FwExitSuccess) << result.Output;
    const std::size_t read = result.Output.find("{\"schema_version\"");
    ASSERT_NE(read, std::string::npos) << result.Output;
    const nlohmann::json config = JsonAnswer(result.Output.substr(read));
    EXPECT_EQ(config["baud_rate"], 9600);
    EXPECT_EQ(config["can_rx_id"], 0x80000077U);
    EXPECT_EQ(config["host_name"], "plv-sim");
    EXPECT_EQ(config["customer_id"], 42);
    EXPECT_NE(result.Output.find("config: set"), std::string::npos) << result.Output;
}

} // namespace
