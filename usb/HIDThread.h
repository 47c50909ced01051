#pragma once
// The thread of one open HID device outside tools context: it writes the
// queued command chunks as output reports and reads the device's reports
// into the device's receive buffer. After a failed read it suspends itself;
// the next command resumes it.
//
// Threads: WriteCommand, Terminate and the observers run on the caller's
// thread; one lock guards the outgoing data and the buffer writes.

#include "base/LogUnit.h"
#include "device/CircularBuffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class THIDThread {
public:
    // Reads one message: its first byte is its length, the bytes follow.
    using TReadReport = std::function<bool(std::string& message)>;
    // Writes one chunk of the outgoing data as an output report.
    using TWriteReport = std::function<bool(const std::string& chunk)>;

    // Created suspended: it starts with the first command written.
    THIDThread(TLogID logID, TCircularBuffer& receiveBuffer, TReadReport readReport,
               TWriteReport writeReport, std::uint32_t chunkSize);
    // Terminates the thread and waits for its end.
    ~THIDThread();
    THIDThread(const THIDThread&) = delete;
    THIDThread& operator=(const THIDThread&) = delete;

    // Queues the count byte and `bytes`, padded to the chunk size, and
    // resumes the thread.
    bool WriteCommand(const std::string& bytes);
    std::uint32_t PendingChunks() const;

    void Terminate();
    void Resume();
    bool Terminated() const { return FTerminated; }
    bool Suspended() const { return FSuspended; }
    bool Finished() const { return FFinished; }
    bool Overflow() const { return FOverflow; }

private:
    void Execute();
    // Waits while suspended and not terminated.
    void WaitResumed();
    // Writes the first waiting chunk (lock held); true when one was sent.
    bool SendFirstChunk();
    void Deliver(const std::string& message);

    const TLogID FLogID;
    TCircularBuffer& FReceiveBuffer;
    const TReadReport FReadReport;
    const TWriteReport FWriteReport;
    const std::uint32_t FChunkSize;
    mutable std::mutex FLock;
    std::condition_variable FResumed;
    std::string FOutgoing; // guarded by FLock
    std::atomic<bool> FTerminated = false;
    std::atomic<bool> FSuspended = true;
    std::atomic<bool> FFinished = false;
    std::atomic<bool> FOverflow = false;
    std::atomic<bool> FIgnoreDataUntilStreamInterrupted = false;
    std::thread FThread;
};
