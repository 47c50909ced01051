// The ColdFire update of the session against a simulated device hosted on the
// emulated USB bus, through the real libusb, logs closed: a 448 KiB
// application of 16-byte records, without and with the read-back
// verification, its time split into phases, beside the floor measured on the
// same device in the same run: one write command of 121 data bytes.
//
// Run with umockdev's preload library:
//   LD_PRELOAD=libumockdev-preload.so.0 build/bench/bench_coldfire_usb_update

#include "ColdFireBenchKit.h"

#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"
#include "sim/usb/SimUsbBus.h"

#include <chrono>
#include <thread>

namespace {

using namespace coldfire_bench;

constexpr std::int32_t Serial = 0x00C0FFEE;
// Off the bus while restarting; the session's pause for the device's return
// is cut to a little more.
constexpr std::uint32_t RestartMs = 100;
constexpr std::uint32_t ReturnMs = 300;

struct TBench {
    TBench() {
        if (!TSimUsbBus::Available())
            return;
        TSimOptions options;
        options.SerialNumber = Serial;
        Sim = std::make_unique<TSimDevice>(options);
        TSimUsbPort::TSettings settings;
        settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, "00C0FFEE");
        settings.RestartMs = RestartMs;
        Port = std::make_unique<TSimUsbPort>(*Sim, TSimUsbBus::Instance(), settings);
        Port->Start();
    }
    ~TBench() {
        if (Port)
            Port->Stop();
    }
    std::unique_ptr<TSimDevice> Sim;
    std::unique_ptr<TSimUsbPort> Port;
    TApplicationFiles Files;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// A session with the hosted device selected and its version read, as the
// window does before an update; none when the device is not found.
std::unique_ptr<TPramixFirmwareClass> NewSession() {
    auto session = std::make_unique<TPramixFirmwareClass>(
        NoLog, std::make_unique<TBenchEnvironment>(ReturnMs));
    std::shared_ptr<TPramix_BaseDevice> device;
    for (int i = 0; i < 500 && !device; ++i) {
        device = session->GetNewUsbItem(Serial);
        if (!device)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!device)
        return nullptr;
    session->SetBaseDevice(device);
    std::string error;
    if (session->GetDeviceFirmwareVersionAndFlash(false, error) != 0)
        return nullptr;
    return session;
}

bool Skipped(benchmark::State& state) {
    if (Bench().Sim)
        return false;
    state.SkipWithError("needs LD_PRELOAD=libumockdev-preload.so.0");
    return true;
}

void UsbWriteCommand121Bytes(benchmark::State& state) {
    if (Skipped(state))
        return;
    const std::unique_ptr<TPramixFirmwareClass> session = NewSession();
    if (!session || session->OpenDevice(session->Device().get(), true, false) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    WriteCommands121Bytes(state, *session);
    session->CloseDevice(session->Device().get(), false);
}
BENCHMARK(UsbWriteCommand121Bytes)->Unit(benchmark::kMillisecond)->Iterations(500)->UseRealTime();

void Update(benchmark::State& state, bool verify) {
    if (Skipped(state))
        return;
    // Each update writes the file that the device does not hold.
    RunUpdates(
        state, []() -> const TApplicationFile& { return Bench().Files.Take(); }, *Bench().Sim,
        [verify] {
            std::unique_ptr<TPramixFirmwareClass> session = NewSession();
            if (session)
                session->FVerify = verify;
            return session;
        });
}

void UsbColdFireUpdate448KiB(benchmark::State& state) {
    Update(state, false);
}
BENCHMARK(UsbColdFireUpdate448KiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

void UsbColdFireUpdate448KiBVerified(benchmark::State& state) {
    Update(state, true);
}
BENCHMARK(UsbColdFireUpdate448KiBVerified)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

} // namespace
