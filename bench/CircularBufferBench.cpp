// Throughput of the receive ring buffer: one write and one read of the same
// piece per iteration, beside a plain memcpy of that piece into a ring of the
// same size.

#include "device/CircularBuffer.h"

#include "device/PramixEvent.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr TLogID NoLog = -1;

void CircularBufferWriteRead(benchmark::State& state) {
    const auto piece = static_cast<std::uint32_t>(state.range(0));
    const std::string data(piece, 'x');
    TPramix_Event event;
    TCircularBuffer buffer(NoLog, &event, true); // as a device creates its receive buffer
    for (auto _ : state) {
        if (!buffer.WriteAnsiString(data)) {
            state.SkipWithError("write refused");
            break;
        }
        const std::string out = buffer.ReadAnsiString(piece);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * piece);
}

void MemcpyIntoRing(benchmark::State& state) {
    const auto piece = static_cast<std::size_t>(state.range(0));
    const std::string data(piece, 'x');
    const auto ring = std::make_unique<char[]>(TCircularBuffer::Capacity);
    std::size_t pos = 0;
    for (auto _ : state) {
        if (pos + piece > TCircularBuffer::Capacity)
            pos = 0;
        std::memcpy(ring.get() + pos, data.data(), piece);
        benchmark::DoNotOptimize(ring.get() + pos);
        benchmark::ClobberMemory();
        pos += piece;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * piece);
}

} // namespace

BENCHMARK(CircularBufferWriteRead)->Arg(64)->Arg(4096);
BENCHMARK(MemcpyIntoRing)->Arg(64)->Arg(4096);
