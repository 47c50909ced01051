/*
 * Queues received bytes in a fixed ring of 0x100000 bytes. FCount tells a full ring from an empty
 * one, because FReadPos and FWritePos are equal in both cases. Writes end in Append, which signals
 * the event; reads copy through Peek and remove bytes through Drop. The lock is taken in the
 * public methods and not in these helpers, so a helper must run with it held. An inserted report
 * that finds no frame start waits in FPending until a write brings one or finds the ring empty.
 */
#include "device/CircularBuffer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace {

bool IsFrameStart(char c) {
    return c == TCircularBuffer::FrameMarkerBD || c == TCircularBuffer::FrameMarkerBF;
}

} // namespace

TCircularBuffer::TCircularBuffer(TLogID logID, TPramix_Event* event, bool withLock)
    : FLogID(logID), FData(std::make_unique<char[]>(Capacity)), FEvent(event) {
    if (withLock)
        FLock.emplace();
}

std::unique_lock<std::mutex> TCircularBuffer::Lock() const {
    // Without a mutex this returns a unique_lock that owns nothing, so callers look the same in
    // both modes. std::mutex is not recursive: a method that holds this lock must not call another
    // one that locks.
    return FLock ? std::unique_lock(*FLock) : std::unique_lock<std::mutex>();
}

template <typename TBody> auto TCircularBuffer::Guarded(const char* failText, TBody&& body) {
    // The lock lives inside the try block, so unwinding has released it before the exception is
    // logged.
    try {
        auto lock = Lock();
        return body();
    } catch (const std::exception& e) {
        LogException(FLogID, failText, e);
        throw;
    }
}

std::uint32_t TCircularBuffer::Count() const {
    auto lock = Lock();
    return FCount;
}

std::uint32_t TCircularBuffer::MaxCount() const {
    auto lock = Lock();
    return FMaxCount;
}

void TCircularBuffer::GetCounts(std::uint32_t& count, std::uint32_t& maxCount) const {
    auto lock = Lock();
    count = FCount;
    maxCount = FMaxCount;
}

TCircularBufferState TCircularBuffer::State() const {
    auto lock = Lock();
    return {FReadPos, FWritePos, FInsertPos, FCount, FMaxCount};
}

TCircularBuffer::TTime TCircularBuffer::LastWriteTime() const {
    auto lock = Lock();
    return FLastWriteTime;
}

bool TCircularBuffer::TakeBufferCleared() {
    auto lock = Lock();
    // Reading and resetting under one lock keeps a mark set by another thread from being lost
    // between the two.
    return std::exchange(BufferCleared, false);
}

bool TCircularBuffer::Skip(std::uint16_t n) {
    auto lock = Lock();
    // The discarded mark is not consulted here, so bytes can be skipped even while Peek refuses to
    // deliver them.
    if (FCount < n)
        return false;
    Drop(n);
    return true;
}

bool TCircularBuffer::PeekChar(std::uint8_t& byte) {
    auto lock = Lock();
    const std::string oldest = Peek(1, "CircularBuffer.PeekChar nichts liefern, BufferCleared");
    if (oldest.empty())
        return false;
    byte = static_cast<std::uint8_t>(oldest[0]);
    return true;
}

std::string TCircularBuffer::PeekAnsiString(std::uint32_t n) {
    auto lock = Lock();
    return Peek(n, "CircularBuffer.PeekAnsiString nichts liefern, BufferCleared");
}

std::string TCircularBuffer::ReadAnsiString(std::uint32_t n) {
    auto lock = Lock();
    if (n > MaxReadCount) {
        LogError(FLogID, "TCircularBuffer.ReadAnsiString refused: n=" + std::to_string(n) +
                             " is more than " + std::to_string(MaxReadCount));
        return {};
    }
    std::string result = Peek(n, "CircularBuffer.PeekAnsiString nichts liefern, BufferCleared");
    // An empty result means n was 0, too few bytes were held or the data are marked as discarded;
    // nothing is dropped then. Peek and Drop share one lock, so the bytes removed are the ones
    // returned.
    if (!result.empty())
        Drop(n);
    return result;
}

