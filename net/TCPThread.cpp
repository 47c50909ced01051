/*
 * Runs one job on its own thread and announces the end through flags and a condition variable
 * under FLock. Start gives the thread a reference to its object; Execute runs the job, destroys it
 * and calls Finish, which wakes WaitFor and Join.
 */
#include "net/TCPThread.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

std::shared_ptr<TTCPThread> TTCPThread::Create(bool suspended, TLogID logID, TJob job,
                                               const std::string& nameSuffix) {
    // The object must belong to a shared_ptr before Start, which calls shared_from_this.
    std::shared_ptr<TTCPThread> thread(
        new TTCPThread(logID, std::move(job), "TTCPThread" + nameSuffix));
    Log(logID, thread->FName + ".Created");
    if (!suspended)
        thread->Start();
    return thread;
}

TTCPThread::TTCPThread(TLogID logID, TJob job, std::string name)
    : FLogID(logID), FName(std::move(name)), FJob(std::move(job)) {}

TTCPThread::~TTCPThread() {
    // Not joinable when it never started, failed to start or was joined already.
    if (!FThread.joinable())
        return;
    if (FThread.get_id() == std::this_thread::get_id())
        FThread.detach(); // the thread let go of the last reference: it is ending
    else
        FThread.join(); // the job has ended: only the thread's last steps are left
}

void TTCPThread::Start() {
    {
        std::lock_guard guard(FLock);
        if (FStarted)
            return;
        FStarted = true;
    }
    try {
        FThread = std::thread([self = shared_from_this()] { self->Execute(); });
    } catch (const std::system_error& e) {
        LogException(FLogID, FName + ".Start failed", e);
        // A failed start counts as an ended, unsuccessful job, so waiters return instead of
        // hanging.
        FJob = nullptr;
        Finish(false);
    }
}

void TTCPThread::Execute() {
    Log(FLogID, FName + ".Execute");
    bool ok = false;
    try {
        // An empty job counts as failed; a standard exception leaves ok false too.
        ok = FJob && FJob();
        if (ok)
            Log(FLogID, FName + ".Execute -> ok");
        else
            LogError(FLogID, FName + ".Execute failed");
    } catch (const std::exception& e) {
        LogException(FLogID, FName + ".Execute failed", e);
    }
    Log(FLogID, FName + ".Execute END");
    // Destroyed before Finish, so whoever is woken can free what the job captured.
    FJob = nullptr;
    Finish(ok);
}

void TTCPThread::Finish(bool ok) {
    // Changing the flag under the waiters' lock keeps a wake-up from slipping between their test
    // and their sleep.
    std::lock_guard guard(FLock);
    FFinished = true;
    FSucceeded = ok;
    FEnded.notify_all();
}

bool TTCPThread::WaitFor(std::uint32_t timeoutMs) {
    std::unique_lock lock(FLock);
    return FEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return FFinished; });
}

bool TTCPThread::Finished() const {
    std::lock_guard guard(FLock);
    return FFinished;
}

bool TTCPThread::Succeeded() const {
    std::lock_guard guard(FLock);
    return FSucceeded;
}

void TTCPThread::Join() {
    {
        std::unique_lock lock(FLock);
        if (!FStarted)
            return;
        FEnded.wait(lock, [this] { return FFinished; });
    }
    // The wait above covers the job; this join covers the thread's remaining steps.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}
