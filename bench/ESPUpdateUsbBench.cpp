// The ESP update's transfer of a 1 MiB image to a simulated ESP device on the
// emulated USB bus, through the firmware session (8 192 commands 85 26 of 128
// bytes), beside two floors measured in the same run against the same device:
// - bare_floor_s: 8 192 times a bare round trip of one such command, a libusb
//   bulk write of it and the read of the device's reply, without the tool;
// - pacing_floor_s: 8 192 times the pause that the tool keeps after every
//   command to an ESP device before it sends the next one.
//
// Run with umockdev's preload library:
//   LD_PRELOAD=libumockdev-preload.so.0 build/bench/bench_esp_update_usb
// (under AddressSanitizer its runtime first, see sim/usb/CMakeLists.txt).

#include "firmware/FirmwareClass.h"
#include "firmware/FirmwareResult.h"
#include "sim/SimDevice.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"
#include "usb/LibUsb.h"
#include "usb/LibUsbDeviceCDC.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr TLogID NoLog = -1;
constexpr std::size_t ImageSize = 1048576;
constexpr std::size_t ChunkSize = 128;
constexpr std::size_t Chunks = ImageSize / ChunkSize;
// The pause after each command to an ESP device (usb/UsbThreadCommands.cpp).
constexpr double ESPCommandDelayS = 0.005;
constexpr std::int32_t Serial = 0x00E5B0B0;
const std::string SerialText = "00E5B0B0";

// The command of one chunk with its count byte, as the connection thread sends it.
std::string ChunkCommand(std::uint32_t offset) {
    std::string command{static_cast<char>(6 + ChunkSize),
                        '\x85',
                        '\x26',
                        static_cast<char>(offset >> 24),
                        static_cast<char>(offset >> 16),
                        static_cast<char>(offset >> 8),
                        static_cast<char>(offset)};
    return command + std::string(ChunkSize, '\x5A');
}

struct TBench {
    TBench() : Sim(Options()), Port(Sim, TSimUsbBus::Instance(), Settings()), Session(NoLog) {
        LibUsbContext();
        Port.Start();
        for (int i = 0; i < 2000 && Listed() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        File = (std::filesystem::temp_directory_path() / "pramix-esp-usb-bench.bin").string();
        std::ofstream(File, std::ios::binary) << std::string(ImageSize, '\x5A');
    }
    ~TBench() {
        std::remove(File.c_str());
        Port.Stop();
    }
    static TSimOptions Options() {
        TSimOptions options;
        options.Peer = TSimPeer::ESP;
        options.SerialNumber = Serial;
        return options;
    }
    static TSimUsbPort::TSettings Settings() {
        TSimUsbPort::TSettings settings;
        settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ESP, SerialText);
        return settings;
    }
    std::size_t Listed() const {
        const TSimUsbDeviceProfile& p = Port.Device()->Profile();
        return TLibUsbDeviceList(TLibUsbDeviceMatchVidPid(p.VendorID, p.ProductID))
            .Devices()
            .size();
    }

    TSimDevice Sim;
    TSimUsbPort Port;
    TPramixFirmwareClass Session;
    std::string File;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// Seconds for all chunks as bare round trips, logged in as a user of its own;
// false when the device did not take one.
bool BareRoundTrips(TBench& b, double& seconds) {
    const TSimUsbDeviceProfile& p = b.Port.Device()->Profile();
    TPramix_LibUsbDeviceCDC channel(NoLog, p.VendorID, p.ProductID, SerialText);
    libusb_device_handle* handle = channel.Handle().Get();
    const std::uint8_t out = TPramix_LibUsbDeviceCDC::OutEndpointOf(p.ProductID);
    unsigned char reply[1024];
    const auto roundTrip = [&](std::string command) {
        int transferred = 0;
        if (libusb_bulk_transfer(handle, out, reinterpret_cast<unsigned char*>(command.data()),
                                 static_cast<int>(command.size()), &transferred, 1000) != 0 ||
            transferred != static_cast<int>(command.size()))
            return false;
        return libusb_bulk_transfer(handle, TPramix_LibUsbDeviceCDC::InEndpoint, reply,
                                    sizeof reply, &transferred, 1000) == 0;
    };
    if (!roundTrip(std::string{'\x01', '\xBE'})) // log in
        return false;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < Chunks; ++i)
        if (!roundTrip(ChunkCommand(static_cast<std::uint32_t>(i * ChunkSize))))
            return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    roundTrip(std::string{'\x02', '\x85', '\x60'}); // log out
    return b.Sim.EspImage().size() == ImageSize;
}

void ESPTransmitUsb1MiB(benchmark::State& state) {
    if (!TSimUsbBus::Available()) {
        state.SkipWithError("needs LD_PRELOAD=libumockdev-preload.so.0");
        return;
    }
    TBench& b = Bench();
    double bare = 0;
    if (!BareRoundTrips(b, bare)) {
        state.SkipWithError("bare round trips failed");
        return;
    }
    std::string error;
    b.Session.SetBaseDevice(b.Session.GetNewUsbItem(Serial));
    if (b.Session.Device() == nullptr ||
        b.Session.GetDeviceFirmwareVersionAndFlash(false, error) != PramixFW::NoError) {
        state.SkipWithError(("no device: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        TPramix_BaseDevice* device = b.Session.Device().get();
        if (b.Session.OpenDevice(device, true, false) != PramixFW::NoError) {
            state.SkipWithError("open failed");
            break;
        }
        // As the update does: the login confirmed and what the device sent
        // meanwhile read, before the first chunk.
        b.Session.ReadUntilEmpty();
        const std::int32_t result = b.Session.TransmitESPCode(*device, b.File);
        b.Session.CloseDevice(device, false);
        if (result != PramixFW::NoError || b.Sim.EspImage().size() != ImageSize) {
            const std::string text = "transfer failed: result " + std::to_string(result) +
                                     ", device holds " + std::to_string(b.Sim.EspImage().size()) +
                                     " bytes";

            state.SkipWithError(text.c_str());
            break;
        }
    }
    state.counters["bare_floor_s"] = bare;
    state.counters["pacing_floor_s"] = static_cast<double>(Chunks) * ESPCommandDelayS;
    state.counters["bytes"] = static_cast<double>(b.Session.BytesTransmitted());
}
BENCHMARK(ESPTransmitUsb1MiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
