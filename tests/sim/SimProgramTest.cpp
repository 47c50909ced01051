// The program pramix-sim: its help, the refusal of addresses outside the
// loopback network, and the device it serves on its address.

#include "base/ChildProcess.h"
#include "net/TCPClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;

TEST(SimProgram, HelpNamesTheAddressAndTheFaultSwitches) {
    const TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, {"--help"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_THAT(result.Output, HasSubstr("127.0.0.0/8"));
    EXPECT_THAT(result.Output, HasSubstr("--silence-after N"));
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

INSTANTIATE_TEST_SUITE_P(Arguments, SimProgramRefuses,
                         testing::Values(TRefusedCase{"NoAddress", {}},
                                         TRefusedCase{"OutsideLoopback", {"10.0.0.5"}},
                                         TRefusedCase{"NotAnAddress", {"127.0.0.x"}},
                                         TRefusedCase{"UnknownSwitch", {"--fly", "127.0.0.5"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SimProgram, AnswersOnPort1024OfItsAddressUntilTerminated) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(PRAMIX_SIM_PROGRAM, PRAMIX_SIM_PROGRAM, "127.0.0.50", static_cast<char*>(nullptr));
        _exit(127);
    }
    bool answered = false;
    for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
        TTCPClient client("127.0.0.50", 1024);
        if (client.Connect(1000) && client.Write("TRYBABY \r\n")) {
            std::string line;
            answered = client.ReadLn(line, 2000) == TTCPReadResult::Done && line == "nc";
        } else {
            usleep(100 * 1000);
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(answered) << "an unknown user's probe is refused";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
