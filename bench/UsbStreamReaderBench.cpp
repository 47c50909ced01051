// Routing of the two device streams into the device objects' buffers by the
// stream readers, on in-memory bytes (no USB transfer inside the measured
// loop): a four-user ColdFire block stream and an ESP frame stream with user
// numbers, beside a plain copy of the same bytes in the same run. The readers
// sit on a connection thread of an emulated device, which only serves to
// build them; the users are assigned before the measurement.
//
// Run with umockdev's preload library:
//   LD_PRELOAD=libumockdev-preload.so.0 build/bench/bench_usb_stream_readers
// (under AddressSanitizer its runtime first, see sim/usb/CMakeLists.txt).

#include "usb/UsbColdfireReader.h"
#include "usb/UsbESPReader.h"
#include "usb/UsbThreadList.h"

#include "UsbThreadTestKit.h"
#include "sim/usb/SimStreams.h"
#include "sim/usb/SimUsbBus.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr TLogID NoLog = -1;
constexpr std::size_t StreamBytes = 256 * 1024;

bool Skipped(benchmark::State& state) {
    if (TSimUsbBus::Available())
        return false;
    state.SkipWithError("needs LD_PRELOAD=libumockdev-preload.so.0");
    return true;
}

// Four users of one emulated device on a suspended connection thread.
struct TSetup {
    TSetup(std::uint16_t productID, const std::string& serialNumber) {
        device = TSimUsbBus::Instance().Plug(
            {0x16D0, productID, false, "Pramix", "Logger", serialNumber, 1, false});
        LibUsbContext();
        for (int i = 0; i < 2000; ++i) {
            if (!TLibUsbDeviceList(TLibUsbDeviceMatchVidPid(0x16D0, productID)).Devices().empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::uint8_t n = 1; n <= 4; ++n) {
            users.push_back(std::make_unique<TTestUser>(NoLog, 0x16D0, productID, serialNumber));
            users.back()->SetRequestedUser(n);
            users.back()->SetContextTool(true);
        }
        users[0]->SetMultiUSB();
        thread = list.GetThread(*users[0], false, true);
        for (std::size_t i = 1; i < users.size(); ++i)
            list.GetThread(*users[i], false, true);
    }
    ~TSetup() {
        list.Remove(thread.get());
        thread.reset();
        TSimUsbBus::Instance().Unplug(device);
    }
    void ClearBuffers() {
        for (auto& user : users)
            user->ReceiveBuffer().Clear();
    }

    std::shared_ptr<TSimUsbDevice> device;
    std::vector<std::unique_ptr<TTestUser>> users;
    TPramix_UsbThreadList list{PramixStreamReaders()};
    std::shared_ptr<TPramix_UsbThread> thread;
};

void PlainCopy(benchmark::State& state) {
    const std::string source(StreamBytes, 'x');
    std::string target(StreamBytes, '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * StreamBytes));
}

void ColdfireBlocks(benchmark::State& state) {
    if (Skipped(state))
        return;
    TSetup setup(0x0610, "BENCHCF");
    TPramix_UsbColdfireReader reader(*setup.thread);
    TSimColdfireStream stream;
    std::vector<std::string> blocks;
    std::size_t bytes = 0;
    for (std::uint8_t n = 0; bytes < StreamBytes; n = (n + 1) % 4) {
        blocks.push_back(stream.Block(n + 1, std::string(1000, static_cast<char>('a' + n))));
        bytes += blocks.back().size();
    }
    for (const std::string& block : blocks) // assigns the users
        reader.Route(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    for (auto _ : state) {
        for (const std::string& block : blocks)
            reader.Route(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
        state.PauseTiming();
        setup.ClearBuffers();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void ESPFrames(benchmark::State& state) {
    if (Skipped(state))
        return;
    TSetup setup(0x0612, "BENCHESP");
    TPramix_UsbESPReader reader(*setup.thread);
    TSimESPStream stream;
    std::string logins;
    for (std::uint8_t n = 1; n <= 4; ++n)
        logins += stream.Login(n);
    reader.Route(reinterpret_cast<const std::uint8_t*>(logins.data()), logins.size());
    std::string frames;
    for (std::uint8_t n = 0; frames.size() < StreamBytes; n = (n + 1) % 4)
        frames += stream.Measurement(n + 1, 0x10, 24);
    for (auto _ : state) {
        state.PauseTiming();
        setup.ClearBuffers();
        setup.thread->Owner()->SetStreamAddress(0); // the stream starts anew
        state.ResumeTiming();
        // In reads of 1024 bytes, as the channel delivers them.
        for (std::size_t at = 0; at < frames.size(); at += 1024)
            reader.Route(reinterpret_cast<const std::uint8_t*>(frames.data()) + at,
                         std::min<std::size_t>(1024, frames.size() - at));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
}

} // namespace

BENCHMARK(PlainCopy);
BENCHMARK(ColdfireBlocks);
BENCHMARK(ESPFrames);
