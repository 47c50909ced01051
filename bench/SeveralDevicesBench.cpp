// pramix-fw updating several simulated ESP network devices side by side with
// a 1 MiB image, against one device alone: the whole command (open, version
// and configuration read, block transfer, programming, ready wait, reset and
// wait until the device is back, close). All simulated devices live in this
// process, each on a loopback address of its own. The sessions' waits run
// through their environment seam: sleeps last at most 100 ms, and a
// device is gone at the first ping after its restart and back at the next
// (a loopback address always answers a real ping).
//
// Over USB: pramix-sim hosts one or ten emulated ColdFire devices and runs
// the real pramix-fw, which updates them with an application of 100 records
// (verified, restarted, found again by its serial number after the restart).

#include "app/FwCommandLine.h"
#include "base/ChildProcess.h"
#include "base/TickCount.h"
#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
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

// range(0) devices; range(1) 1: with every log written (into a temporary
// folder, low-level entries too), 0: without logs.
void UpdateESPNetwork1MiB(benchmark::State& state) {
    // Fresh devices for each run: a run that failed leaves no registration behind.
    const TDevices d;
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

#ifdef PRAMIX_SIM_PROGRAM

// An S-record application of `records` records of 16 bytes from 0x4000.
std::string ApplicationText(int records) {
    std::string text = "S00700004150500017\n";
    for (int r = 0; r < records; ++r) {
        const std::uint32_t address = 0x4000 + static_cast<std::uint32_t>(r) * 16;
        std::string bytes{static_cast<char>(21)};
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((address >> shift) & 0xFF);
        for (int i = 0; i < 16; ++i)
            bytes += static_cast<char>((r * 31 + i * 7 + 1) & 0x7F);
        unsigned sum = 0;
        char line[64];
        int at = std::snprintf(line, sizeof line, "S3");
        for (const char c : bytes) {
            sum += static_cast<unsigned char>(c);
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X",
                                static_cast<unsigned char>(c));
        }
        std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\n", ~sum & 0xFF);
        text += line;
    }
    return text + "S70500004000BA\n";
}

void UpdateColdFireUsb(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "pramix-several-usb-bench";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "app.s19").string();
    std::ofstream(file) << ApplicationText(100);
    setenv("PRAMIX_ALLOW_PLACEHOLDER_ROUTINE", "1", 1);
    // The programs are named by their paths. A device that discovery misses
    // would be looked up as a host name: run the benchmark under
    // scripts/resolve-from-files, so that no name server is asked.
    setenv("PATH", "/nonexistent", 1);
#ifdef PRAMIX_SANITIZER_PRELOAD
    setenv("LD_PRELOAD", PRAMIX_SANITIZER_PRELOAD, 1);
#endif
    std::vector<std::string> arguments;
    std::vector<std::string> serials;
    for (int i = 0; i < count; ++i) {
        serials.push_back("00C0FF" + std::to_string(10 + i));
        arguments.insert(arguments.end(),
                         {"--usb", "coldfire", "--serial", serials.back(), "--flash-file",
                          (folder / ("flash" + std::to_string(i) + ".bin")).string()});
    }
    arguments.insert(arguments.end(), {"--", PRAMIX_FW_PROGRAM, "--no-log", "update", file});
    arguments.insert(arguments.end(), serials.begin(), serials.end());
    for (auto _ : state) {
        const TChildProcessResult result = RunChildProcess(PRAMIX_SIM_PROGRAM, arguments);
        if (result.ExitCode != FwExitSuccess) {
            state.SkipWithError(("update failed: " + result.Output).c_str());
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.counters["devices"] = count;
}
BENCHMARK(UpdateColdFireUsb)
    ->Arg(1)
    ->Arg(MostDevices)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

#endif

} // namespace
