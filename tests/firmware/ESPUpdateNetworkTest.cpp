// The ESP update's transfer to a simulated network device on loopback: one
// block transfer that carries the image byte for byte.

#include "common/TempDir.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

std::string Image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + 5);
    return bytes;
}

struct TBlockCase {
    const char* name;
    const char* address;
    const char* file;
    std::size_t size;
    const char* header;
};

class ESPTransferOverTheNetwork : public testing::TestWithParam<TBlockCase> {};

TEST_P(ESPTransferOverTheNetwork, SendsTheImageAsOneBlock) {
    TRunningSim sim(SimAt(GetParam().address, TSimPeer::ESP));
    TTempDir files;
    const std::string image = Image(GetParam().size);
    const std::string path = files.Write(GetParam().file, image);
    TSessionUnderTest t(TSessionUnderTest::System);
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, GetParam().address, "");
    t.Session->SetBaseDevice(device);
    ASSERT_EQ(t.Session->OpenDevice(device.get(), true, true), PramixFW::NoError);
    EXPECT_EQ(t.Session->TransmitESPCode(*device, path), PramixFW::NoError);
    t.Session->CloseDevice(device.get(), false);

    EXPECT_EQ(sim.Device().StoredBlock(0), image);
    EXPECT_EQ(sim.Requests("BL"),
              (std::vector<std::string>{GetParam().header, "BLOCK END complete"}));
    // The device decrypts a block by itself: no decrypt command.
    EXPECT_TRUE(sim.Requests("CMD 8527").empty());
    EXPECT_EQ(t.Session->BytesTransmitted(), GetParam().size);
    EXPECT_TRUE(t.HasMessage("Transmitting user code finished: "));
}

INSTANTIATE_TEST_SUITE_P(
    Images, ESPTransferOverTheNetwork,
    testing::Values(TBlockCase{"Plain", "127.0.19.2", "fw.bin", 3000, "BLK 3000 0"},
                    TBlockCase{"Encrypted", "127.0.19.3", "fw_Blow.bin", 2880, "BLO 2880 0"},
                    TBlockCase{"EncryptedMarkOnlyAtTheStart", "127.0.19.4", "_Blow.bin", 1,
                               "BLK 1 0"}),
    TCaseName());

TEST(ESPTransferOverTheNetwork, ARefusedBlockSendsNothing) {
    TSimOptions options = SimAt("127.0.19.5", TSimPeer::ESP);
    options.BusyAnswers = 1;
    TRunningSim sim(options);
    TTempDir files;
    const std::string path = files.Write("fw.bin", Image(100));
    TSessionUnderTest t(TSessionUnderTest::System);
    auto device = std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.19.5", "");
    t.Session->SetBaseDevice(device);
    EXPECT_EQ(t.Session->TransmitESPCode(*device, path), PramixFW::WriteError);
    EXPECT_TRUE(sim.Device().StoredBlock(0).empty());
    EXPECT_TRUE(t.HasMessage("Transmit user code failed at 0=(0x0): Block execution denied"));
}

} // namespace
