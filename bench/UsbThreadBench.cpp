// Round trip of one short command with its confirmation through the USB
// connection thread, beside the floor: a bare libusb bulk write and read of
// the same bytes against the same emulated device in the same run. The device
// is a ColdFire device, whose plain commands carry no pacing delay.
//
// Run with umockdev's preload library:
//   LD_PRELOAD=libumockdev-preload.so.0 build/bench/bench_usb_thread
// (under AddressSanitizer its runtime first, see sim/usb/CMakeLists.txt).

#include "usb/LibUsbDeviceCDC.h"
#include "usb/UsbThreadList.h"

#include "UsbThreadTestKit.h"
#include "sim/usb/SimUsbBus.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr TLogID NoLog = -1;
const std::string Command{0x02, static_cast<char>(0x85), 0x20};
const std::string Confirmation{0x7F, 0x01, 0x00, 0x02};

// One emulated ColdFire device that confirms every command; one per benchmark,
// since libusb sees a device only once it has been plugged.
std::shared_ptr<TSimUsbDevice> PlugDevice(const std::string& serialNumber) {
    auto device = TSimUsbBus::Instance().Plug(
        {0x16D0, 0x0610, false, "Pramix", "Logger", serialNumber, 1, false});
    device->SetResponder([](const std::string&) { return std::vector<std::string>{Confirmation}; });
    LibUsbContext();
    for (int i = 0; i < 2000; ++i) {
        if (!TLibUsbDeviceList(TLibUsbDeviceMatchVidPid(0x16D0, 0x0610)).Devices().empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return device;
}

bool Skipped(benchmark::State& state) {
    if (TSimUsbBus::Available())
        return false;
    state.SkipWithError("needs LD_PRELOAD=libumockdev-preload.so.0");
    return true;
}

void BareWriteRead(benchmark::State& state) {
    if (Skipped(state))
        return;
    const auto device = PlugDevice("BARE");
    TPramix_LibUsbDeviceCDC channel(NoLog, 0x16D0, 0x0610, "BARE");
    libusb_device_handle* handle = channel.Handle().Get();
    std::string command = Command;
    unsigned char answer[64];
    for (auto _ : state) {
        int transferred = 0;
        libusb_bulk_transfer(handle, 0x03, reinterpret_cast<unsigned char*>(command.data()),
                             static_cast<int>(command.size()), &transferred, 1000);
        libusb_bulk_transfer(handle, TPramix_LibUsbDeviceCDC::InEndpoint, answer, sizeof answer,
                             &transferred, 1000);
        if (transferred != static_cast<int>(Confirmation.size())) {
            state.SkipWithError("no confirmation");
            break;
        }
    }
    TSimUsbBus::Instance().Unplug(device);
}

void ThreadRoundTrip(benchmark::State& state) {
    if (Skipped(state))
        return;
    const auto device = PlugDevice("THREAD");
    TTestUser owner(NoLog, 0x16D0, 0x0610, "THREAD");
    owner.SetReadTimeoutMs(static_cast<std::uint32_t>(state.range(0)));
    TPramix_UsbThreadList list(RawReaders());
    std::shared_ptr<TPramix_UsbThread> thread = list.GetThread(owner, false, false);
    for (auto _ : state) {
        thread->AddCommand(Command, &owner);
        while (owner.ReceiveBuffer().Count() < Confirmation.size() && !thread->Terminated())
            owner.WaitReceiveEvent();
        if (owner.ReceiveBuffer().ReadAnsiString(4) != Confirmation) {
            state.SkipWithError("no confirmation");
            break;
        }
    }
    list.Remove(thread.get());
    thread.reset();
    TSimUsbBus::Instance().Unplug(device);
}

} // namespace

BENCHMARK(BareWriteRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Argument: the owner's read timeout in milliseconds (a command queued while the
// thread waits for data goes out at once, whatever the timeout).
BENCHMARK(ThreadRoundTrip)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
