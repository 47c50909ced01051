// The configuration record read from and written to simulated network
// devices on loopback. Pings and the session's clock go through the scripted
// environment (sleeps are real and short), so a reset waits for no address
// outside loopback.

#include "firmware/FlashBlockCF.h"
#include "firmware/FlashItemsESP.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

std::int32_t AddressValue(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return static_cast<std::int32_t>(a | b << 8 | c << 16 | static_cast<std::uint32_t>(d) << 24);
}

// Couples a real session to a simulated device over loopback. Each test starts on a different
// 127.0.23.x address; keep that when adding one, so that simulators of tests run side by side do
// not meet on the same address. Members are destroyed in reverse order, so the simulator ends
// before the session in T does.
class ConfigOnSimulatedDevice : public testing::Test {
protected:
    // Starts the simulated device and reads version and configuration.
    // `prepare` sets the device's configuration memory up before the read.
    void Start(const std::string& address, TSimPeer peer,
               const std::function<void(TSimConfigStore&)>& prepare = {}) {
        Address = address;
        Sim = std::make_unique<TRunningSim>(SimAt(address, peer));
        // An empty std::function tests as false, so the default argument leaves the store as the
        // simulator built it. The hook has to run before the read further down, or the session
        // would see the unprepared memory.
        if (prepare)
            prepare(Sim->Device().Config());
        T.Env->OnSleep = [](std::uint32_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
        Device = std::make_shared<TPramix_NetworkDevice>(0, 1, address, "");
        T.Session->SetBaseDevice(Device);
        std::string error;
        // ASSERT_EQ returns from the enclosing function without a value, which is why Start is
        // void. The error text is streamed so that a failed read shows its cause.
        ASSERT_EQ(T.Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
        // A result without error is not enough: the tests take their starting record from this
        // read, so it must also be marked valid.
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
    // 0x80000200 is above the largest int32, so the expected value is cast to the negative number
    // with the same bits, which is how the record holds it.
    EXPECT_EQ(record.CANTxID, static_cast<std::int32_t>(0x80000200));
    // The password bytes are not read over the network.
    EXPECT_EQ(record.Password, -1);
    EXPECT_FALSE(record.IsUsb);
    // The session's buffer is the leading NetworkSize bytes of the device's block, byte for byte.
    // It is compared as a whole so that bytes the record does not interpret are covered too.
    EXPECT_EQ(T.Session->FlashBuffer(), Store().Block().substr(0, PramixFlashCF::NetworkSize));
    // The two literals join into one search text. A count of exactly one shows that the block came
    // in a single request and was not read twice.
    EXPECT_EQ(Sim->Requests("CMD 854000"
                            "07F0004C")
                  .size(),
              1u);
    EXPECT_EQ(Store().Writes(), 0u);
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, InvalidColdFireHardwareFeatureReadsAsNotSet) {
    Start("127.0.23.12", TSimPeer::ColdFire, [](TSimConfigStore& store) {
        std::string block = store.Block();
        // The count constructor is needed for the two zero bytes, since a literal "\0\0" converted
        // to a string would end at its first zero and be empty.
        block.replace(PramixFlashCF::HardFeature, 2, std::string(2, '\0'));
        store.SetBlock(block);
    });
    EXPECT_EQ(T.Session->FlashVariables().HardFeature, PramixHardFeatureNotSet);
    // The zero value is replaced in the buffer as well as in the record, so here the buffer
    // differs from what the device stores: 00 00 there, FF FF here.
    EXPECT_EQ(T.Session->FlashBuffer().substr(PramixFlashCF::HardFeature, 2), "\xFF\xFF");
}

TEST_F(ConfigOnSimulatedDevice, ESPItemsAreReadWithoutWriting) {
    Start("127.0.23.2", TSimPeer::ESP);
    const TPramix_FlashVariables& record = T.Session->FlashVariables();
    EXPECT_EQ(record.SerialNumber, 0x1A2B3C4D);
    EXPECT_EQ(record.IPAddress, "127.0.23.2");
    // The same address as in the text field, as an integer with the first octet lowest. Both forms
    // have to agree after a read.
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
    // 85 25 writes an item and 85 24 clears them all. The sum is zero only if neither was sent, so
    // the read leaves the device's configuration alone.
    EXPECT_EQ(Sim->Requests("CMD 8525").size() + Sim->Requests("CMD 8524").size(), 0u);
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, ReadConfigurationReadsTheRecordAgain) {
    Start("127.0.23.3", TSimPeer::ESP);
    // Changed directly in the device, without the session knowing. The new name can reach the
    // record only if ReadConfiguration asks the device again and does not return what it already
    // holds.
    Store().SetString(0, "renamed");
    EXPECT_EQ(T.Session->ReadConfiguration(), PramixFW::NoError);
    EXPECT_EQ(T.Session->FlashVariables().NickName, "renamed");
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, ColdFireWriteKeepsTheBytesOfUnchangedFields) {
    Start("127.0.23.4", TSimPeer::ColdFire);
    const std::string before = Store().Block();
    TPramix_FlashVariables record = T.Session->FlashVariables();
    record.NickName = "Lab-7";
    record.IPAddress = "127.0.23.40";
    record.Gateway = "10.0.0.1"; // not marked changed: not written
    // The mask alone selects what is written. The gateway set above differs from the device's
    // value but has no bit here, so it must not reach the block.
    record.Changed = PramixChanged::NickName | PramixChanged::IPAddress;
    EXPECT_EQ(T.Session->SetFlashVariables(false, record), PramixFW::NoError);
    std::string expected = before;
    // The nickname takes a fixed 40 bytes, so the whole encoded field is replaced and no rest of
    // the longer old name "SIMDEV" can remain behind "Lab-7".
    expected.replace(PramixFlashCF::NickName, 40, EncodeNickNameCF("Lab-7"));
    expected.replace(PramixFlashCF::IPAddress, 4, std::string("\x7F\x00\x17\x28", 4));
    // The gateway stays "not set", the uninterpreted bytes and the password as they were.
    EXPECT_EQ(Store().Block(), expected);
    EXPECT_EQ(Sim->Requests("CMD 8522").size(), 1u);
    // After an accepted write the session looks for the device at its new address, and the record
    // it holds takes over the written values with an empty change mask.
    EXPECT_EQ(T.Session->FLastIP, "127.0.23.40");
    EXPECT_EQ(T.Session->FlashVariables().IPAddress, "127.0.23.40");
    EXPECT_EQ(T.Session->FlashVariables().Changed, 0);
    EXPECT_TRUE(T.HasMessage("Firmware configuration transmitted"));
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, RefusedColdFireWriteKeepsTheRecordAndResetsTheDevice) {
    Start("127.0.23.5", TSimPeer::ColdFire);
    const std::string before = Store().Block();
    const std::string readBlock = T.Session->FlashBuffer();
    T.Session->FLastIP = "127.0.23.5";
    // The argument counts writes from one: here the first and only block write is refused, while
    // the ESP test below refuses its second item.
    Store().RefuseWrite(1);
    TPramix_FlashVariables record = T.Session->FlashVariables();
    record.IPAddress = "127.0.23.50";
    record.Changed = PramixChanged::IPAddress;
    // Down at the first ping, back at the next.
    T.Env->Answer = [](const std::string&, int n) { return n > 1; };
    EXPECT_EQ(T.Session->SetFlashVariables(false, record), PramixFW::CommandDenied);
    EXPECT_EQ(Store().Block(), before);
    EXPECT_EQ(T.Session->FlashVariables().IPAddress, "127.0.23.5");
    EXPECT_EQ(T.Session->FlashBuffer(), readBlock);
    EXPECT_EQ(T.Session->FLastIP, "127.0.23.5");
    // The device waits for a reset after a failed block write.
    EXPECT_EQ(Sim->Requests("CMD 8550").size(), 1u);
    EXPECT_EQ(T.Env->PingOrder, (std::vector<std::string>{"127.0.23.5", "127.0.23.5"}));
}

TEST_F(ConfigOnSimulatedDevice, ESPWriteSendsOnlyTheChangedItems) {
    Start("127.0.23.6", TSimPeer::ESP);
    TPramix_FlashVariables record = T.Session->FlashVariables();
    record.NickName = "lab-7";
    record.CustomerID = 7;
    record.SerialNumber = 5; // not marked changed: not written
    record.Changed = PramixChanged::NickName | PramixChanged::CustomerID;
    EXPECT_EQ(T.Session->SetFlashVariables(false, record), PramixFW::NoError);
    EXPECT_EQ(Store().String(0), "lab-7");
    EXPECT_EQ(Store().Integer(8), 7);
    EXPECT_EQ(Store().Integer(0), 0x1A2B3C4D);
    // On an ESP each changed item is a write of its own, so two bits in the mask give two writes,
    // unlike the single block write of a ColdFire device.
    EXPECT_EQ(Store().Writes(), 2u);
    EXPECT_EQ(Sim->Requests("CMD 8525").size(), 2u);
    // Dynamic address: the device is looked for by its new host name.
    EXPECT_EQ(T.Session->FHostName, "lab-7");
    EXPECT_EQ(T.Session->FLastIP, "");
    EXPECT_EQ(T.Session->FlashVariables().NickName, "lab-7");
    EXPECT_EQ(T.Session->FlashVariables().Changed, 0);
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, ESPWriteFailingMidwayStopsBeforeTheResetAndKeepsTheRecord) {
    Start("127.0.23.7", TSimPeer::ESP);
    const TPramix_FlashVariables read = T.Session->FlashVariables();
    T.Session->FLastIP = "127.0.23.7";
    T.Session->FHostName = "plv-sim";
    TPramix_FlashVariables record = read;
    // Items are addressed by number: 2 is the IP address, 3 the subnet mask and 4 the gateway, the
    // same numbers under which the store is checked below.
    ApplyNVSInteger(record, 2, AddressValue(127, 0, 23, 70));
    ApplyNVSInteger(record, 3, AddressValue(255, 255, 0, 0));
    ApplyNVSInteger(record, 4, AddressValue(127, 0, 23, 254));
    record.HardFeature |= 0x40; // static address
    record.Changed = PramixChanged::IPAddress | PramixChanged::SubnetMask | PramixChanged::Gateway;
    Store().RefuseWrite(2); // the subnet mask
    EXPECT_EQ(T.Session->SetFlashVariables(true, record), PramixFW::WriteError);
    // The items go out in order and are not rolled back. After the refusal of the second, the
    // device holds the new address, the old mask and an unset gateway (-1), which is why the log
    // must name what was already written.
    EXPECT_EQ(Store().Integer(2), AddressValue(127, 0, 23, 70));
    EXPECT_EQ(Store().Integer(3), AddressValue(255, 255, 255, 0));
    EXPECT_EQ(Store().Integer(4), -1);
    EXPECT_TRUE(T.HasMessage("Writing IP configuration failed"));
    EXPECT_TRUE(T.HasMessage("Configuration items written before the failure: IPAddress"));
    // No reset, no wait, and the record and addresses as they were read.
    EXPECT_EQ(Sim->Requests("CMD 8550").size() + Sim->Requests("CMD 8551").size(), 0u);
    EXPECT_TRUE(T.Env->PingOrder.empty());
    // The session keeps the record as read although one item did change in the device: a partly
    // written configuration is not taken over.
    EXPECT_EQ(T.Session->FlashVariables().IPAddress, read.IPAddress);
    EXPECT_EQ(T.Session->FlashVariables().SubnetMask, read.SubnetMask);
    EXPECT_EQ(T.Session->FlashVariables().HardFeature, read.HardFeature);
    EXPECT_EQ(T.Session->FLastIP, "127.0.23.7");
    EXPECT_EQ(T.Session->FHostName, "plv-sim");
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ConfigOnSimulatedDevice, UnchangedRecordIsNotWrittenAndTheDeviceNotOpened) {
    Start("127.0.23.8", TSimPeer::ESP);
    // Start has already connected, so the count is taken now and compared at the end. An absolute
    // zero could not hold.
    const std::size_t connects = Sim->Requests("CONNECT").size();
    TPramix_FlashVariables record = T.Session->FlashVariables();
    record.NickName = "other";
    // The changed nickname does not matter: an empty mask means nothing to write, without a
    // comparison of the fields.
    record.Changed = 0;
    EXPECT_EQ(T.Session->SetFlashVariables(true, record), PramixFW::FlashUnchanged);
    // The password cannot be written over the network: alone it leaves nothing to write.
    record.Password = 1234;
    record.Changed = PramixChanged::Password;
    EXPECT_EQ(T.Session->SetFlashVariables(true, record), PramixFW::FlashUnchanged);
    EXPECT_EQ(Sim->Requests("CONNECT").size(), connects);
    EXPECT_EQ(Store().Writes(), 0u);
}

TEST_F(ConfigOnSimulatedDevice, ESPPasswordChangeOverTheNetworkWritesNothingForThePassword) {
    Start("127.0.23.9", TSimPeer::ESP);
    TPramix_FlashVariables record = T.Session->FlashVariables();
    record.Password = 1234;
    record.ReservedString1 = "note";
    record.Changed = PramixChanged::Password | PramixChanged::ReservedString1;
    EXPECT_EQ(T.Session->SetFlashVariables(false, record), PramixFW::NoError);
    EXPECT_EQ(Sim->Requests("CMD 85256901").size(), 0u);
    // The password item still has the simulator's initial value. The password bit is dropped
    // without an error while the other marked item goes through, hence one write and NoError.
    EXPECT_EQ(Store().Integer(1), 0);
    EXPECT_EQ(Store().String(1), "note");
    EXPECT_EQ(Store().Writes(), 1u);
}

TEST_F(ConfigOnSimulatedDevice, ClearAllWithFirmware107WritesTheChangedItemsInstead) {
    Start("127.0.23.10", TSimPeer::ESP);
    // Set after Start, because the read there fetches the version from the device and would
    // overwrite it.
    T.Session->FFirmwareVersion = 107;
    TPramix_FlashVariables record = T.Session->FlashVariables();
    record.ClearAll = true;
    record.NickName = "lab-8";
    record.Changed = PramixChanged::NickName;
    EXPECT_EQ(T.Session->SetFlashVariables(false, record), PramixFW::NoError);
    EXPECT_EQ(Sim->Requests("CMD 8524").size(), 0u);
    EXPECT_EQ(Store().String(0), "lab-8");
    // The serial number is not marked and survives. A real clear would have removed it, as the
    // next test shows for the same item.
    EXPECT_EQ(Store().Integer(0), 0x1A2B3C4D);
}

TEST_F(ConfigOnSimulatedDevice, ClearAllLooksForTheDeviceAtItsDefaultAddressThroughThePings) {
    Start("127.0.23.11", TSimPeer::ESP);
    TPramix_FlashVariables record = T.Session->FlashVariables();
    record.ClearAll = true;
    record.Changed = PramixChanged::NickName;
    // The device goes down at once and answers at its default address: the
    // pings are the scripted environment's, none goes on the wire.
    T.Env->Answer = [](const std::string& address, int) { return address == "192.168.178.98"; };
    EXPECT_EQ(T.Session->SetFlashVariables(true, record), PramixFW::NoError);
    EXPECT_EQ(Sim->Requests("CMD 8524").size(), 1u);
    // A cleared item has no value at all, which is different from an item that is present and
    // holds "not set", such as the gateway's -1.
    EXPECT_FALSE(Store().Integer(0).has_value());
    // Firmware 1.14 without "E1": the alternative reset.
    EXPECT_EQ(Sim->Requests("CMD 8551").size(), 1u);
    EXPECT_EQ(T.Session->FLastIP, "192.168.178.98");
    // The old address is pinged first and its silence shows that the device went down. Only then
    // is the default address tried, and its answer ends the wait.
    EXPECT_EQ(T.Env->PingOrder, (std::vector<std::string>{"127.0.23.11", "192.168.178.98"}));
    EXPECT_TRUE(T.Session->FResetDone);
}

} // namespace
