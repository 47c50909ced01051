// The configuration record read from and written to simulated network
// devices on loopback. Pings and the session's clock go through the scripted
// environment (sleeps are real and short), so a reset waits for no address
// outside loopback.

#include "firmware/FlashBlockCF.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

std::int32_t AddressValue(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return static_cast<std::int32_t>(a | b << 8 | c << 16 | static_cast<std::uint32_t>(d) << 24);
}

class ConfigOnSimulatedDevice : public testing::Test {
protected:
    // Starts the simulated device and reads version and configuration.
    void Start(const std::string& address, TSimPeer peer) {
        Address = address;
        Sim = std::make_unique<TRunningSim>(SimAt(address, peer));
        T.Env->OnSleep = [](std::uint32_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
        Device = std::make_shared<TPramix_NetworkDevice>(0, 1, address, "");
        T.Session->SetBaseDevice(Device);
        std::string error;
        ASSERT_EQ(T.Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
        ASSERT_TRUE(T.Session->FlashVariables().Valid);
    }
    TSimConfigStore& Store() { return Sim->Device().Config(); }

    TSessionUnderTest T;
    std::string Address;
    std::unique_ptr<TRunningSim> Sim;
    std::shared_ptr<TPramix_NetworkDevice> Device;
};

TEST_F(ConfigOnSimulatedDevice, ColdFireBlockIsReadWithoutWriting) {
    Start("127.0.23.1", TSimPeer::ColdFire);
    const TPramix_FlashVariables& record = T.Session->FlashVariables();
    EXPECT_EQ(record.NickName, "SIMDEV");
    EXPECT_EQ(record.SerialNumber, 0x1A2B3C4D);
    EXPECT_EQ(record.IPAddress, "127.0.23.1");
    EXPECT_EQ(record.SubnetMask, "255.255.255.0");
    EXPECT_EQ(record.Gateway, "");
    EXPECT_EQ(record.HardFeature, 0x0005);
    EXPECT_EQ(record.CANRxID, 0x00000100);
    EXPECT_EQ(record.CANTxID, static_cast<std::int32_t>(0x80000200));
    // The password bytes are not read over the network.
    EXPECT_EQ(record.Password, -1);
    EXPECT_FALSE(record.IsUsb);
    EXPECT_EQ(T.Session->FlashBuffer(), Store().Block().substr(0, PramixFlashCF::NetworkSize));
    EXPECT_EQ(Sim->Requests("CMD 854000"
                            "07F0004C")
                  .size(),
              1u);
    EXPECT_EQ(Store().Writes(), 0u);
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, ESPItemsAreReadWithoutWriting) {
    Start("127.0.23.2", TSimPeer::ESP);
    const TPramix_FlashVariables& record = T.Session->FlashVariables();
    EXPECT_EQ(record.SerialNumber, 0x1A2B3C4D);
    EXPECT_EQ(record.IPAddress, "127.0.23.2");
    EXPECT_EQ(record.IPAddressValue, AddressValue(127, 0, 23, 2));
    EXPECT_EQ(record.SubnetMask, "255.255.255.0");
    EXPECT_EQ(record.Gateway, "");
    EXPECT_EQ(record.HardFeature32, 0x00004005u);
    EXPECT_EQ(record.CANTxID, static_cast<std::int32_t>(0x80000200));
    EXPECT_EQ(record.CANRxID, 0x00000100);
    EXPECT_EQ(record.CustomerID, 42);
    EXPECT_EQ(record.BaudRate(), 115200);
    EXPECT_EQ(record.NickName, "plv-sim");
    EXPECT_EQ(record.ReservedString1, "");
    EXPECT_EQ(record.Password, -1);
    // Item 1, the password, is not asked for over the network.
    EXPECT_EQ(Sim->Requests("CMD 85456901").size(), 0u);
    EXPECT_EQ(Sim->Requests("CMD 85456900").size(), 1u);
    EXPECT_EQ(Sim->Requests("CMD 85457301").size(), 1u);
    EXPECT_EQ(Store().Writes(), 0u);
    EXPECT_EQ(Sim->Requests("CMD 8525").size() + Sim->Requests("CMD 8524").size(), 0u);
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, ReadConfigurationReadsTheRecordAgain) {
    Start("127.0.23.3", TSimPeer::ESP);
    Store().SetString(0, "renamed");
    EXPECT_EQ(T.Session->ReadConfiguration(), PramixFW::NoError);
    EXPECT_EQ(T.Session->FlashVariables().NickName, "renamed");
    EXPECT_FALSE(Device->PortOpen());
}

} // namespace
