// The network device against the simulated device on loopback, logs closed:
// (a) a 1 MiB block transfer in 1440-byte chunks, beside the minimum that the
// 20 ms pause before each next chunk imposes; (b) CMD requests, beside a bare
// loop of connect, send, read one answer line, close against the same device.

#include "net/NetworkDevice.h"
#include "net/TCPClient.h"
#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr TLogID NoLog = -1;
constexpr std::size_t ImageSize = 1048576;
constexpr std::size_t ChunkSize = 1440;
const std::string Address = "127.0.0.60";
const std::string Command("\x85\x10", 2);

// One simulated device and one open network device for the whole run.
struct TBench {
    TBench() : Sim(Options()), Port(Sim, 100), Device(NoLog, 1, Address, "") {
        std::string error;
        Started = Port.Start(error) && Device.OpenPort(error);
        Error = error;
    }
    static TSimOptions Options() {
        TSimOptions options;
        options.Address = Address;
        options.Peer = TSimPeer::ESP;
        return options;
    }
    TSimDevice Sim;
    TSimNetworkPort Port;
    TPramix_NetworkDevice Device;
    bool Started = false;
    std::string Error;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

void NetworkBlockTransfer1MiB(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    const std::string image(ImageSize, '\x5A');
    std::size_t chunks = 0;
    for (auto _ : state) {
        bool ok = b.Device.BlockTransferStart(static_cast<std::int32_t>(image.size()), 0, false);
        chunks = 0;
        for (std::size_t pos = 0; ok && pos < image.size(); pos += ChunkSize, ++chunks)
            ok = b.Device.BlockTransferContinue(image.substr(pos, ChunkSize));
        if (!ok || !b.Device.BlockTransferStop()) {
            state.SkipWithError(b.Device.ErrorMessage().c_str());
            break;
        }
    }
    // Each chunk waits out the 20 ms pause that the one before it set.
    state.counters["minimum_s"] = static_cast<double>(chunks) * 0.020;
}
BENCHMARK(NetworkBlockTransfer1MiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void NetworkCmdRequest(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    for (auto _ : state)
        if (!b.Device.DeviceWrite(Command)) {
            state.SkipWithError(b.Device.ErrorMessage().c_str());
            break;
        }
}
BENCHMARK(NetworkCmdRequest)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same request bytes on a bare connection per request.
void BareLoopbackRequest(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    const std::string request = b.Device.BuildCmdRequest(Command);
    for (auto _ : state) {
        TTCPClient client(Address, TSimNetworkPort::RequestPort);
        std::string answer;
        if (!client.Connect(2000) || !client.Write(request) ||
            client.ReadLn(answer, 10000) != TTCPReadResult::Done || answer != "ok") {
            state.SkipWithError("bare request failed");
            break;
        }
        client.Disconnect();
    }
}
BENCHMARK(BareLoopbackRequest)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
