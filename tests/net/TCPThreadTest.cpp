/*
 * Runs small jobs on TTCPThread objects and checks the outcome they report and the log lines they
 * leave. The fixture gives each test a log file of its own, and Entries picks out one thread's
 * lines in the order written. Where a test keeps its handle, it waits with a time limit before it
 * looks at the result, since the job runs in parallel with the test. The later tests turn to
 * lifetime: when the job's captures are released, and who keeps the object once the handle is
 * gone.
 */
#include "net/TCPThread.h"

#include "common/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

using ::testing::ElementsAre;
using ::testing::EndsWith;

namespace {

constexpr std::uint32_t WaitLimitMs = 10000;

// A log of its own in a fresh folder; Entries returns the lines that name one thread.
class TCPThreadTest : public ::testing::Test {
protected:
    TCPThreadTest() { LogOpen(FLogID, FFolder.File("test.log"), false); }
    // This body runs before the members are destroyed, so the log leaves the file while its folder
    // still exists.
    ~TCPThreadTest() override { LogOpen(FLogID, "", false); }

    std::vector<std::string> Entries(const std::string& threadName) const {
        std::ifstream in(FFolder.File("test.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // getline strips only the line feed; a carriage return left at the end would defeat
            // the EndsWith matchers.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The name may stand anywhere in the line, as error entries put "ERROR: " before it.
            if (line.find(threadName + ".") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    TTempDir FFolder;
    TLogID FLogID = LogCreate();
};

} // namespace

TEST_F(TCPThreadTest, LogsTheCourseOfASuccessfulJob) {
    const auto thread = TTCPThread::Create(
        false, FLogID, [] { return true; }, "(ReadHardFeature)");
    EXPECT_EQ(thread->Name(), "TTCPThread(ReadHardFeature)");
    ASSERT_TRUE(thread->WaitFor(WaitLimitMs));
    EXPECT_TRUE(thread->Finished());
    EXPECT_TRUE(thread->Succeeded());
    EXPECT_THAT(Entries("TTCPThread(ReadHardFeature)"),
                ElementsAre(EndsWith("TTCPThread(ReadHardFeature).Created"),
                            EndsWith("TTCPThread(ReadHardFeature).Execute"),
                            EndsWith("TTCPThread(ReadHardFeature).Execute -> ok"),
                            EndsWith("TTCPThread(ReadHardFeature).Execute END")));
}

TEST_F(TCPThreadTest, FailingOrThrowingJobIsLoggedAsError) {
    const auto failing = TTCPThread::Create(
        false, FLogID, [] { return false; }, "(Fail)");
    // An exception that left the thread function would end the whole test program, so the thread
    // has to catch it and treat it like a false result.
    const auto throwing = TTCPThread::Create(
        false, FLogID, []() -> bool { throw std::runtime_error("no route"); }, "(Throw)");
    ASSERT_TRUE(failing->WaitFor(WaitLimitMs));
    ASSERT_TRUE(throwing->WaitFor(WaitLimitMs));
    EXPECT_FALSE(failing->Succeeded());
    EXPECT_FALSE(throwing->Succeeded());
    EXPECT_THAT(Entries("TTCPThread(Fail)"),
                ElementsAre(EndsWith(".Created"), EndsWith(".Execute"),
                            EndsWith("ERROR: TTCPThread(Fail).Execute failed"),
                            EndsWith(".Execute END")));
    EXPECT_THAT(Entries("TTCPThread(Throw)"),
                ElementsAre(EndsWith(".Created"), EndsWith(".Execute"),
                            EndsWith("ERROR: TTCPThread(Throw).Execute failed"),
                            EndsWith(".Execute END")));
}

TEST_F(TCPThreadTest, SuspendedJobRunsOnceAfterStart) {
    std::atomic<int> runs{0};
    // The job succeeds on any run; the counter is what would reveal a second one.
    const auto thread = TTCPThread::Create(
        true, FLogID, [&runs] { return ++runs > 0; }, "(Suspended)");
    // This wait is meant to run out: a suspended thread has logged its creation and nothing more.
    EXPECT_FALSE(thread->WaitFor(50));
    EXPECT_EQ(runs, 0);
    EXPECT_THAT(Entries("TTCPThread(Suspended)"), ElementsAre(EndsWith(".Created")));

    thread->Start();
    // The repeated Start must have no effect, so the counter stays at 1.
    thread->Start();
    ASSERT_TRUE(thread->WaitFor(WaitLimitMs));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(thread->Succeeded());
}

TEST_F(TCPThreadTest, JobAndWhatItHoldsAreGoneWhenTheEndIsReported) {
    auto owned = std::make_shared<int>(42);
    const std::weak_ptr<int> watch = owned;
    // Moving the pointer leaves the job as its sole owner; a copy kept in the test would hold the
    // value alive and `watch` could not expire.
    const auto thread = TTCPThread::Create(
        false, FLogID, [held = std::move(owned)] { return *held == 42; }, "(Owner)");
    ASSERT_TRUE(thread->WaitFor(WaitLimitMs));
    // Checked without polling: the job must already be destroyed when WaitFor reports the end, not
    // some time later.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(thread->Succeeded());
}

TEST_F(TCPThreadTest, FreesItselfWhenTheHandleIsDroppedWhileRunning) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the job until the test releases it, at most 10 s, so that a broken test cannot block
    // forever.
    const auto job = [released] {
        return released.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    auto thread = TTCPThread::Create(false, FLogID, job, "(Dropped)");
    const std::weak_ptr<TTCPThread> watch = thread;
    thread.reset();
    // The job is still blocked here, so the running thread itself must be what keeps the object
    // alive.
    EXPECT_FALSE(watch.expired());
    release.set_value();

    // The thread lets go of the object right after the job; wait for that, bounded.
    for (int i = 0; i < 1000 && !watch.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(watch.expired());
    // Read only after the object is gone, when the thread has written its last line.
    EXPECT_THAT(Entries("TTCPThread(Dropped)"),
                ElementsAre(EndsWith(".Created"), EndsWith(".Execute"), EndsWith(".Execute -> ok"),
                            EndsWith(".Execute END")));
}
