// The ESP update's transfer of a 1 MiB image to the simulated network device
// on loopback, through the firmware session, beside the floor that the
// block-transfer protocol sets: the 20 ms pause before each next 1440-byte
// piece.

#include "firmware/FirmwareClass.h"
#include "firmware/FirmwareResult.h"
#include "net/NetBlockTransfer.h"
#include "net/NetworkDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Times one TransmitESPCode call over a bench object that is built on first use, with its
// simulated port started and its image file written. A failed port start is kept in Started and
// Error, which the benchmark turns into a skip.
constexpr TLogID NoLog = -1;
constexpr std::size_t ImageSize = 1048576;
constexpr std::size_t ChunkSize = 1440;
const std::string Address = "127.0.19.60";

struct TBench {
    TBench() : Sim(Options()), Port(Sim, 100), Session(NoLog) {
        std::string error;
        Started = Port.Start(error);
        Error = error;
        Device = std::make_shared<TPramix_NetworkDevice>(NoLog, 1, Address, "");
        Session.SetBaseDevice(Device);
        File = (std::filesystem::temp_directory_path() / "pramix-esp-bench.bin").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the session reads it.
        std::ofstream(File, std::ios::binary) << std::string(ImageSize, '\x5A');
    }
    ~TBench() { std::remove(File.c_str()); }
    static TSimOptions Options() {
        TSimOptions options;
        options.Address = Address;
        options.Peer = TSimPeer::ESP;
        return options;
    }
    // Port is constructed from Sim, so Sim must stay declared before it.
    TSimDevice Sim;
    TSimNetworkPort Port;
    TPramixFirmwareClass Session;
    std::shared_ptr<TPramix_NetworkDevice> Device;
    std::string File;
    bool Started = false;
    std::string Error;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

void ESPTransmitNetwork1MiB(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    // The stored size is checked too, so a short image fails even when the session reports
    // success.
    for (auto _ : state)
        if (b.Session.TransmitESPCode(*b.Device, b.File) != PramixFW::NoError ||
            b.Sim.StoredBlock(0).size() != ImageSize) {
            state.SkipWithError("transfer failed");
            break;
        }
    // Rounds up for the partial last piece: 728 full pieces leave 256 bytes, so 729 pieces and a
    // floor of 14.58 s at 20 ms each.
    const std::size_t chunks = (ImageSize + ChunkSize - 1) / ChunkSize;
    state.counters["floor_s"] =
        static_cast<double>(chunks) * TPramix_NetBlockTransfer::ChunkDelayMs / 1000.0;
    state.counters["bytes"] = static_cast<double>(b.Session.BytesTransmitted());
}
// Real time is measured because pauses use almost no CPU time.
BENCHMARK(ESPTransmitNetwork1MiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
