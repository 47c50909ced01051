// pramix-fw updating several simulated ESP network devices side by side with
// a 1 MiB image, against one device alone: the whole command (open, version
// and configuration read, block transfer, programming, ready wait, reset and
// wait until the device is back, close). All simulated devices live in this
// process, each on a loopback address of its own. The sessions' waits run
// through their environment seam: sleeps last at most 100 ms, and a
// device is gone at the first ping after its restart and back at the next
// (a loopback address always answers a real ping).

#include "app/FwCommandLine.h"
#include "base/TickCount.h"
#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ImageSize = 1048576;
constexpr int MostDevices = 10;

class TBenchEnvironment : public TPramixSessionEnvironment {
public:
    std::uint64_t TickCount() override { return FSystem.TickCount(); }
    void Sleep(std::uint32_t ms) override { FSystem.Sleep(std::min<std::uint32_t>(ms, 100)); }
    bool Ping(const std::string& address, std::uint32_t, std::string& message) override {
        const bool answered = ++FPings[address] % 2 == 0;
        if (!answered)
            message = " no answer";
        return answered;
    }
    std::optional<std::vector<std::string>> LookupHost(const std::string&,
                                                       std::string& error) override {
        error = "no lookups here";
        return std::nullopt;
    }

private:
    TPramixSystemEnvironment FSystem;
    std::map<std::string, int> FPings;
};

std::string AddressOf(int device) {
    return "127.0.21." + std::to_string(101 + device);
}

struct TDevices {
    TDevices() {
        for (int i = 0; i < MostDevices; ++i) {
            TSimOptions options;
            options.Address = AddressOf(i);
            options.Peer = TSimPeer::ESP;
            options.ProgramMs = 1;
            Sims.push_back(std::make_unique<TSimDevice>(options));
            Ports.push_back(std::make_unique<TSimNetworkPort>(*Sims.back(), 20));
            std::string error;
            if (!Ports.back()->Start(error))
                Error = error;
        }
        File = (std::filesystem::temp_directory_path() / "pramix-several-bench.bin").string();
        std::ofstream(File, std::ios::binary) << std::string(ImageSize, '\x5A');
    }
    ~TDevices() { std::remove(File.c_str()); }
    std::vector<std::unique_ptr<TSimDevice>> Sims;
    std::vector<std::unique_ptr<TSimNetworkPort>> Ports;
    std::string File;
    std::string Error;
};

TDevices& Devices() {
    static TDevices devices;
    return devices;
}

// range(0) devices; range(1) 1: with every log written (into a temporary
// folder, low-level entries too), 0: without logs.
void UpdateESPNetwork1MiB(benchmark::State& state) {
    TDevices& d = Devices();
    if (!d.Error.empty()) {
        state.SkipWithError(d.Error.c_str());
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const bool logged = state.range(1) == 1;
    std::vector<std::string> arguments{logged ? "--log" : "--no-log", "update", d.File};
    for (int i = 0; i < count; ++i)
        arguments.push_back(AddressOf(i));
    TFwSetup setup;
    setup.Environments = [] { return std::make_unique<TBenchEnvironment>(); };
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / "pramix-several-bench-logs";
    setup.Folders = {logs.string() + "/", logs.string() + "/Debug/"};
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        if (RunFwCommandLine(arguments, out, err, setup) != FwExitSuccess) {
            state.SkipWithError(("update failed: " + err.str()).c_str());
            break;
        }
        for (int i = 0; i < count; ++i)
            if (d.Sims[static_cast<std::size_t>(i)]->EspProgrammed().size() != ImageSize) {
                state.SkipWithError("a device was not programmed");
                break;
            }
    }
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    state.counters["devices"] = count;
}
BENCHMARK(UpdateESPNetwork1MiB)
    ->ArgNames({"devices", "logs"})
    ->Args({1, 0})
    ->Args({MostDevices, 0})
    ->Args({1, 1})
    ->Args({MostDevices, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
