/*
 * Runs a worker thread that shares one HID device between queued commands and incoming reports.
 * WriteCommand appends chunks to FOutgoing under FLock; Execute sends at most one before each read
 * and passes what it read to Deliver, which fills the receive buffer. A failed read suspends the
 * thread until Resume or Terminate wakes it, unless a chunk is waiting.
 */
#include "usb/HIDThread.h"

#include "base/HexText.h"
#include "device/CommandLogText.h"

#include <algorithm>

// The thread starts running Execute inside this list. Members are initialised in the order of
// their declaration, so FThread must be declared after everything Execute uses.
THIDThread::THIDThread(TLogID logID, TCircularBuffer& receiveBuffer, TReadReport readReport,
                       TWriteReport writeReport, std::uint32_t chunkSize)
    : FLogID(logID), FReceiveBuffer(receiveBuffer), FReadReport(std::move(readReport)),
      FWriteReport(std::move(writeReport)), FChunkSize(chunkSize), FThread([this] { Execute(); }) {}

THIDThread::~THIDThread() {
    // Has to come before the join, which would otherwise wait for a loop that does not end.
    Terminate();
    FThread.join();
}

bool THIDThread::WriteCommand(const std::string& bytes) {
    Log(FLogID, "### HIDThread.WriteCommand " + CommandLogHex(bytes));
    // A chunk is a length byte, the command and zeros: 3 bytes with a chunk size of 64 give the
    // length 3, the command and 60 zeros. The queue is cut in steps of FChunkSize, so a command
    // may have at most FChunkSize - 1 bytes.
    std::string chunk = static_cast<char>(bytes.size() & 0xFF) + bytes;
    if (chunk.size() < FChunkSize)
        chunk.resize(FChunkSize, '\0');
    {
        std::lock_guard guard(FLock);
        FOutgoing += chunk;
    }
    Resume();
    return true;
}

std::uint32_t THIDThread::PendingChunks() const {
    std::lock_guard guard(FLock);
    return static_cast<std::uint32_t>(FOutgoing.size() / FChunkSize);
}

void THIDThread::Terminate() {
    FTerminated = true;
    Resume();
}

void THIDThread::Resume() {
    {
        std::lock_guard guard(FLock);
        FSuspended = false;
    }
    FResumed.notify_all();
}

void THIDThread::WaitResumed() {
    std::unique_lock lock(FLock);
    FResumed.wait(lock, [this] { return !FSuspended || FTerminated; });
}

// The caller must hold FLock. A chunk leaves the queue only after a successful write, so a failed
// one stays in front for the next attempt.
bool THIDThread::SendFirstChunk() {
    if (FOutgoing.size() < FChunkSize)
        return false;
    const std::string chunk = FOutgoing.substr(0, FChunkSize);
    if (!FWriteReport(chunk))
        return false;
    FOutgoing.erase(0, FChunkSize);
    return true;
}

void THIDThread::Execute() {
    WaitResumed();
    while (!FTerminated) {
        {
            std::lock_guard guard(FLock);
            if (FOutgoing.size() >= FChunkSize) {
                Log(FLogID, "### HIDThread: zuerst Kommando senden ###");
                // Byte 0 is the length, byte 1 the command. It is read before sending, which
                // erases the chunk. A sent command with the top bit set, other than 0x85, starts
                // the ignoring: 0x83 does, 0x05 does not.
                const auto command = static_cast<std::uint8_t>(FOutgoing[1]);
                if (SendFirstChunk() && command != 0x85 && (command & 0x80) != 0) {
                    FIgnoreDataUntilStreamInterrupted = true;
                    Log(FLogID, "### HIDThread: IgnoreDataUntilStreamInterrupted ###");
                    FReceiveBuffer.Clear();
                }
            }
        }
        std::string message;
        if (!FReadReport(message)) {
            if (!FTerminated) {
                Log(FLogID, "################### HIDThread.Suspend ####################");
                {
                    std::lock_guard guard(FLock);
                    // A command queued meanwhile keeps the thread running.
                    FSuspended = FOutgoing.size() < FChunkSize;
                }
                WaitResumed();
            }
            continue;
        }
        Deliver(message);
    }
    Log(FLogID, "################### HIDThread.Terminated ####################");
    std::lock_guard guard(FLock);
    // Every waiting chunk goes out: a stop command queued behind a command
    // that the thread had no time to send must still reach the device.
    while (FOutgoing.size() >= FChunkSize) {
        Log(FLogID, "################### HIDThread Abschluss-Kdo ####################");
        // The failed chunk stays in front, so going on would repeat it without end.
        if (!SendFirstChunk())
            break;
    }
    FFinished = true;
}

void THIDThread::Deliver(const std::string& message) {
    // The length byte is limited to what arrived: a length of 5 in a message of 4 bytes yields 3
    // data bytes.
    const std::size_t length =
        message.empty()
            ? 0
            : std::min<std::size_t>(static_cast<std::uint8_t>(message[0]), message.size() - 1);
    const std::string data = message.substr(message.empty() ? 0 : 1, length);
    // Also true for no data at all, so an empty message counts as the interruption that ends the
    // ignoring.
    if (std::all_of(data.begin(), data.end(), [](char c) { return c == '\0'; })) {
        FReceiveBuffer.Clear();
        Log(FLogID, "################### HIDThread: Null-String empfangen -> Empfangspuffer "
                    "gelöscht #####################");
        if (FIgnoreDataUntilStreamInterrupted) {
            Log(FLogID, "################### HIDThread: Reset IgnoreDataUntilStreamInterrupted");
            FIgnoreDataUntilStreamInterrupted = false;
        }
        return;
    }
    if (FIgnoreDataUntilStreamInterrupted) {
        Log(FLogID, "################### HIDThread: IgnoreDataUntilStreamInterrupted (" +
                        std::to_string(data.size()) + ")");
        FReceiveBuffer.SetReceivedDataIgnored();
        return;
    }
    std::lock_guard guard(FLock);
    // On overflow the unread older data is given up and the new data is written to the emptied
    // buffer; FOverflow records the loss.
    if (!FReceiveBuffer.WriteAnsiString(data)) {
        FOverflow = true;
        FReceiveBuffer.Clear();
        LogError(FLogID, "################### HIDThread: Buffer overflow -> Buffer cleared");
        FReceiveBuffer.WriteAnsiString(data);
    }
}
