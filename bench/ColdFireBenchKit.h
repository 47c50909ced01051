#pragma once
// What the ColdFire update benchmarks share: the 448 KiB application of
// 16-byte records, a session environment without the long waits, the floor's
// unit (one 121-byte write command on an open device) and the update run
// with its time split into phases at the session's messages.

#include "firmware/ColdFireImage.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SRecordFile.h"
#include "sim/SimDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace coldfire_bench {

constexpr TLogID NoLog = -1;
constexpr std::size_t ApplicationBytes = 448 * 1024;
constexpr std::size_t RecordBytes = 16;

// The system's clock and its sleeps, except the long waits that a real
// device needs for programming and restarting (2 s and more): those are cut
// to 1 ms; the pause for a USB device's return (5 s, slept in a hundred steps
// of 50 ms) to `returnMs` when one is given. A network device drops off at
// the first ping after a restart and is back at the next; the placeholder
// routine is allowed.
class TBenchEnvironment : public TPramixSessionEnvironment {
public:
    static constexpr std::uint32_t RestartStepMs = 50;
    explicit TBenchEnvironment(std::uint32_t returnMs = 0) : FReturnMs(returnMs) {}
    std::uint64_t TickCount() override { return FSystem.TickCount(); }
    void Sleep(std::uint32_t ms) override {
        if (FReturnMs > 0 && ms == RestartStepMs)
            FSystem.Sleep(FReturnMs / 100);
        else
            FSystem.Sleep(ms < 2000 ? ms : 1);
    }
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
    const std::uint32_t FReturnMs;
    bool FDown = false;
};

inline std::string HexOf(std::uint8_t byte) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

// One S3 line with its count and checksum.
inline std::string S3(std::uint32_t address, const std::string& data) {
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

// The application file, removed on destruction; files of different seeds
// differ in every record.
class TApplicationFile {
public:
    explicit TApplicationFile(std::size_t seed = 0) {
        char name[] = "/tmp/pramix-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        FName = name;
        std::ofstream out(FName);
        for (std::size_t offset = 0; offset < ApplicationBytes; offset += RecordBytes) {
            std::string data(RecordBytes, '\0');
            for (std::size_t i = 0; i < RecordBytes; ++i)
                data[i] = static_cast<char>((offset + i * 7 + seed * 0x41) & 0x7F);
            out << S3(static_cast<std::uint32_t>(0x4000 + offset), data) << "\n";
            ++FRecords;
        }
        out << "S70500004000BA\n"; // the end record: a file without one is cut short
    }
    ~TApplicationFile() { std::remove(FName.c_str()); }
    TApplicationFile(const TApplicationFile&) = delete;
    TApplicationFile& operator=(const TApplicationFile&) = delete;

    const std::string& Name() const { return FName; }
    std::size_t Records() const { return FRecords; }

private:
    std::string FName;
    std::size_t FRecords = 0;
};

inline std::size_t CountRequests(const TSimDevice& sim, const std::string& prefix) {
    std::size_t count = 0;
    for (const std::string& line : sim.Requests())
        if (line.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

// The floor's unit: one 121-byte write command to the staging region on the
// session's open device; the counter names how many the file needs.
inline void WriteCommands121Bytes(benchmark::State& state, TPramixFirmwareClass& session) {
    TPramix_BaseDevice& device = *session.Device();
    const std::string command =
        std::string("\x85\x20\x30\x00\x40\x00", 6) + std::string(121, '\x5A');
    for (auto _ : state)
        if (session.WriteDevice(device, command) != 0)
            state.SkipWithError("write failed");
    state.counters["floor_commands"] =
        static_cast<double>((ApplicationBytes + PramixColdFireStaging::MaxWriteData - 1) /
                            PramixColdFireStaging::MaxWriteData);
}

// Where an update's time goes, cut at the session's messages: each phase
// runs from its first message to the first message of the next phase that
// ran; one that did not run (no message) gets the time 0.
struct TPhase {
    const char* counter;
    const char* firstMessage; // the phase begins with the message starting so
};
inline const TPhase Phases[] = {
    {"check_ms", ""}, // file check, device opened for the check of other users
    {"users_ms", "Reading connected user..."}, // their table read, device closed
    {"compare_ms", "Comparing the device's flash with the file..."},
    {"open_drain_ms", "Update Firmware..."},
    {"clear_ms", "Clearing RAM..."},
    {"transfer_ms", "Transmitting user code..."},
    {"routine_ms", "Transmitting system code..."},
    {"program_ms", "Start programming..."},
    {"restart_ms", "Waiting for device reset..."},
    {"results_ms", "Programming finished"},
    {"verify_ms", "Verifying flash..."},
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

// The two files that updates take in turns: the device never holds the one
// that it gets.
struct TApplicationFiles {
    TApplicationFile Files[2] = {TApplicationFile(0), TApplicationFile(1)};
    std::size_t Next = 0;
    const TApplicationFile& Take() { return Files[Next++ % 2]; }
};

// DoUpdate once per iteration, of the file that `nextFile` names, on a
// session that `makeSession` prepares (its device selected), with the write
// commands the device received, the file's counts and the phase times as
// counters; a result other than `expected` ends the benchmark.
template <typename TMakeSession, typename TNextFile>
void RunUpdates(benchmark::State& state, TNextFile nextFile, const TSimDevice& sim,
                TMakeSession makeSession, std::int32_t expected = 0) {
    const std::size_t before = CountRequests(sim, "CMD 8520");
    std::vector<double> phaseSums;
    const TApplicationFile* file = nullptr;
    for (auto _ : state) {
        std::unique_ptr<TPramixFirmwareClass> session = makeSession();
        file = &nextFile();
        if (!session) {
            state.SkipWithError("no device");
            return;
        }
        TPhaseClock clock;
        session->FOnMessage = [&clock](TPramixFirmwareClass&, const std::string& text,
                                       TMessageKind) { clock.OnMessage(text); };
        clock.Start();
        const std::int32_t result = session->DoUpdate(file->Name(), false, -1);
        clock.Stop(phaseSums);
        if (result != expected) {
            state.SkipWithError(("update failed: " + std::to_string(result)).c_str());
            return;
        }
    }
    std::vector<std::string> lines;
    LoadSRecordFile(file->Name(), lines);
    const TColdFireImage image = TColdFireImage::FromLines(lines, TSRecordTarget::Application);
    const double runs = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(file->Records());
    state.counters["file_writes"] = static_cast<double>(image.Writes().size());
    state.counters["all_writes"] =
        static_cast<double>(CountRequests(sim, "CMD 8520") - before) / runs;
    state.counters["bytes"] = static_cast<double>(image.Bytes());
    for (std::size_t i = 0; i < std::size(Phases); ++i)
        state.counters[Phases[i].counter] = phaseSums[i] / runs;
    state.counters["whole_ms"] = phaseSums.back() / runs;
}

} // namespace coldfire_bench
