// The configuration record over USB, on device objects without a transport:
// what the session writes, and that the password stays out of its log.

#include "firmware/FakeDeviceSession.h"
#include "firmware/FlashBlockCF.h"

#include <gtest/gtest.h>

namespace {

// The big-endian bytes of 0x0BADF00D, the password the first test expects after reading the block.
const std::string ReadPassword("\x0B\xAD\xF0\x0D", 4);
constexpr std::int32_t NewPassword = 0x5EC2E7A9;

// A ColdFire block as a device holds it, with a password.
std::string StoredBlock() {
    // The block is 80 bytes: 40 for the nickname, 36 for the fields after it and the password in
    // the last four. Pieces that contain a zero byte need their explicit length, or the string
    // would end there.
    std::string block = EncodeNickNameCF("bench") + std::string("\x11\x22\x33\x44\x55\x66\x77\x88");
    block += std::string("\x00\xC0\xFF\xEE", 4) + std::string("\xC0\xA8\x01\x07", 4) +
             std::string("\xFF\xFF\xFF\x00", 4) + std::string(4, '\xFF') +
             std::string("\x04\x00\x00\x05", 4) + std::string(8, '\x01') + ReadPassword;
    return block;
}

// The tests play the device by hand: bytes put into ToolsBuffer before a call are the answer the
// session reads, and Written collects what it sends.
class ConfigOnFakeUsbDevice : public FakeDeviceSession {};

TEST_F(ConfigOnFakeUsbDevice, ColdFirePasswordChangeWritesTheWholeBlockWithoutLoggingIt) {
    Select(TPramix_PeerType::ptColdfire);
    Device->ToolsBuffer().WriteAnsiString(StoredBlock());
    ASSERT_EQ(Session->ReadConfiguration(), PramixFW::NoError);
    EXPECT_EQ(Session->FlashVariables().Password, 0x0BADF00D);
    EXPECT_EQ(Session->FlashVariables().SerialNumber, SerialNumber);
    // Version 120 leads to one write of the whole block, while the tests with version 18 end up at
    // the flash routine.
    Session->FFirmwareVersion = 120;
    // The session is the only user.
    Device->ToolsBuffer().WriteAnsiString(std::string("\0\0\0\x02", 4) + std::string(12, '\0'));
    // Starting from a copy of the session's record keeps the other fields at their stored values,
    // and Changed tells the session which one is new.
    TPramix_FlashVariables record = Session->FlashVariables();
    record.Password = NewPassword;
    record.Changed = PramixChanged::Password;
    EXPECT_EQ(Session->SetFlashVariables(false, record), PramixFW::NoError);
    std::string expected = StoredBlock();
    // Just these four bytes may differ from the stored block, so a write that loses or alters
    // another field fails the comparison.
    expected.replace(PramixFlashCF::Password, 4, "\x5E\xC2\xE7\xA9");
    EXPECT_EQ(Device->Written.back(), "\x85\x22" + expected);
    EXPECT_TRUE(Log.Has("FlashConfiguration: "));
    // Finding the placeholder proves that the block was logged with the password masked. Without
    // this, the two checks below would also pass on a log that lacks the block.
    EXPECT_TRUE(Log.Has(PramixPasswordPlaceholder));
    EXPECT_FALSE(Log.Has("0BADF00D"));
    EXPECT_FALSE(Log.Has("5EC2E7A9"));
}

TEST_F(ConfigOnFakeUsbDevice, OldColdFireFirmwareIsRefusedWithoutARealFlashRoutine) {
    Select(TPramix_PeerType::ptColdfire);
    Device->ToolsBuffer().WriteAnsiString(StoredBlock());
    ASSERT_EQ(Session->ReadConfiguration(), PramixFW::NoError);
    // Drops what the read sent, so the check for an empty list covers the update alone.
    Device->Written.clear();
    Session->FFirmwareVersion = 18;
    TPramix_FlashVariables record = Session->FlashVariables();
    record.NickName = "bench-2";
    record.Changed = PramixChanged::NickName;
    // The build holds the placeholder routine, which no real device gets.
    EXPECT_EQ(Session->SetFlashVariables(true, record), PramixFW::InvalidParameter);
    EXPECT_TRUE(Device->Written.empty());
    EXPECT_TRUE(HasMessage("PRAMIX_SYSTEM_CODE_FILE"));
    // A refused update must leave the session's record at the old nickname, not at the one
    // requested.
    EXPECT_EQ(Session->FlashVariables().NickName, "bench");
}

TEST_F(ConfigOnFakeUsbDevice, OldColdFireFirmwareTakesTheBlockThroughTheFlashRoutine) {
    Select(TPramix_PeerType::ptColdfire);
    Env->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
    Device->ToolsBuffer().WriteAnsiString(StoredBlock());
    ASSERT_EQ(Session->ReadConfiguration(), PramixFW::NoError);
    Device->Written.clear();
    Session->FFirmwareVersion = 18;
    TPramix_FlashVariables record = Session->FlashVariables();
    record.NickName = "bench-2";
    record.Changed = PramixChanged::NickName;
    // The programming status the routine leaves: success.
    Device->ToolsBuffer().WriteAnsiString(std::string(4, '\0'));
    EXPECT_EQ(Session->SetFlashVariables(false, record), PramixFW::NoError);

    // Everything after the 40 nickname bytes has to come through unchanged.
    const std::string block = EncodeNickNameCF("bench-2") + StoredBlock().substr(40);
    // The order matters: the block and the routine's data go to RAM, then the parameters, then the
    // 0x85 0x32 command, and last the status is read. ASSERT stops the test before the indexing
    // below could run past the end.
    ASSERT_EQ(Device->Written.size(), 8u);
    EXPECT_EQ(Device->Written[0], Bytes({0x85, 0x20, 0x30, 0x07, 0xF0, 0x00}) + block);
    EXPECT_EQ(Device->Written[1].substr(0, 6), Bytes({0x85, 0x20, 0x20, 0x00, 0xF7, 0x00}));
    EXPECT_EQ(Device->Written[2].substr(0, 6), Bytes({0x85, 0x20, 0x20, 0x00, 0xFB, 0xF0}));
    EXPECT_EQ(Device->Written[3],
              Bytes({0x85, 0x20, 0x20, 0x00, 0xF6, 0x04, 0x30, 0x07, 0xF0, 0x00}));
    // The end address is inclusive: 0x3007F000 plus 80 bytes gives 0x3007F04F as the last one. A
    // longer block would change this value.
    EXPECT_EQ(Device->Written[4],
              Bytes({0x85, 0x20, 0x20, 0x00, 0xF6, 0x08, 0x30, 0x07, 0xF0, 0x4F}));
    EXPECT_EQ(Device->Written[5],
              Bytes({0x85, 0x20, 0x20, 0x00, 0xF6, 0x0C, 0x00, 0x07, 0xF0, 0x00}));
    EXPECT_EQ(Device->Written[6], Bytes({0x85, 0x32}));
    EXPECT_EQ(Device->Written[7], Bytes({0x85, 0x40, 0x20, 0x00, 0xF6, 0x14, 0x04}));
    EXPECT_TRUE(HasMessage("Programming successful"));
    EXPECT_TRUE(HasMessage("Firmware configuration transmitted"));
    EXPECT_EQ(Session->FlashVariables().NickName, "bench-2");
}

TEST_F(ConfigOnFakeUsbDevice, ESPSerialNumberChangeForcesTheResetAndHidesThePassword) {
    Select(TPramix_PeerType::ptESP);
    TPramix_FlashVariables record;
    record.SerialNumber = 77;
    record.Password = NewPassword;
    // Two flags give two writes, and the serial number adds the reset, which makes the three
    // requests expected below.
    record.Changed = PramixChanged::SerialNumber | PramixChanged::Password;
    // Without a USB transport the device is not found again after the reset:
    // what matters here is what was sent.
    Session->SetFlashVariables(false, record);
    ASSERT_EQ(Device->Written.size(), 3u);
    // Values go out in little-endian order here, unlike in the ColdFire block: 77 is 0x4D and
    // becomes 4D 00 00 00. The length of 8 keeps the zero bytes in the string.
    EXPECT_EQ(Device->Written[0], std::string("\x85\x25\x69\x00\x4D\x00\x00\x00", 8));
    EXPECT_EQ(Device->Written[1], std::string("\x85\x25\x69\x01\xA9\xE7\xC2\x5E", 8));
    EXPECT_EQ(Device->Written[2], std::string("\x85\x50", 2));
    EXPECT_TRUE(Log.Has("Serial number change forces device reset"));
    EXPECT_TRUE(Log.Has("NVSWriteInteger nr=1 data=********"));
    // The password is searched for in both byte orders, because a log of the raw request would
    // show it as A9E7C25E.
    EXPECT_FALSE(Log.Has("5EC2E7A9"));
    EXPECT_FALSE(Log.Has("A9E7C25E"));
}

} // namespace
