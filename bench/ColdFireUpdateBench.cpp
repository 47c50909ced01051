// The ColdFire update of the session against the simulated network device on
// loopback, logs closed: (a) a 448 KiB application of 16-byte records,
// without and with the read-back verification, its time split into phases;
// (b) the floor beside it: one write command of 121 data bytes, the unit that
// the packed transfer is made of. The update's time over the floor is its
// time divided by (the number of 121-byte commands that the file needs x the
// time of one such command).

#include "ColdFireBenchKit.h"

#include "net/NetworkDevice.h"
#include "sim/SimNetworkPort.h"

namespace {

using namespace coldfire_bench;

const std::string Address = "127.0.0.61";
// The simulated device's data stream: a memory read waits for its next block.
constexpr std::uint32_t StreamIntervalMs = 20;

struct TBench {
    TBench() : Sim(Options()), Port(Sim, StreamIntervalMs) { Started = Port.Start(Error); }
    static TSimOptions Options() {
        TSimOptions options;
        options.Address = Address;
        return options;
    }
    TSimDevice Sim;
    TSimNetworkPort Port;
    bool Started = false;
    std::string Error;
    TApplicationFile File;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

std::unique_ptr<TPramixFirmwareClass> NewSession() {
    auto session =
        std::make_unique<TPramixFirmwareClass>(NoLog, std::make_unique<TBenchEnvironment>());
    session->SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(NoLog, 1, Address, ""));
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
        TColdFireImage::FromFile(b.File.Name(), TSRecordTarget::Application);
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
            TColdFireImage::FromFile(b.File.Name(), TSRecordTarget::Application);
        if (!image.Ok())
            state.SkipWithError("file refused");
    }
}
BENCHMARK(ColdFireFileCheck448KiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void Update(benchmark::State& state, bool verify) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    RunUpdates(state, b.File, b.Sim, [verify] {
        std::unique_ptr<TPramixFirmwareClass> session = NewSession();
        session->FFirmwareVersion = 120;
        session->FVerify = verify;
        return session;
    });
}

void ColdFireUpdate448KiB(benchmark::State& state) {
    Update(state, false);
}
BENCHMARK(ColdFireUpdate448KiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void ColdFireUpdate448KiBVerified(benchmark::State& state) {
    Update(state, true);
}
BENCHMARK(ColdFireUpdate448KiBVerified)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
