// pramix-sim's USB mode: a program it starts sees the emulated devices through
// its own, unmodified libusb, and pramix-sim returns that program's exit code.

#include "base/ChildProcess.h"
#include "sim/usb/SimStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

TEST(SimUsbHost, AChildProgramListsTheEmulatedDevicesWithTheirStrings) {
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "esp", "--serial", "00ABCDEF_Bench", "--usb",
                                             "coldfire", "--", PRAMIX_USB_LIST_CHILD});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_THAT(result.Output, HasSubstr("16d0:0612 00ABCDEF_Bench Pramix ESP (emulated)\n"));
    EXPECT_THAT(result.Output, HasSubstr("16d0:0610 1A2B3C4E Pramix ColdFire (emulated)\n"));
}

TEST(SimUsbHost, ADeviceComesBackUnderItsSerialAfterResetForTheProgram) {
    const TChildProcessResult result = RunChildProcess(
        PRAMIX_SIM_PROGRAM, {"--usb", "coldfire", "--serial", "BEFORE01", "--serial-after-reset",
                             "AFTER002", "--", PRAMIX_USB_LIST_CHILD, "reset"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output, "16d0:0610 AFTER002 Pramix ColdFire (emulated)\n");
}

TEST(SimUsbHost, TheESPDeviceConfirmsTheLoginOfTheProgram) {
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "esp", "--", PRAMIX_USB_LIST_CHILD, "login"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    TSimESPStream stream;
    std::string expected;
    char digits[3];
    for (const char byte : stream.Login(2)) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        expected += digits;
    }
    EXPECT_EQ(result.Output, expected + "\n");
}

TEST(SimUsbHost, ReturnsTheExitCodeOfTheProgram) {
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "coldfire", "--", "/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 7);
}

TEST(SimUsbHost, WithoutAProgramNothingIsStarted) {
    const TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "esp"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 2);
}
