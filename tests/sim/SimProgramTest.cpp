// The program pramix-sim: its help, the refusal of addresses outside the
// loopback network, the device it serves on its address, and the device side
// of firmware updates as its options set it up.

#include "sim/SimProgram.h"
#include "base/ChildProcess.h"
#include "net/TCPClient.h"
#include "sim/SimPingSilence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;

// Runs the built pramix-sim as a separate process and judges it by exit code, output, answers over
// TCP and the flash file it leaves. Runs that end by themselves go through RunChildProcess; a
// serving device is held by TSimProgram, which ends it when the test leaves. Update tests first
// wait for Answering, then log in with CONNECT0, then send commands. Every request opens its own
// connection, so the endpoint inside the request, not the connection, ties a command to the
// logged-in user.
TEST(SimProgram, HelpNamesTheAddressAndTheFaultSwitches) {
    const TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, {"--help"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_THAT(result.Output, HasSubstr("127.0.0.0/8"));
    EXPECT_THAT(result.Output, HasSubstr("--silence-after N"));
    EXPECT_THAT(result.Output, HasSubstr("--restart-unreachable MS"));
    for (const char* option :
         {"--firmware N", "--firmware-after N", "--bootloader", "--program-status HEX",
          "--flash-file FILE", "--program-ms MS", "--never-ready", "--refuse-chunk OFFSET",
          "--block-reset-after N", "--deny-factory"})
        EXPECT_THAT(result.Output, HasSubstr(option));
}

TEST(SimProgram, VersionNamesTheProgramAndStartsNoDevice) {
    const TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, {"--version"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output, "pramix-sim " PRAMIX_VERSION "\n");
}

struct TRefusedCase {
    const char* Name;
    std::vector<std::string> Arguments;
};

class SimProgramRefuses : public testing::TestWithParam<TRefusedCase> {};

TEST_P(SimProgramRefuses, ArgumentsWithoutALoopbackAddress) {
    const TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, GetParam().Arguments);
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SimProgramRefuses,
    testing::Values(TRefusedCase{"NoAddress", {}}, TRefusedCase{"OutsideLoopback", {"10.0.0.5"}},
                    TRefusedCase{"NotAnAddress", {"127.0.0.x"}},
                    TRefusedCase{"UnknownSwitch", {"--fly", "127.0.0.5"}},
                    // Its ping switch would hold for the whole machine.
                    TRefusedCase{"RestartUnreachableInTheMachinesNamespace",
                                 {"--restart-unreachable", "100", "127.0.0.5"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Its ping switch would hold for every interface of the namespace.
TEST(SimProgram, RefusesToSilencePingsInANamespaceWithMoreThanItsLoopback) {
    // An empty text means the namespace raises no objection; the program would then start serving
    // instead of refusing, so the test does not apply.
    if (TSimPingSilence::CheckOwnNamespace().empty())
        GTEST_SKIP() << "this test's network namespace has nothing but its loopback";
    const TChildProcessResult result =
        RunChildProcess(PRAMIX_SIM_PROGRAM, {"--restart-unreachable", "100", "127.0.0.5"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 2);
}

TEST(SimProgram, AnswersOnPort1024OfItsAddressUntilTerminated) {
    TSimProgram program("127.0.0.50", {});
    EXPECT_TRUE(program.Answering());
    // WIFEXITED with status 0 shows that the program handles SIGTERM and leaves by itself; a
    // process killed by the signal would not count as exited.
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The tool's side of the requests, with a data server endpoint nobody serves.
const std::string Endpoint("\x7F\x00\x00\x01:\x0F\xA0", 7);

// One byte carries the command's length, so a command may have at most 255 bytes. The longest here
// has 70: code, address and 64 data bytes.
std::string Command(const std::string& command) {
    return "CMD.... " + Endpoint + " " + static_cast<char>(command.size()) + command;
}

// High byte first, the order inside commands: 5000 is 00 00 13 88.
std::string Word(std::uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

// Low byte first, the order in the block header: 5000 is 88 13 00 00.
std::string LittleEndian(std::uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

// The file is left behind empty and closed, so the program can open it by name; the caller removes
// it.
std::string TempName() {
    char name[] = "/tmp/pramix-sim-program-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
std::string FileBytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SimProgram, AColdFireBootloaderProgramsItsFlashIntoTheFlashFile) {
    const std::string flashFile = TempName();
    TSimProgram program("127.0.0.52", {"--bootloader", "--flash-file", flashFile});
    ASSERT_TRUE(program.Answering());
    ASSERT_EQ(program.Request("CONNECT0" + Endpoint + "\r\n"), "ok");
    const std::string code(64, '\x3C');
    const std::string write("\x85\x20", 2);

    EXPECT_EQ(program.Request(Command(write + Word(0x30004000) + code)), "ok");
    EXPECT_EQ(program.Request(Command(write + Word(0x2000F700) + std::string(32, 'N'))), "ok");
    // The range is inclusive: 0x30004000 to 0x3000403F are the 64 code bytes written above. The
    // last word, 0x4000, is the place in flash where they are found below.
    EXPECT_EQ(program.Request(Command(write + Word(0x2000F604) + Word(0x30004000) +
                                      Word(0x3000403F) + Word(0x4000))),
              "ok");
    EXPECT_EQ(program.Request(Command(std::string("\x85\x30", 2))), "ok");
    EXPECT_EQ(program.Request(Command(std::string(1, '\x81'))), "ok") << "a bootloader stays up";

    const std::string flash = FileBytes(flashFile);
    std::remove(flashFile.c_str());
    // The file holds the whole flash of 512 KiB, not just the programmed part, so offsets in it
    // are flash addresses.
    ASSERT_EQ(flash.size(), 0x80000u);
    EXPECT_EQ(flash.substr(0x4000, 64), code);
    // The bytes right behind the code still read as erased flash, so programming stopped at the
    // end of the range.
    EXPECT_EQ(flash.substr(0x4040, 64), std::string(64, '\xFF'));
}

TEST(SimProgram, AnESPDeviceProgramsABlockAndRestartsIntoIt) {
    const std::string flashFile = TempName();
    TSimProgram program("127.0.0.53", {"--esp", "--program-ms", "0", "--firmware", "113",
                                       "--firmware-after", "115", "--flash-file", flashFile});
    ASSERT_TRUE(program.Answering());
    ASSERT_EQ(program.Request("CONNECT0" + Endpoint + "\r\n"), "ok");
    std::string image(5000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i % 251);

    // Request sends the image once the header is answered "ok"; the "ok" compared here is the one
    // after the data.
    EXPECT_EQ(
        program.Request("BLK.... " + Endpoint + " " + LittleEndian(5000) + LittleEndian(0), image),
        "ok");
    // The refusal must leave the received image in place, as the next command programs it without
    // a new transfer.
    EXPECT_EQ(program.Request(Command(std::string("\x85\x30", 2) + Word(4999))), "er")
        << "a length other than the image's is refused";
    EXPECT_EQ(program.Request(Command(std::string("\x85\x30", 2) + Word(5000))), "ok");
    EXPECT_EQ(program.Request(Command(std::string("\x85\x32", 2))), "ok");
    EXPECT_EQ(program.Request(Command(std::string("\x85\x32", 2))), "nc")
        << "the device restarted: the user is gone";

    EXPECT_EQ(FileBytes(flashFile), image);
    std::remove(flashFile.c_str());
}
