#pragma once
// Receive ring buffer: the byte queue between a transport thread, which appends
// what a device sent, and the readers on the user-interface thread, which peek
// at and remove bytes. Besides plain appends it can insert a complete report at
// the last frame start of a stream that is still arriving, and it can mark the
// held data as discarded so that readers do not deliver stale bytes.

#include "base/LogUnit.h"
#include "device/PramixEvent.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Positions and counts of a buffer, taken at one moment (for diagnosis).
struct TCircularBufferState {
    std::uint32_t ReadPos;
    std::uint32_t WritePos;
    std::int32_t InsertPos;
    std::uint32_t Count;
    std::uint32_t MaxCount;
};

class TCircularBuffer {
public:
    static constexpr std::uint32_t Capacity = 0x100000;
    static constexpr std::uint32_t PosMask = Capacity - 1;
    // Start bytes of the reports of the ColdFire text protocol: the frame starts
    // in front of which inserted reports are placed.
    static constexpr char FrameMarkerBD = '\xBD';
    static constexpr char FrameMarkerBF = '\xBF';
    // Largest count that ReadAnsiString takes in one call (the range of Skip).
    static constexpr std::uint32_t MaxReadCount = 0xFFFF;

    using TTime = std::chrono::system_clock::time_point;

    // The storage is allocated here, zeroed. `event` (may be null) is signalled on
    // every successful write and stays owned by the caller. Buffers that are used
    // by more than one thread must be created with `withLock`.
    TCircularBuffer(TLogID logID, TPramix_Event* event, bool withLock);
    TCircularBuffer(const TCircularBuffer&) = delete;
    TCircularBuffer& operator=(const TCircularBuffer&) = delete;

    std::uint32_t Count() const;
    std::uint32_t MaxCount() const; // highest Count since the buffer was last empty
    void GetCounts(std::uint32_t& count, std::uint32_t& maxCount) const;
    TCircularBufferState State() const;
    TTime LastWriteTime() const;

    // The discarded-data mark; taking it resets it, and reading resumes.
    bool TakeBufferCleared();

    // Drops n bytes; false (and nothing dropped) when fewer are held.
    bool Skip(std::uint16_t n);
    // Oldest byte without removing it; false when there is none to deliver.
    bool PeekChar(std::uint8_t& byte);
    // The n oldest bytes without removing them; empty when fewer are held or the
    // data are marked as discarded.
    std::string PeekAnsiString(std::uint32_t n);
    // PeekAnsiString followed by Skip. An n above MaxReadCount is refused (empty
    // result, nothing removed).
    std::string ReadAnsiString(std::uint32_t n);

    // Appends `length` bytes of s from the 1-based position `start`. A full buffer
    // refuses the whole write; a range reaching beyond s is refused too.
    bool WriteAnsiIntern(const std::string& s, std::uint32_t start, std::uint32_t length);
    // Like WriteAnsiIntern, but places a pending inserted report in front of the
    // first frame start among the new bytes (or before them when the buffer is empty).
    bool WriteAnsiString(const std::string& s, std::uint32_t start, std::uint32_t length);
    bool WriteAnsiString(const std::string& s);
    // Places the complete report s in front of the partly received report at the
    // end of the buffer; keeps it pending when no frame start is held. Refused when
    // the held bytes, the reports already waiting and s together exceed the storage.
    bool InsertAnsiString(const std::string& s);

    // Empties the buffer and drops a waiting report; marks the data as discarded
    // when bytes were held.
    void Clear();
    // Marks the held data as discarded without removing them.
    void SetReceivedDataIgnored();
    // Stops looking for frame starts: inserts become plain appends. Cannot be undone.
    void SetNoEOL();
    void SetResetEventWhenEmpty(bool value);

private:
    std::unique_lock<std::mutex> Lock() const;
    // Runs body under the lock; an exception is logged with failText and passed on.
    template <typename TBody> auto Guarded(const char* failText, TBody&& body);

    // The following expect the lock to be held.
    bool Append(const char* data, std::size_t length);
    // `length` held bytes from `offset` bytes after the oldest one.
    std::string CopyOut(std::uint32_t offset, std::uint32_t length) const;
    void Drop(std::uint32_t n);
    std::string Peek(std::uint32_t n, const char* clearedLogText);
    // Offset (from the oldest byte) of the last held frame start, or -1.
    std::int64_t FindLastFrameStart() const;
    bool SourceRangeValid(const std::string& s, std::uint32_t start, std::uint32_t length,
                          const char* operation) const;

    TLogID FLogID;
    std::unique_ptr<char[]> FData;
    bool BufferCleared = false;
    std::uint32_t FReadPos = 0;
    std::uint32_t FWritePos = 0;
    std::int32_t FInsertPos = -1;
    std::atomic<bool> NoEOL = false;
    std::string FPending;
    std::uint32_t FCount = 0;
    std::uint32_t FMaxCount = 0;
    mutable std::optional<std::mutex> FLock;
    TPramix_Event* FEvent;
    TTime FLastWriteTime{};
    bool FResetEventWhenEmpty = true;
};
