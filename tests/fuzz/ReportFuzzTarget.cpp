// Arbitrary bytes through a device object's receive buffer into GetReport of
// one decoder family (chosen by PRAMIX_FUZZ_FAMILY), until the decoder has
// nothing left. The bytes arrive in two parts, so that reports broken at the
// seam are waited for. A decoder that stops making progress while bytes remain,
// or a report queue that keeps growing, aborts the run.
//
// The first input byte selects options: bit 0 low-level log, bit 1 raw
// logging, bit 2 a queued command, bits 4-7 where the input is split.
#include "device/BaseDevice.h"
#include "device/ReportDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TFamily {
    TPramix_InterfaceKind Kind;
    TPramix_PeerType Peer;
    bool Demonstration;
};

constexpr TFamily Families[] = {
    {TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptColdfire, false},    // 0 USB frames
    {TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptESP, false},         // 1 ESP frames
    {TPramix_InterfaceKind::Pramix_Serial, TPramix_PeerType::ptColdfire, false}, // 2 serial line
    {TPramix_InterfaceKind::Pramix_TCP_Device, TPramix_PeerType::ptColdfire, false},  // 3 TCP
    {TPramix_InterfaceKind::Pramix_TCP_Archive, TPramix_PeerType::ptColdfire, false}, // 4 archive
    {TPramix_InterfaceKind::Pramix_TxtFile, TPramix_PeerType::ptColdfire, false},     // 5 text file
    {TPramix_InterfaceKind::Pramix_Simul, TPramix_PeerType::ptColdfire, true},    // 6 demonstration
    {TPramix_InterfaceKind::Pramix_BinFile, TPramix_PeerType::ptColdfire, false}, // 7 binary file
};
constexpr TFamily Family = Families[PRAMIX_FUZZ_FAMILY];

// Reports that one frame can put into the queue, with room to spare.
constexpr std::size_t MaxQueued = 4;
// Calls in a row without progress after which the decoder counts as done.
constexpr int IdleCalls = 3;

class TFuzzDevice : public TPramix_BaseDevice {
public:
    explicit TFuzzDevice(TLogID log) : TPramix_BaseDevice(log, 1, nullptr, true) {
        SetInterfaceKind(Family.Kind);
        SetPeerType(Family.Peer);
        SetDemonstrationData(Family.Demonstration);
    }
    void CheckReceiveState() override {}
    bool ClosePort() override { return true; }
    bool OpenPort(std::string&) override { return true; }
    bool DeviceWrite(const std::string&) override { return true; }
    // Every call of the decoder moves the clock on, so that the silence
    // checks run too.
    std::uint64_t TickNow() const override { return FNow += 700; }

private:
    mutable std::uint64_t FNow = 1;
};

// Runs the decoder until it has nothing left; aborts on a stall or a growing queue.
void Drain(TPramix_ReportDevice& reports, TFuzzDevice& device, std::size_t bound) {
    int idle = 0;
    for (std::size_t call = 0; idle < IdleCalls; ++call) {
        if (call > bound)
            std::abort(); // no progress although bytes remain
        const std::uint32_t before = device.ReceiveBuffer().Count();
        std::string text;
        reports.GetReport(text);
        if (reports.ReportQueue().size() > MaxQueued)
            std::abort();
        const bool progress =
            device.ReceiveBuffer().Count() < before || !reports.ReportQueue().empty();
        idle = progress ? 0 : idle + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const TLogID log = LogCreate(); // never opened: the logs are closed
    const std::uint8_t options = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    TFuzzDevice device(log);
    device.SetLowLevelLog((options & 1) != 0);
    TPramix_ReportDevice reports(device);
    reports.SetRawLogging((options & 2) != 0);
    if ((options & 4) != 0) {
        std::string command = "\x01\x02";
        reports.SendCommand(command);
    }
    const std::size_t split = bytes.size() * (options >> 4) / 16;
    const std::size_t bound = 4 * bytes.size() + 64;
    device.ReceiveBuffer().WriteAnsiString(bytes.substr(0, split));
    Drain(reports, device, bound);
    device.ReceiveBuffer().WriteAnsiString(bytes.substr(split));
    Drain(reports, device, bound);
    return 0;
}
