// The idle work of a waiting thread: sleeps cut into steps with it, a child
// process waited for while it runs, other threads untouched.

#include "base/ThreadIdle.h"

#include "base/ChildProcess.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ThreadIdle, ASleepIsCutIntoStepsWithTheIdleWorkAfterEach) {
    int idles = 0;
    const TThreadIdleScope scope([&] { ++idles; });
    IdleSleep(6 * ThreadIdleStepMs);
    EXPECT_GE(idles, 6);
}

// A program that ends only once the waiting thread has run its idle work,
// which makes the file it waits for; it gives up after about 5 s.
TEST(ThreadIdle, AChildProcessIsWaitedForWhileTheIdleWorkRuns) {
    const TTempDir folder;
    const std::string go = folder.File("go");
    int idles = 0;
    const TThreadIdleScope scope([&] {
        if (++idles == 2)
            folder.Write("go", "");
    });
    const TChildProcessResult result = RunChildProcess(
        "sh", {"-c",
               "n=0; while [ ! -f \"$1\" ] && [ $n -lt 500 ]; do sleep 0.01; n=$((n+1)); "
               "done; [ -f \"$1\" ] && echo went",
               "sh", go});
    ASSERT_TRUE(result.Started);
    EXPECT_EQ(result.Output, "went\n");
    EXPECT_GE(idles, 2);
}

TEST(ThreadIdle, TheWorkBelongsToTheThreadThatInstalledIt) {
    std::atomic<int> idles = 0;
    const TThreadIdleScope scope([&] { ++idles; });
    bool otherHasIdle = true;
    std::thread([&] {
        otherHasIdle = ThreadHasIdle();
        IdleSleep(2 * ThreadIdleStepMs);
    }).join();
    EXPECT_FALSE(otherHasIdle);
    EXPECT_EQ(idles, 0);
    EXPECT_TRUE(ThreadHasIdle());
}

TEST(ThreadIdle, AWaitInsideTheIdleWorkDoesNotRunItAgain) {
    int idles = 0;
    const TThreadIdleScope scope([&] {
        ++idles;
        IdleSleep(ThreadIdleStepMs);
    });
    IdleSleep(ThreadIdleStepMs);
    EXPECT_EQ(idles, 1);
}

TEST(ThreadIdle, TheWorkInstalledBeforeComesBackAtTheScopesEnd) {
    int outer = 0;
    const TThreadIdleScope scope([&] { ++outer; });
    {
        const TThreadIdleScope inner([] {});
    }
    RunThreadIdle();
    EXPECT_EQ(outer, 1);
}

} // namespace
