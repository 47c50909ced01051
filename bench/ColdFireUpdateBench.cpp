// The ColdFire update of the session against the simulated network device on
// loopback, logs closed: (a) a 448 KiB application of 16-byte records,
// without and with the read-back verification, its time split into phases,
// with a stream that answers memory reads with its next block every 100 ms
// (the simulator's default) and one that answers at once (every 1 ms); each
// update writes the file that the device does not hold, so that the
// comparison before it stops at the first byte; (b) the same update again,
// which finds the file in the device and writes nothing; (c) the floor
// beside it: one write command of 121 data bytes, the unit that the packed
// transfer is made of; (d) the file's write commands sent bare on an open
// device; (e) the check of the file alone. The update's time over the floor
// is its time divided by (the number of 121-byte commands that the file
// needs x the time of one such command).

#include "ColdFireBenchKit.h"

#include "net/NetworkDevice.h"
#include "sim/SimNetworkPort.h"

namespace {

using namespace coldfire_bench;

// The simulated device's data stream: a memory read is answered with its
// next block, every 100 ms (the simulator's default) or at once (1 ms).
constexpr std::uint32_t DefaultIntervalMs = 100;
constexpr std::uint32_t AtOnceIntervalMs = 1;

struct TBench {
    TBench(const std::string& address, std::uint32_t intervalMs)
        : Address(address), Sim(Options(address)), Port(Sim, intervalMs) {
        Started = Port.Start(Error);
    }
    static TSimOptions Options(const std::string& address) {
        TSimOptions options;
        options.Address = address;
        return options;
    }
    const std::string Address;
    TSimDevice Sim;
    TSimNetworkPort Port;
    bool Started = false;
    std::string Error;
    TApplicationFiles Files;
};

TBench& Bench(std::uint32_t intervalMs = DefaultIntervalMs) {
    static TBench byDefault("127.0.0.61", DefaultIntervalMs);
    static TBench atOnce("127.0.0.62", AtOnceIntervalMs);
    return intervalMs == AtOnceIntervalMs ? atOnce : byDefault;
}

std::unique_ptr<TPramixFirmwareClass> NewSession(const TBench& bench = Bench()) {
    auto session =
        std::make_unique<TPramixFirmwareClass>(NoLog, std::make_unique<TBenchEnvironment>());
    session->SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(NoLog, 1, bench.Address, ""));
    return session;
}

void WriteCommand121Bytes(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    const std::unique_ptr<TPramixFirmwareClass> session = NewSession();
    if (session->OpenDevice(session->Device().get(), true, false) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    WriteCommands121Bytes(state, *session);
    session->CloseDevice(session->Device().get(), false);
}
BENCHMARK(WriteCommand121Bytes)->Unit(benchmark::kMillisecond)->Iterations(500)->UseRealTime();

// The file's write commands sent one after another on an open device, as
// the floor's unit is: the transfer phase without the session's frame.
void ImageWritesBare(benchmark::State& state) {
    TBench& b = Bench();
    const TColdFireImage image =
        TColdFireImage::FromFile(b.Files.Files[0].Name(), TSRecordTarget::Application);
    const std::unique_ptr<TPramixFirmwareClass> session = NewSession();
    if (session->OpenDevice(session->Device().get(), true, false) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
        for (const TStagingWrite& write : image.Writes()) {
            std::string command("\x85\x20", 2);
            const std::uint32_t address = write.address | PramixColdFireStaging::FlashRegion;
            for (int shift = 24; shift >= 0; shift -= 8)
                command += static_cast<char>((address >> shift) & 0xFF);
            if (session->WriteDevice(*session->Device(), command + write.data) != 0)
                state.SkipWithError("write failed");
        }
    session->CloseDevice(session->Device().get(), false);
}
BENCHMARK(ImageWritesBare)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The part of the check phase that does not touch the device: reading and
// checking the whole file, with the flash routine.
void ColdFireFileCheck448KiB(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TColdFireImage image =
            TColdFireImage::FromFile(b.Files.Files[0].Name(), TSRecordTarget::Application);
        if (!image.Ok())
            state.SkipWithError("file refused");
    }
}
BENCHMARK(ColdFireFileCheck448KiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A session on `bench`'s device as the window prepares it for an update.
std::unique_ptr<TPramixFirmwareClass> UpdateSession(const TBench& bench, bool verify) {
    std::unique_ptr<TPramixFirmwareClass> session = NewSession(bench);
    session->FFirmwareVersion = 120;
    session->FVerify = verify;
    return session;
}

// Each update once at both stream intervals, three times for the median.
void AtBothIntervals(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(DefaultIntervalMs)
        ->Arg(AtOnceIntervalMs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseRealTime();
}

// Updates at the stream interval `state.range(0)`, each of the file that the
// device does not hold.
void Update(benchmark::State& state, bool verify) {
    TBench& b = Bench(static_cast<std::uint32_t>(state.range(0)));
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    RunUpdates(
        state, [&b]() -> const TApplicationFile& { return b.Files.Take(); }, b.Sim,
        [verify, &b] { return UpdateSession(b, verify); });
}

void ColdFireUpdate448KiB(benchmark::State& state) {
    Update(state, false);
}
BENCHMARK(ColdFireUpdate448KiB)->Apply(AtBothIntervals);

void ColdFireUpdate448KiBVerified(benchmark::State& state) {
    Update(state, true);
}
BENCHMARK(ColdFireUpdate448KiBVerified)->Apply(AtBothIntervals);

// The same update again: the device already holds the file, nothing is
// written (result 2).
void ColdFireUpdate448KiBUnchanged(benchmark::State& state) {
    TBench& b = Bench(static_cast<std::uint32_t>(state.range(0)));
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    const TApplicationFile& held = b.Files.Take();
    if (UpdateSession(b, true)->DoUpdate(held.Name(), false, -1) != 0) {
        state.SkipWithError("first update failed");
        return;
    }
    const std::size_t writes = CountRequests(b.Sim, "CMD 8520");
    RunUpdates(
        state, [&held]() -> const TApplicationFile& { return held; }, b.Sim,
        [&b] { return UpdateSession(b, true); }, PramixFW::FlashUnchanged);
    if (CountRequests(b.Sim, "CMD 8520") != writes)
        state.SkipWithError("the unchanged update wrote to the device");
}
BENCHMARK(ColdFireUpdate448KiBUnchanged)->Apply(AtBothIntervals);

} // namespace