bool TCircularBuffer::WriteAnsiIntern(const std::string& s, std::uint32_t start,
                                      std::uint32_t length) {
    return Guarded("TCircularBuffer.WriteAnsiIntern failed", [&] {
        if (!SourceRangeValid(s, start, length, "TCircularBuffer.WriteAnsiIntern"))
            return false;
        // A length of 0 is accepted with any start, even 0, where start - 1 would wrap; hence the
        // separate pointer. Such a write returns true and still signals the event, whereas
        // WriteAnsiString refuses it.
        return Append(length == 0 ? s.data() : s.data() + (start - 1), length);
    });
}

bool TCircularBuffer::WriteAnsiString(const std::string& s, std::uint32_t start,
                                      std::uint32_t length) {
    return Guarded("TCircularBuffer.WriteAnsiString failed", [&] {
        if (start == 0 || length == 0 ||
            !SourceRangeValid(s, start, length, "TCircularBuffer.WriteAnsiString"))
            return false;
        const char* data = s.data() + (start - 1);
        if (FPending.empty())
            return Append(data, length);

        if (FCount == 0) {
            // Nothing partial is held: the pending report goes first.
            if (!Append(FPending.data(), FPending.size()))
                return false;
            FPending.clear();
            return Append(data, length);
        }
        // With a report P pending and new bytes 11 22 BF 33, `before` becomes 2 and the ring
        // receives 11 22, P, BF 33. Without a frame start among the new bytes, P keeps waiting.
        const char* frameStart = std::find_if(data, data + length, IsFrameStart);
        if (frameStart == data + length)
            return Append(data, length);
        // Room for all three pieces is checked before the first is written. The two Append results
        // ignored below therefore cannot be false, and a refused write leaves ring and FPending as
        // they were.
        if (FPending.size() + length + FCount > Capacity)
            return false;
        const auto before = static_cast<std::uint32_t>(frameStart - data);
        Append(data, before);
        Append(FPending.data(), FPending.size());
        FPending.clear();
        return Append(frameStart, length - before);
    });
}

bool TCircularBuffer::WriteAnsiString(const std::string& s) {
    // A string too long for a 32-bit length is longer than the storage and refused anyway.
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), UINT32_MAX));
    return WriteAnsiString(s, 1, length);
}

bool TCircularBuffer::InsertAnsiString(const std::string& s) {
    return Guarded("TCircularBuffer.InsertAnsiString failed", [&] {
        // A waiting report counts as held: otherwise waiting reports could grow beyond
        // the storage, and every later write would be refused.
        if (std::uint64_t{FCount} + FPending.size() + s.size() > Capacity)
            return false;
        if (FCount == 0 || NoEOL)
            return Append(s.data(), s.size());

        const std::int64_t frameStart = FindLastFrameStart();
        if (frameStart < 0) {
            FPending += s; // goes in at the next frame start that a write brings
            return true;
        }
        // The bytes after the frame start belong to a report that is still arriving.
        const auto tailOffset = static_cast<std::uint32_t>(frameStart) + 1;
        // The tail must be copied out before the report is written, since the report overwrites
        // its place. With 10 bytes held and the last frame start at offset 6, tailOffset is 7 and
        // the tail has 3 bytes.
        const std::string tail = CopyOut(tailOffset, FCount - tailOffset);

        FInsertPos = static_cast<std::int32_t>((FReadPos + tailOffset) & PosMask);
        FWritePos = static_cast<std::uint32_t>(FInsertPos);
        // Cutting the count back to the frame start frees the tail's room; the capacity check at
        // the top covers held bytes plus s, so both appends fit.
        FCount = tailOffset; // the frame start itself stays, so the buffer is never empty here
        Append(s.data(), s.size());
        const bool result = Append(tail.data(), tail.size());
        FInsertPos = -1;
        return result;
    });
}

void TCircularBuffer::Clear() {
    auto lock = Lock();
    FReadPos = 0;
    FWritePos = 0;
    // When the ring is already empty, a mark set earlier stays set; only TakeBufferCleared resets
    // it.
    if (FCount > 0) {
        BufferCleared = true;
        Log(FLogID, "CircularBuffer.Clear: set BufferCleared");
    } else if (!BufferCleared) {
        Log(FLogID, "CircularBuffer.Clear: without set BufferCleared");
    }
    FCount = 0;
    FMaxCount = 0;
    FInsertPos = -1;
    FPending.clear(); // its frame start is gone with the held bytes
    if (FResetEventWhenEmpty && FEvent)
        FEvent->ResetEvent();
}

