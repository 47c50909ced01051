// Decoding throughput through the receive ring buffer, logs closed: a block of
// reports is written into a device's receive buffer in 4 KiB pieces, as a
// transport does, and GetReport is called until every report is out. Beside
// it, in the same run, a plain copy of the same bytes, and the same bytes
// through the ring buffer without decoding.

#include "base/StreamMessage.h"
#include "device/BaseDevice.h"
#include "device/ESPReport.h"
#include "device/ReportDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr TLogID NoLog = -1;
constexpr std::size_t ReportsPerBlock = 1000;
constexpr std::size_t Values = 24;
constexpr std::size_t Piece = 4096;

// A device whose transport is the benchmark: it writes into the receive buffer.
class TBenchDevice : public TPramix_BaseDevice {
public:
    TBenchDevice(TPramix_InterfaceKind kind, TPramix_PeerType peer)
        : TPramix_BaseDevice(NoLog, 1, nullptr, true) {
        SetInterfaceKind(kind);
        SetPeerType(peer);
    }
    void CheckReceiveState() override {}
    bool ClosePort() override { return true; }
    bool OpenPort(std::string&) override { return true; }
    bool DeviceWrite(const std::string&) override { return true; }
};

std::string RandomValues(std::mt19937& random) {
    std::string bytes;
    for (std::size_t i = 0; i < Values * 8; ++i)
        bytes += static_cast<char>(random());
    return bytes;
}

// ESP measurement frames of 24 values, 20 ms interval: the FPGA times (the end
// of each interval, as firmware from 111 on sends them) of one block run once
// round the 20-second cycle, so block after block is continuous.
std::string ESPBlock() {
    std::mt19937 random(1);
    std::string block;
    for (std::size_t i = 0; i < ReportsPerBlock; ++i) {
        tReport r;
        std::memcpy(r.Magic.data(), ReportMagic.data(), 4);
        r.Type = 0x04;
        r.ValueCount = Values;
        r.Word6 = static_cast<std::uint16_t>(i * 20 + 19);
        const std::string values = RandomValues(random);
        std::memcpy(r.Values.data(), values.data(), values.size());
        block += ReportBytes(r);
    }
    return block;
}

std::string ESPVersionFrame() {
    tReport r = MakeTextReport("bench / 00000001 1 / FW: B-1.20 2024-01-01 / HW: 240101.01");
    r.Word6 = 0x7001;
    return ReportBytes(r);
}

// Framed ColdFire measurement reports: code and 24 values.
std::string ColdFireBlock() {
    std::mt19937 random(2);
    std::string block;
    for (std::size_t i = 0; i < ReportsPerBlock; ++i)
        block += FrameStreamMessage("\x04\x10" + RandomValues(random));
    return block;
}

void Feed(TPramix_BaseDevice& device, const std::string& block) {
    for (std::size_t at = 0; at < block.size(); at += Piece)
        device.ReceiveBuffer().WriteAnsiString(
            block, static_cast<std::uint32_t>(at + 1),
            static_cast<std::uint32_t>(std::min(Piece, block.size() - at)));
}

void Decode(benchmark::State& state, TBenchDevice& device, const std::string& block) {
    TPramix_ReportDevice reports(device);
    reports.SetIgnoreNextFormatError(false);
    std::string text;
    while (device.ReceiveBuffer().Count() > 0) // the start-up reports
        reports.GetReport(text);
    std::size_t delivered = 0;
    for (auto _ : state) {
        Feed(device, block);
        while (device.ReceiveBuffer().Count() > 0 || !reports.ReportQueue().empty()) {
            if (reports.GetReport(text) != Pramix_No_Err) {
                state.SkipWithError(("decoder error: " + text).c_str());
                return;
            }
            delivered += !text.empty();
        }
    }
    if (delivered != state.iterations() * ReportsPerBlock)
        state.SkipWithError("not every report was delivered");
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void DecodeESPFrames(benchmark::State& state) {
    TBenchDevice device(TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptESP);
    Feed(device, ESPVersionFrame());
    Decode(state, device, ESPBlock());
}

void DecodeColdFireFrames(benchmark::State& state) {
    TBenchDevice device(TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptColdfire);
    // The start byte of the first report; every frame ends with the next one's.
    Feed(device, "\xBF");
    Decode(state, device, ColdFireBlock());
}

// The same bytes through the ring buffer, read in the sizes of the frames.
void RingBufferOnly(benchmark::State& state, const std::string& block, std::size_t frame) {
    TBenchDevice device(TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptESP);
    for (auto _ : state) {
        Feed(device, block);
        while (device.ReceiveBuffer().Count() > 0) {
            const std::string out = device.ReceiveBuffer().ReadAnsiString(std::min<std::uint32_t>(
                static_cast<std::uint32_t>(frame), device.ReceiveBuffer().Count()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ReportsPerBlock));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void RingBufferOnlyESP(benchmark::State& state) {
    RingBufferOnly(state, ESPBlock(), ReportMaxLength);
}

void RingBufferOnlyColdFire(benchmark::State& state) {
    const std::string block = ColdFireBlock();
    RingBufferOnly(state, block, block.size() / ReportsPerBlock);
}

void PlainCopy(benchmark::State& state, const std::string& block) {
    std::string copy(block.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ReportsPerBlock));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void PlainCopyESP(benchmark::State& state) {
    PlainCopy(state, ESPBlock());
}

void PlainCopyColdFire(benchmark::State& state) {
    PlainCopy(state, ColdFireBlock());
}

} // namespace

BENCHMARK(DecodeESPFrames);
BENCHMARK(RingBufferOnlyESP);
BENCHMARK(PlainCopyESP);
BENCHMARK(DecodeColdFireFrames);
BENCHMARK(RingBufferOnlyColdFire);
BENCHMARK(PlainCopyColdFire);
