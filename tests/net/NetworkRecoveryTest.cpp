// The network device when the device misbehaves: a stalled stream that the
// recovery reopens, a lost data connection, a device that never answers.

#include "SimulatedDevice.h"
#include "device/CaseName.h"
#include "device/FakeDevice.h"
#include "net/MissingDisconnects.h"
#include "net/NetworkDevice.h"
#include "net/TCPServer.h"
#include "sim/SimFrames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

// The measurement numbers of the simulated ColdFire device's reports
// (code 60 00, a 32-bit number) in the framed stream, in order.
std::vector<std::uint32_t> MeasurementNumbers(const std::string& stream) {
    // Each report: escape count, length, escaped report and checksum, 0xBF.
    std::vector<std::uint32_t> numbers;
    std::size_t i = 0;
    while (i + 2 <= stream.size()) {
        const std::size_t escapes = static_cast<std::uint8_t>(stream[i]);
        const std::size_t length = static_cast<std::uint8_t>(stream[i + 1]);
        const std::size_t end = i + 2 + length - 1 + escapes;
        if (length < 3 || end >= stream.size() || static_cast<std::uint8_t>(stream[end]) != 0xBF)
            break;
        std::string report;
        for (std::size_t j = i + 2; j < end; ++j) {
            if (static_cast<std::uint8_t>(stream[j]) == 0xBC && j + 1 < end)
                report += static_cast<char>(static_cast<std::uint8_t>(stream[++j]) - 4);
            else
                report += stream[j];
        }
        if (report.size() == 7 && report[0] == '\x60' && report[1] == '\x00') {
            std::uint32_t n = 0;
            for (std::size_t k = 2; k < 6; ++k)
                n = (n << 8) | static_cast<std::uint8_t>(report[k]);
            numbers.push_back(n);
        }
        i = end + 1;
    }
    return numbers;
}

// A device that takes every request and never answers.
class TMuteDevice {
public:
    explicit TMuteDevice(const std::string& address)
        : FServer({[this](TTCPConnection&) { ++FRequests; },
                   [](TTCPConnection& c) {
                       std::string ignored;
                       c.ReadAvailable(ignored, 200);
                   },
                   [](TTCPConnection&) {}}) {
        std::string error;
        EXPECT_TRUE(FServer.Activate(address, TPramix_NetworkDevice::RequestPort, error)) << error;
    }
    // Request connections taken so far.
    int Requests() const { return FRequests; }

private:
    std::atomic<int> FRequests = 0;
    TTCPServer FServer;
};

// A network device whose test decides the peer from bytes of its own.
class TPeerCheckingDevice : public TPramix_NetworkDevice {
public:
    using TPramix_NetworkDevice::CheckPeer;
    using TPramix_NetworkDevice::TPramix_NetworkDevice;
};

} // namespace

TEST(NetworkDeviceRecovery, StalledStreamIsReopenedWithNothingLostOrDoubled) {
    TSimOptions options = SimAt("127.0.0.40");
    options.SilenceAfter = 600;
    TOpenedDevice run(options, 1);
    ASSERT_TRUE(run.Opened);
    TRunningSim& sim = run.Sim;
    TPramix_NetworkDevice& device = run.Device;

    // The stall is noticed after 10 s, the probe judged 10 s later.
    const std::string received = ReadFromDevice(
        device,
        [&](const std::string& r) {
            return MeasurementNumbers(r).size() >= 20 && sim.Requests("CONNECT").size() >= 2;
        },
        45000);
    const std::vector<std::uint32_t> numbers = MeasurementNumbers(received);
    ASSERT_GE(numbers.size(), 20u);
    EXPECT_EQ(sim.Requests("TRYBABY").size(), 1u);
    EXPECT_EQ(sim.Requests("CONNECT").size(), 2u);
    EXPECT_EQ(sim.Requests("CONNECT")[1].substr(0, 10), "CONNECT 1 ")
        << "the same user number again";
    for (std::size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], i) << "a measurement lost or doubled at " << i;
    EXPECT_EQ(device.ErrorCode(), Pramix_No_Err);
}