void TCircularBuffer::SetReceivedDataIgnored() {
    auto lock = Lock();
    if (!BufferCleared) {
        Log(FLogID, "CircularBuffer.SetReceivedDataIgnored: set BufferCleared");
        BufferCleared = true;
    }
}

void TCircularBuffer::SetNoEOL() {
    Log(FLogID, "CircularBuffer.SetNoEOL");
    // No lock is taken, which is why the flag is atomic. A report already waiting in FPending
    // stays there and is still placed by a later write.
    NoEOL = true;
}

void TCircularBuffer::SetResetEventWhenEmpty(bool value) {
    auto lock = Lock();
    FResetEventWhenEmpty = value;
}

bool TCircularBuffer::Append(const char* data, std::size_t length) {
    // FCount never exceeds Capacity, so the subtraction cannot wrap, while adding length to FCount
    // could for a huge length.
    if (length > Capacity - FCount)
        return false;
    FLastWriteTime = std::chrono::system_clock::now();
    const auto n = static_cast<std::uint32_t>(length);
    // The copy is split at the end of the storage: with FWritePos 0xFFFFE and 5 bytes, 2 go to the
    // end, 3 to the start, and FWritePos becomes 3.
    const std::uint32_t first = std::min(n, Capacity - FWritePos);
    std::memcpy(FData.get() + FWritePos, data, first);
    std::memcpy(FData.get(), data + first, n - first);
    FWritePos = (FWritePos + n) & PosMask;
    FCount += n;
    FMaxCount = std::max(FMaxCount, FCount);
    if (FEvent)
        FEvent->SetEvent();
    return true;
}

std::string TCircularBuffer::CopyOut(std::uint32_t offset, std::uint32_t length) const {
    const std::uint32_t pos = (FReadPos + offset) & PosMask;
    const std::uint32_t first = std::min(length, Capacity - pos);
    std::string result;
    result.reserve(length);
    result.append(FData.get() + pos, first);
    result.append(FData.get(), length - first);
    return result;
}

void TCircularBuffer::Drop(std::uint32_t n) {
    FReadPos = (FReadPos + n) & PosMask;
    FCount -= n;
    // The high-water mark restarts once the ring runs empty.
    if (FCount == 0)
        FMaxCount = 0;
}

std::string TCircularBuffer::Peek(std::uint32_t n, const char* clearedLogText) {
    if (n == 0)
        return {};
    if (BufferCleared)
        LogError(FLogID, clearedLogText);
    // Asking for more than is held delivers nothing rather than a part. The event is reset under
    // the same lock as the count check, so in a locked buffer a write cannot signal in between and
    // have its signal wiped out.
    if (BufferCleared || FCount < n) {
        if (FResetEventWhenEmpty && FEvent)
            FEvent->ResetEvent();
        return {};
    }
    return CopyOut(0, n);
}

std::int64_t TCircularBuffer::FindLastFrameStart() const {
    // The offset is signed so that the downward loop can end below 0; an empty ring starts at -1
    // and skips the loop.
    for (std::int64_t offset = std::int64_t{FCount} - 1; offset >= 0; --offset) {
        if (IsFrameStart(FData[(FReadPos + offset) & PosMask]))
            return offset;
    }
    return -1;
}

bool TCircularBuffer::SourceRangeValid(const std::string& s, std::uint32_t start,
                                       std::uint32_t length, const char* operation) const {
    // The sum is formed in 64 bits: start 0xFFFFFFFF with length 2 would wrap to 0 in 32 bits and
    // pass.
    if (length == 0 || (start >= 1 && std::uint64_t{start} - 1 + length <= s.size()))
        return true;
    LogError(FLogID, std::string(operation) + " refused: Start=" + std::to_string(start) +
                         ", Length=" + std::to_string(length) + " reach beyond the string of " +
                         std::to_string(s.size()) + " bytes");
    return false;
}
