#pragma once
// A simulated network device on a loopback address of its own for the tests
// of the network device, and the helpers that wait for it (every wait
// bounded in count and time).

#include "base/TickCount.h"
#include "net/NetworkDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Starts the simulated device on `address`, port 1024.
class TRunningSim {
public:
    explicit TRunningSim(TSimOptions options, std::uint32_t intervalMs = 20)
        : FDevice(std::move(options)), FPort(FDevice, intervalMs) {
        std::string error;
        FStarted = FPort.Start(error);
        EXPECT_TRUE(FStarted) << error;
    }
    TSimDevice& Device() { return FDevice; }
    TSimNetworkPort& Port() { return FPort; }
    // Requests whose text starts with `prefix`.
    std::vector<std::string> Requests(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : FDevice.Requests())
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

private:
    TSimDevice FDevice;
    TSimNetworkPort FPort;
    bool FStarted = false;
};

inline TSimOptions SimAt(const std::string& address, TSimPeer peer = TSimPeer::ColdFire) {
    TSimOptions options;
    options.Address = address;
    options.Peer = peer;
    return options;
}

// A simulated device and a network device object opened on it.
struct TOpenedDevice {
    explicit TOpenedDevice(const TSimOptions& options, std::uint32_t recoverValue = 0)
        : Sim(options), Device(0, 1, options.Address, "") {
        Device.SetRecoverValue(recoverValue);
        std::string message;
        Opened = Device.OpenPort(message);
        EXPECT_TRUE(Opened) << message;
    }
    TRunningSim Sim;
    TPramix_NetworkDevice Device;
    bool Opened = false;
};

// Polls `done` every 10 ms until it holds or timeoutMs have passed.
inline bool WaitUntil(const std::function<bool()>& done, std::uint64_t timeoutMs) {
    const std::uint64_t start = GetTickCount64();
    for (std::uint64_t i = 0; i < timeoutMs / 10 + 1; ++i) {
        if (done())
            return true;
        if (TicksSince(start) > timeoutMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Reads what the device delivers through its own read path (which runs the
// stall check), as the session does after a restarted stream, until `done`
// holds for all that arrived or timeoutMs have passed.
inline std::string ReadFromDevice(TPramix_NetworkDevice& device,
                                  const std::function<bool(const std::string&)>& done,
                                  std::uint64_t timeoutMs) {
    std::string received;
    WaitUntil(
        [&] {
            device.TakeBufferCleared();
            const std::uint32_t count =
                std::min(device.ReceiveBuffer().Count(), TCircularBuffer::MaxReadCount);
            received += device.DeviceRead(std::max<std::uint32_t>(count, 1));
            return done(received);
        },
        timeoutMs);
    return received;
}
