#pragma once
// A boolean job of a network device (a probe request, a hardware-feature
// read) run once on a thread of its own, with its course in the log.

#include "base/LogUnit.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TTCPThread : public std::enable_shared_from_this<TTCPThread> {
public:
    using TJob = std::function<bool()>;

    // Creates the thread "TTCPThread" + nameSuffix and logs its name + ".Created".
    // Unless `suspended`, the job starts at once; otherwise Start starts it.
    //
    // Lifetime: the object frees itself. The running thread holds it until the
    // job has ended, so the returned handle may be dropped at any time. The
    // thread never outlives the job's end by anything the job refers to: the
    // job (with whatever it captured) is destroyed before the end is announced.
    // A job that uses its owner's object must therefore be ended (Join) before
    // that object goes away.
    static std::shared_ptr<TTCPThread> Create(bool suspended, TLogID logID, TJob job,
                                              const std::string& nameSuffix);

    ~TTCPThread();
    TTCPThread(const TTCPThread&) = delete;
    TTCPThread& operator=(const TTCPThread&) = delete;

    // Starts a suspended thread; a second call does nothing.
    void Start();
    // True when the job has ended within timeoutMs. A thread that is never
    // started never ends.
    bool WaitFor(std::uint32_t timeoutMs);
    // Waits for the job's end without a time limit and joins the thread; the
    // owner makes the job end (a thread never started is not waited for).
    void Join();
    bool Finished() const;
    // The job's result once it has ended; false before.
    bool Succeeded() const;
    const std::string& Name() const { return FName; }

private:
    TTCPThread(TLogID logID, TJob job, std::string name);
    void Execute();
    void Finish(bool ok);

    const TLogID FLogID;
    const std::string FName;
    TJob FJob; // used only by the running thread once started
    mutable std::mutex FLock;
    std::condition_variable FEnded;
    bool FStarted = false;
    bool FFinished = false;
    bool FSucceeded = false;
    // Joined by Join or, when the owner dropped its handle, left to end on
    // its own (the last reference then goes on the thread itself).
    std::thread FThread;
};