TEST(NetworkDeviceRecovery, WithoutRecoveryAStalledStreamIsAHardwareFault) {
    TSimOptions options = SimAt("127.0.0.41");
    options.SilenceAfter = 200;
    TOpenedDevice run(options);
    ASSERT_TRUE(run.Opened);
    TPramix_NetworkDevice& device = run.Device;
    ReadFromDevice(
        device, [&](const std::string&) { return device.ErrorCode() != Pramix_No_Err; }, 15000);
    EXPECT_EQ(device.ErrorCode(), Pramix_HardwareFault);
    EXPECT_EQ(device.ErrorMessage(),
              "NetworkDevice does not send measurement data: Please check measurement hardware!");
    EXPECT_TRUE(run.Sim.Requests("TRYBABY").empty()) << "no probe";
}

struct TLostConnectionCase {
    const char* name;
    const char* address;
    std::uint32_t refusedDisconnects;
    bool remembered;
};

class NetworkDeviceLostConnection : public testing::TestWithParam<TLostConnectionCase> {};

// The registration is remembered as missing only when the DISCONN sent after
// the loss did not remove it.
TEST_P(NetworkDeviceLostConnection, ClosesThePortAndRemembersARegistrationLeftBehind) {
    const TLostConnectionCase& c = GetParam();
    TSimOptions options = SimAt(c.address);
    options.DropDataAfter = 300;
    options.RefusedDisconnects = c.refusedDisconnects;
    TOpenedDevice run(options);
    ASSERT_TRUE(run.Opened);
    TPramix_NetworkDevice& device = run.Device;
    const std::uint16_t port = device.ServerPort();
    EXPECT_TRUE(WaitUntil([&] { return !device.Opened(); }, 5000));
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_Disconnected);
    EXPECT_EQ(run.Sim.Requests("DISCONN").size(), 1u);
    const std::vector<std::string> expected =
        c.remembered ? std::vector<std::string>{TPramix_MissingDisconnects::Entry(1, port)}
                     : std::vector<std::string>{};
    EXPECT_EQ(TPramix_MissingDisconnects::TakeForUser(c.address, 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Disconnects, NetworkDeviceLostConnection,
    testing::Values(TLostConnectionCase{"DisconnectAnsweredOk", "127.0.0.42", 0, false},
                    TLostConnectionCase{"DisconnectRefused", "127.0.17.20", 1, true}),
    TCaseName());

TEST(NetworkDeviceSilent, ConnectWithoutAnswerTimesOutAfterOneAttempt) {
    TMuteDevice mute("127.0.0.43");
    TPramix_NetworkDevice device(0, 1, "127.0.0.43", "");
    std::string message;
    EXPECT_FALSE(device.OpenPort(message));
    EXPECT_EQ(message, "CONNECT-Request timed out");
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_RequestTimeout);
    EXPECT_FALSE(device.Opened());
}

TEST(NetworkDeviceSilent, CommandWithoutAnswerTimesOutAndAsksForAPing) {
    TMuteDevice mute("127.0.0.44");
    TPramix_NetworkDevice device(0, 1, "127.0.0.44", "");
    EXPECT_FALSE(device.DeviceWrite(std::string("\x85\x42\x01", 3)));
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_RequestTimeout);
    EXPECT_THAT(device.ErrorMessage(), HasSubstr(" timed out -> PingNeeded"));
}

TEST(NetworkDeviceSilent, DeviceWithoutRequestPortFailsToConnect) {
    TPramix_NetworkDevice device(0, 1, "127.0.0.45", "");
    std::string message;
    EXPECT_FALSE(device.OpenPort(message));
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_ConnectFailed);
}

// The hardware-feature read of an ESP device runs on a thread of its own and
// waits up to 10 s for an answer; destroying the device object stops it and
// joins the thread instead of leaving it to use the freed object.
TEST(NetworkDeviceSilent, DestroyingTheDeviceStopsTheRequestOfItsThread) {
    TMuteDevice mute("127.0.17.21");
    TTestLog log;
    {
        TPeerCheckingDevice device(log.ID(), 1, "127.0.17.21", "");
        device.CheckPeer(sim::ESPFrame('s', 0, 0, 1, 0, {}));
        ASSERT_EQ(device.PeerType(), TPramix_PeerType::ptESP);
        ASSERT_TRUE(WaitUntil([&] { return mute.Requests() == 1; }, 5000));
    }
    EXPECT_TRUE(log.Has("ReadHardFeature failed: Request stopped"));
    EXPECT_TRUE(log.Has("TTCPThread(ReadHardFeature).Execute END"));
    EXPECT_TRUE(log.Has("TPramix_NetworkDevice Destroyed"));
}
