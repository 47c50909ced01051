#include "device/CircularBuffer.h"

#include "device/PramixEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr TLogID NoLog = -1;
// The byte stream repeats with this period, which is no divisor of the ring size,
// so that a lost or repeated piece never lines up with the expected bytes again.
constexpr std::size_t Period = 1000003;
constexpr std::uint32_t MaxPiece = 16384;

constexpr std::uint64_t BytesToMove = 100 * 1024 * 1024;

// Piece sizes from 1 byte to MaxPiece, small ones as often as large ones.
std::uint32_t PieceSize(std::mt19937& random) {
    const std::uint32_t limit = (random() & 1) ? 64 : MaxPiece;
    return 1 + random() % limit;
}

} // namespace

TEST(CircularBufferStress, WriterAndReaderMoveTheWholeSequenceInOrder) {
    const std::uint64_t total = BytesToMove;
    const auto deadline = Clock::now() + std::chrono::seconds(240);

    // Stream byte i is stream[i % Period]; the copy of the first MaxPiece bytes at
    // the end lets every piece be taken as one contiguous range.
    std::string stream(Period + MaxPiece, '\0');
    std::mt19937 fill(7);
    for (std::size_t i = 0; i < Period; ++i)
        stream[i] = static_cast<char>(fill());
    std::memcpy(stream.data() + Period, stream.data(), MaxPiece);

    TPramix_Event event;
    TCircularBuffer buffer(NoLog, &event, true);
    std::atomic<bool> done = false;

    std::uint64_t written = 0;
    std::uint64_t refusedWrites = 0;
    std::thread writer([&] {
        std::mt19937 random(11);
        while (written < total && Clock::now() < deadline) {
            const auto n = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(PieceSize(random), total - written));
            const auto start = static_cast<std::uint32_t>(written % Period) + 1;
            if (buffer.WriteAnsiString(stream, start, n)) {
                written += n;
            } else {
                ++refusedWrites; // full: give the reader time
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    });

    std::uint64_t badCounts = 0;
    std::thread observer([&] {
        while (!done && Clock::now() < deadline) {
            const TCircularBufferState s = buffer.State();
            if (s.WritePos != (s.ReadPos + s.Count) % TCircularBuffer::Capacity ||
                s.Count > s.MaxCount || s.MaxCount > TCircularBuffer::Capacity)
                ++badCounts;
            std::this_thread::yield();
        }
    });

    std::uint64_t read = 0;
    std::uint64_t waits = 0;
    std::uint64_t mismatches = 0;
    std::mt19937 random(13);
    while (read < total && Clock::now() < deadline) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(PieceSize(random), total - read));
        const std::string piece = buffer.ReadAnsiString(n);
        if (piece.empty()) {
            ++waits; // fewer than n bytes held: the read has reset the event
            event.WaitFor(100);
            continue;
        }
        if (piece.size() != n || std::memcmp(piece.data(), stream.data() + read % Period, n) != 0) {
            ++mismatches;
            break;
        }
        read += n;
    }
    done = true;
    writer.join();
    observer.join();

    EXPECT_EQ(written, total);
    EXPECT_EQ(read, total);
    EXPECT_EQ(mismatches, 0u) << "first wrong piece at stream offset " << read;
    EXPECT_EQ(badCounts, 0u);
    EXPECT_EQ(buffer.Count(), 0u);
    RecordProperty("refused_writes", static_cast<int>(refusedWrites));
    RecordProperty("reader_waits", static_cast<int>(waits));
}
