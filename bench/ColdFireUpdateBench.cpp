// The ColdFire update of the session against the simulated network device on
// loopback, logs closed: (a) a 448 KiB application of 16-byte records,
// without and with the read-back verification; (b) the floor beside it: one
// write command of 121 data bytes, the unit that the packed transfer is made
// of. The update's time over the floor is its time divided by (the number of
// 121-byte commands that the file needs x the time of one such command).

#include "firmware/ColdFireImage.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SRecordFile.h"
#include "net/NetworkDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr TLogID NoLog = -1;
constexpr std::size_t ApplicationBytes = 448 * 1024;
constexpr std::size_t RecordBytes = 16;
const std::string Address = "127.0.0.61";
// The simulated device's data stream: a memory read waits for its next block.
constexpr std::uint32_t StreamIntervalMs = 20;

// The system's clock, the polling sleeps as asked and every longer wait cut
// to 1 ms; the device drops off at the first ping after a restart and is back
// at the next; the placeholder routine is allowed.
class TBenchEnvironment : public TPramixSessionEnvironment {
public:
    std::uint64_t TickCount() override { return FSystem.TickCount(); }
    void Sleep(std::uint32_t ms) override { FSystem.Sleep(ms > 10 ? 1 : ms); }
    bool Ping(const std::string&, std::uint32_t, std::string& message) override {
        FDown = !FDown;
        if (FDown)
            message = " restarting";
        return !FDown;
    }
    std::optional<std::vector<std::string>> LookupHost(const std::string&,
                                                       std::string& error) override {
        error = "no lookups";
        return std::nullopt;
    }
    std::optional<std::string> Variable(const std::string& name) override {
        if (name == "PRAMIX_ALLOW_PLACEHOLDER_ROUTINE")
            return "1";
        return std::nullopt;
    }

private:
    TPramixSystemEnvironment FSystem;
    bool FDown = false;
};

std::string HexOf(std::uint8_t byte) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

// One S3 line with its count and checksum.
std::string S3(std::uint32_t address, const std::string& data) {
    std::string bytes;
    bytes += static_cast<char>(data.size() + 5);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((address >> shift) & 0xFF);
    bytes += data;
    unsigned sum = 0;
    std::string line = "S3";
    for (char c : bytes) {
        sum += static_cast<std::uint8_t>(c);
        line += HexOf(static_cast<std::uint8_t>(c));
    }
    return line + HexOf(static_cast<std::uint8_t>(~sum));
}

