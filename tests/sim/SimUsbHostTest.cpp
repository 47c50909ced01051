// pramix-sim's USB mode: a program it starts sees the emulated devices through
// its own, unmodified libusb, and pramix-sim returns that program's exit code.

#include "base/ChildProcess.h"
#include "device/ESPReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

// Starts pramix-sim with emulated USB devices and a child program behind "--", then checks what
// that child printed and which exit code came back. The list child prints one line per device with
// IDs, serial number and product name; with "login" it prints the bytes it received as hex digits.
// Device options belong to the --usb before them, so their order on the command line matters.
TEST(SimUsbHost, AChildProgramListsTheEmulatedDevicesWithTheirStrings) {
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "esp", "--serial", "00ABCDEF_Bench", "--usb",
                                             "coldfire", "--", PRAMIX_USB_LIST_CHILD});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_THAT(result.Output, HasSubstr("16d0:0612 00ABCDEF_Bench Pramix ESP (emulated)\n"));
    EXPECT_THAT(result.Output, HasSubstr("16d0:0610 1A2B3C4E Pramix ColdFire (emulated)\n"));
}

TEST(SimUsbHost, ADeviceComesBackUnderItsSerialAfterTheResetCommandOfTheProgram) {
    const TChildProcessResult result = RunChildProcess(
        PRAMIX_SIM_PROGRAM, {"--usb", "coldfire", "--serial", "BEFORE01", "--serial-after-reset",
                             "AFTER002", "--", PRAMIX_USB_LIST_CHILD, "reset"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    // Compares the whole output, so the device may appear once and under its new serial number; a
    // line with BEFORE01 would fail the test.
    EXPECT_EQ(result.Output, "16d0:0610 AFTER002 Pramix ColdFire (emulated)\n");
}

TEST(SimUsbHost, TheESPDeviceConfirmsTheLoginOfTheProgram) {
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "esp", "--serial", "00ABCDEF", "--",
                                             PRAMIX_USB_LIST_CHILD, "login"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    std::string bytes;
    // Two hex digits make one byte, "73" becoming 's'. The condition at + 1 leaves out a single
    // character at the end, such as a line break.
    for (std::size_t at = 0; at + 1 < result.Output.size(); at += 2)
        bytes += static_cast<char>(std::stoi(result.Output.substr(at, 2), nullptr, 16));
    // The login as user 2 is confirmed with "buffer cleared", then the version.
    tReport status;
    ASSERT_TRUE(ParseReport(status, bytes, false));
    EXPECT_EQ(status.Type, 's');
    EXPECT_EQ(ReportStatus(status), 255);
    EXPECT_EQ(ReportUserID(status), 2);
    tReport version;
    // The second report starts where the first one ends, so ReportLength of the status gives its
    // position.
    ASSERT_TRUE(ParseReport(version, std::string_view(bytes).substr(ReportLength(status)), false));
    EXPECT_EQ(version.Type, 'p');
    EXPECT_EQ(ReportMessage(version), 0x7001);
    EXPECT_EQ(ReportUserID(version), 2);
    // The version must continue the device's buffer exactly where the status left off, with no
    // bytes lost between them.
    EXPECT_EQ(ReportBufferPtr(version), NextBufferPtr(status));
    EXPECT_THAT(ReportText(version), HasSubstr("00ABCDEF 2"));
}

// The update options after a --usb go to that device.
TEST(SimUsbHost, AColdFireDeviceStartedInItsBootloaderIsTheHIDBootloader) {
    const TChildProcessResult result = RunChildProcess(
        PRAMIX_SIM_PROGRAM, {"--usb", "esp", "--firmware", "113", "--usb", "coldfire", "--serial",
                             "00C0FFE3", "--bootloader", "--", PRAMIX_USB_LIST_CHILD});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    // The bootloader shows up under product ID 0611 instead of the 0610 of a running ColdFire
    // device. The ESP device listed next keeps its usual ID, so --bootloader did not reach it.
    EXPECT_THAT(result.Output, HasSubstr("16d0:0611 00C0FFE3 Pramix Bootloader (emulated)\n"));
    EXPECT_THAT(result.Output, HasSubstr("16d0:0612 1A2B3C4D Pramix ESP (emulated)\n"));
}

TEST(SimUsbHost, TheFirmwareNumberAfterItsUsbGoesIntoThatDevicesVersion) {
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "esp", "--serial", "00ABCDEF", "--firmware",
                                             "113", "--", PRAMIX_USB_LIST_CHILD, "login"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    std::string bytes;
    for (std::size_t at = 0; at + 1 < result.Output.size(); at += 2)
        bytes += static_cast<char>(std::stoi(result.Output.substr(at, 2), nullptr, 16));
    // Number 113 is shown as 1.13. The text is searched in the raw bytes, without parsing the
    // reports around it.
    EXPECT_THAT(bytes, HasSubstr("FW: X-1.13 "));
}

TEST(SimUsbHost, ReturnsTheExitCodeOfTheProgram) {
    // 7 differs from the 0 and 2 that pramix-sim returns in other tests, so it can be told apart
    // as the shell's own code.
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "coldfire", "--", "/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 7);
}

TEST(SimUsbHost, WithoutAProgramNothingIsStarted) {
    // A --usb device without "--" and a program counts as wrong usage and gives 2, as refused
    // arguments do.
    const TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, {"--usb", "esp"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 2);
}
