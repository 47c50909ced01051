/*
 * Runs real system programs through RunChildProcess and checks the record it returns: whether the
 * program started, its exit code and output, and how it was ended. Most tests pass a small script
 * to sh, so the child itself produces the situation under test. A stop token and a time limit are
 * the two ways in which the caller ends a running child early. The tests share no state.
 */
#include "base/ChildProcess.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(ChildProcess, PassesEveryArgumentUnchangedWithoutAShell) {
    // printf repeats its format for each argument, so every argument is followed by a bar and the
    // empty one leaves two bars at the end. A shell would have replaced $HOME and * and run the
    // echo.
    const std::vector<std::string> arguments = {"%s|", "a b", "$HOME", "x;echo injected", "*", ""};
    const TChildProcessResult result = RunChildProcess("printf", arguments);
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output, "a b|$HOME|x;echo injected|*||");
    EXPECT_FALSE(result.OutputTruncated);
}

TEST(ChildProcess, ReportsAProgramThatCannotBeStarted) {
    const TChildProcessResult missing = RunChildProcess("pramix-no-such-program", {});
    EXPECT_FALSE(missing.Started);
    EXPECT_EQ(missing.StartError, ENOENT);
    EXPECT_TRUE(missing.Output.empty());

    const TChildProcessResult notExecutable = RunChildProcess("/dev/null", {});
    EXPECT_FALSE(notExecutable.Started);
    EXPECT_EQ(notExecutable.StartError, EACCES);

    // One argument beyond what the system lets a program receive.
    const TChildProcessResult tooLong = RunChildProcess("true", {std::string(256 * 1024, 'a')});
    EXPECT_FALSE(tooLong.Started);
    EXPECT_EQ(tooLong.StartError, E2BIG);
}

TEST(ChildProcess, ReportsTheExitCodeAndAnEndBySignal) {
    struct Case {
        std::string script;
        int exitCode;
    };
    // $$ is the shell's own process id, so the third script kills the shell itself. An end by
    // signal has no exit code and gives -1.
    for (const Case& c : std::vector<Case>{{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", -1}}) {
        const TChildProcessResult result = RunChildProcess("sh", {"-c", c.script});
        ASSERT_TRUE(result.Started) << c.script;
        EXPECT_EQ(result.ExitCode, c.exitCode) << c.script;
    }
}

TEST(ChildProcess, KeepsTheFirstPartOfHugeOutputAndLetsTheChildFinish) {
    // If the call stopped reading at its limit, head would block on a full pipe or die by SIGPIPE
    // instead of ending with 0.
    const TChildProcessResult result =
        RunChildProcess("head", {"-c", std::to_string(5 * ChildProcessOutputLimit), "/dev/zero"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output.size(), ChildProcessOutputLimit);
    EXPECT_TRUE(result.OutputTruncated);
}

TEST(ChildProcess, GivesTheChildAnEmptyStandardInputAndNoStandardError) {
    // cat copies its input until the end, so it returns at once without output only when that
    // input is empty.
    const TChildProcessResult cat = RunChildProcess("cat", {});
    ASSERT_TRUE(cat.Started);
    EXPECT_EQ(cat.ExitCode, 0);
    EXPECT_EQ(cat.Output, "");

    const TChildProcessResult stderrOnly = RunChildProcess("sh", {"-c", "echo out; echo err >&2"});
    EXPECT_EQ(stderrOnly.Output, "out\n");
}

TEST(ChildProcess, ChildInheritsNoDescriptorBesidesTheStandardThree) {
    // A descriptor without close-on-exec, as another part of the program might leave one.
    const int opened = open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    // F_DUPFD gives the lowest free number from 50 up and leaves close-on-exec off in the copy. So
    // high a number cannot be mistaken for one the shell opened.
    const int leaked = fcntl(opened, F_DUPFD, 50);
    close(opened);
    ASSERT_GE(leaked, 50);

    const TChildProcessResult result =
        RunChildProcess("sh", {"-c", "for f in /proc/$$/fd/*; do echo ${f##*/}; done"});
    // Closed before the assertions, since a failing one leaves the test.
    close(leaked);
    ASSERT_TRUE(result.Started);
    std::istringstream lines(result.Output);
    std::vector<std::string> fds;
    for (std::string line; std::getline(lines, line);)
        fds.push_back(line);
    // The shell may hold one descriptor of its own while it lists the folder.
    EXPECT_GE(fds.size(), 3u);
    EXPECT_LE(fds.size(), 4u);
    for (const std::string& fd : fds)
        EXPECT_LT(std::stoi(fd), 50) << result.Output;
}

TEST(ChildProcess, DoesNotWaitForABackgroundProcessThatHoldsTheOutput) {
    const TChildProcessResult result = RunChildProcess("sh", {"-c", "sleep 60 & echo $!"});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 0);
    const pid_t background = static_cast<pid_t>(std::stoi(result.Output));
    // kill treats 0 and negative numbers as process groups, so the id must be positive before it
    // is used.
    ASSERT_GT(background, 0);
    // The call came back while the background process still runs.
    EXPECT_EQ(kill(background, 0), 0);
    kill(background, SIGKILL);
}

TEST(ChildProcess, AStopKillsTheRunningProgram) {
    const TTempDir folder;
    const std::string pidFile = folder.File("pid");
    std::stop_source stop;
    TChildProcessResult result;
    // The program would run for 30 s; it writes its process id once it runs.
    std::thread runner([&] {
        // exec turns the shell into sleep under the same process id, so the id in the file is that
        // of the process to be killed.
        result = RunChildProcess("sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 30"},
                                 stop.get_token());
    });
    std::string pid;
    // Waits up to 5 s, 500 times 10 ms. The line end shows that the id is complete.
    for (int i = 0; i < 500 && (pid.empty() || pid.back() != '\n'); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid = ReadFile(pidFile);
    }
    // Stop and join come before the first assertion, because leaving the test with a joinable
    // thread would end the whole test program.
    stop.request_stop();
    runner.join();
    ASSERT_FALSE(pid.empty()) << "the program did not start";
    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.ExitCode, -1);
    // Killed and reaped: the process is gone.
    EXPECT_NE(kill(static_cast<pid_t>(std::stoi(pid)), 0), 0);
}

TEST(ChildProcess, AProgramPastItsLimitIsKilledWithWhatItWroteKept) {
    // The program would run for 30 s.
    const TChildProcessResult result = RunChildProcess("sh", {"-c", "echo partial; exec sleep 30"},
                                                       {}, std::chrono::milliseconds(300));
    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.TimedOut);
    // Both early ends give the exit code -1; only these two flags tell them apart.
    EXPECT_FALSE(result.Stopped);
    EXPECT_EQ(result.ExitCode, -1);
    EXPECT_EQ(result.Output, "partial\n");
    // A program that ends within its limit is not touched.
    const TChildProcessResult quick =
        RunChildProcess("sh", {"-c", "echo done"}, {}, std::chrono::milliseconds(30000));
    EXPECT_FALSE(quick.TimedOut);
    EXPECT_EQ(quick.ExitCode, 0);
    EXPECT_EQ(quick.Output, "done\n");
}

TEST(ChildProcess, AStopRequestedBeforeStartsNothing) {
    std::stop_source stop;
    stop.request_stop();
    const TChildProcessResult result = RunChildProcess("true", {}, stop.get_token());
    EXPECT_FALSE(result.Started);
    EXPECT_EQ(result.StartError, ECANCELED);
    EXPECT_TRUE(result.Stopped);
}
