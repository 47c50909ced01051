// The network device when the device misbehaves: a stalled stream that the
// recovery reopens, a lost data connection, a device that never answers.

#include "SimulatedDevice.h"
#include "net/MissingDisconnects.h"
#include "net/NetworkDevice.h"
#include "net/TCPServer.h"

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
        : FServer({[](TTCPConnection&) {},
                   [](TTCPConnection& c) {
                       std::string ignored;
                       c.ReadAvailable(ignored, 200);
                   },
                   [](TTCPConnection&) {}}) {
        std::string error;
        EXPECT_TRUE(FServer.Activate(address, TPramix_NetworkDevice::RequestPort, error)) << error;
    }

private:
    TTCPServer FServer;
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

TEST(NetworkDeviceRecovery, LostDataConnectionClosesThePortAndRemembersTheRegistration) {
    TSimOptions options = SimAt("127.0.0.42");
    options.DropDataAfter = 300;
    TOpenedDevice run(options);
    ASSERT_TRUE(run.Opened);
    TPramix_NetworkDevice& device = run.Device;
    const std::uint16_t port = device.ServerPort();
    EXPECT_TRUE(WaitUntil([&] { return !device.Opened(); }, 5000));
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_Disconnected);
    EXPECT_EQ(run.Sim.Requests("DISCONN").size(), 1u);
    const std::vector<std::string> entries = TPramix_MissingDisconnects::TakeForUser(1);
    EXPECT_THAT(entries, testing::Contains(TPramix_MissingDisconnects::Entry(1, port)));
}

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