struct TBench {
    TBench() : Sim(Options()), Port(Sim, StreamIntervalMs) {
        Started = Port.Start(Error);
        char name[] = "/tmp/pramix-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        FileName = name;
        std::ofstream out(FileName);
        for (std::size_t offset = 0; offset < ApplicationBytes; offset += RecordBytes) {
            std::string data(RecordBytes, '\0');
            for (std::size_t i = 0; i < RecordBytes; ++i)
                data[i] = static_cast<char>((offset + i * 7) & 0x7F);
            out << S3(static_cast<std::uint32_t>(0x4000 + offset), data) << "\n";
            ++Records;
        }
    }
    ~TBench() { std::remove(FileName.c_str()); }
    static TSimOptions Options() {
        TSimOptions options;
        options.Address = Address;
        return options;
    }
    TSimDevice Sim;
    TSimNetworkPort Port;
    bool Started = false;
    std::string Error;
    std::string FileName;
    std::size_t Records = 0;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

std::size_t CountRequests(const TSimDevice& sim, const std::string& prefix) {
    std::size_t count = 0;
    for (const std::string& line : sim.Requests())
        if (line.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

// The floor's unit: one 121-byte write command to the staging region on an
// open device.
void WriteCommand121Bytes(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    TPramixFirmwareClass session(NoLog, std::make_unique<TBenchEnvironment>());
    auto device = std::make_shared<TPramix_NetworkDevice>(NoLog, 1, Address, "");
    session.SetBaseDevice(device);
    if (session.OpenDevice(device.get(), true, false) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    const std::string command =
        std::string("\x85\x20\x30\x00\x40\x00", 6) + std::string(121, '\x5A');
    for (auto _ : state)
        if (session.WriteDevice(*device, command) != 0)
            state.SkipWithError("write failed");
    session.CloseDevice(device.get(), false);
    const double needed =
        static_cast<double>((ApplicationBytes + PramixColdFireStaging::MaxWriteData - 1) /
                            PramixColdFireStaging::MaxWriteData);
    state.counters["floor_commands"] = needed;
}
BENCHMARK(WriteCommand121Bytes)->Unit(benchmark::kMillisecond)->Iterations(500)->UseRealTime();

// Where an update's time goes, cut at the session's messages: from the start
// to the first message of each phase. The phases follow one another; one that
// did not run (no message) gets the time 0.
struct TPhase {
    const char* counter;
    const char* firstMessage; // the phase begins with the message starting so
};
const TPhase Phases[] = {
    {"check_ms", ""}, // file check and the check of other users
    {"open_drain_ms", "Update Firmware..."},
    {"clear_ms", "Clearing RAM..."},
    {"transfer_ms", "Transmitting "},
    {"routine_ms", "Transmitting system code..."},
    {"program_ms", "Start programming..."},
    {"restart_ms", "Waiting for device reset..."},
    {"results_ms", "Programming finished"},
};

class TPhaseClock {
public:
    void Start() {
        FStart = std::chrono::steady_clock::now();
        FBegins.assign(std::size(Phases), -1.0);
        FBegins[0] = 0;
    }
    void OnMessage(const std::string& text) {
        for (std::size_t i = 1; i < std::size(Phases); ++i)
            if (FBegins[i] < 0 && text.rfind(Phases[i].firstMessage, 0) == 0)
                FBegins[i] = Elapsed();
    }
    // Adds this run's phase times (ms) to `sums`, the whole run last.
    void Stop(std::vector<double>& sums) const {
        const double end = Elapsed();
        sums.resize(std::size(Phases) + 1, 0.0);
        for (std::size_t i = 0; i < std::size(Phases); ++i) {
            if (FBegins[i] < 0)
                continue;
            double next = end;
            for (std::size_t j = i + 1; j < std::size(Phases); ++j)
                if (FBegins[j] >= 0) {
                    next = FBegins[j];
                    break;
                }
            sums[i] += next - FBegins[i];
        }
        sums.back() += end;
    }

private:
    double Elapsed() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - FStart)
            .count();
    }
    std::chrono::steady_clock::time_point FStart;
    std::vector<double> FBegins;
};

void Update(benchmark::State& state, bool verify) {
    TBench& b = Bench();
    if (!b.Started) {
        state.SkipWithError(b.Error.c_str());
        return;
    }
    const std::size_t before = CountRequests(b.Sim, "CMD 8520");
    std::int32_t result = 0;
    std::vector<double> phaseSums;
    for (auto _ : state) {
        TPramixFirmwareClass session(NoLog, std::make_unique<TBenchEnvironment>());
        session.SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(NoLog, 1, Address, ""));
        session.FFirmwareVersion = 120;
        session.FVerify = verify;
        TPhaseClock clock;
        session.FOnMessage = [&clock](TPramixFirmwareClass&, const std::string& text,
                                      TMessageKind) { clock.OnMessage(text); };
        clock.Start();
        result = session.DoUpdate(b.FileName, false, -1);
        clock.Stop(phaseSums);
        if (result != 0) {
            state.SkipWithError(("update failed: " + std::to_string(result)).c_str());
            return;
        }
    }
    const double writes =
        static_cast<double>(CountRequests(b.Sim, "CMD 8520") - before) / state.iterations();
    std::vector<std::string> lines;
    std::string reason;
    LoadSRecordFile(b.FileName, lines, reason);
    const TColdFireImage image = TColdFireImage::FromLines(lines, TSRecordTarget::Application);
    state.counters["records"] = static_cast<double>(b.Records);
    state.counters["file_writes"] = static_cast<double>(image.Writes().size());
    state.counters["all_writes"] = writes;
    state.counters["bytes"] = static_cast<double>(image.Bytes());
    for (std::size_t i = 0; i < std::size(Phases); ++i)
        state.counters[Phases[i].counter] = phaseSums[i] / state.iterations();
    state.counters["whole_ms"] = phaseSums.back() / state.iterations();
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
