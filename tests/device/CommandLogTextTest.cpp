// Device commands in log lines: the password a command carries never
// appears, every other byte does.

#include "device/CommandLogText.h"
#include "device/FakeDevice.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

// A block of count equal bytes gives a predictable hex text, so that 76 bytes of 0x11 read back as
// 152 times the digit 1.
std::string Repeat(char byte, std::size_t count) {
    return std::string(count, byte);
}

// The command and the log text expected for it. In the cases with a USB frame one byte stands
// before the 0x85, so commandStart is 1 there; that byte still appears in the hex.
struct TLogHexCase {
    const char* name;
    std::string bytes;
    std::size_t commandStart;
    std::string hex;
};

class CommandLogText : public testing::TestWithParam<TLogHexCase> {};

TEST_P(CommandLogText, ShowsThePlaceholderForThePassword) {
    EXPECT_EQ(CommandLogHex(GetParam().bytes, GetParam().commandStart), GetParam().hex);
}

// The block write is masked only behind its two command bytes and these 76 data bytes. The network
// case ends with the block, so nothing in it is replaced.
const std::string Block76 = Repeat('\x11', 76);
// The same four bytes follow both NVS writes: item byte 01 hides them, item byte 00 leaves them
// readable as DEADBEEF. This proves that the choice depends on the command and not on the data.
const std::string Password = "\xDE\xAD\xBE\xEF";

// The placeholder is eight asterisks whatever it hides: the login case covers eight bytes, the
// others four. Literals with a zero byte need the explicit length, since a plain C string would
// end there.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLogText,
    testing::Values(
        TLogHexCase{"login", std::string("\x85\x12", 2) + Repeat('\x5A', 8), 0, "8512********"},
        TLogHexCase{"block_write_over_usb", std::string("\x85\x22", 2) + Block76 + Password, 0,
                    "8522" + std::string(152, '1') + "********"},
        TLogHexCase{"block_write_over_the_network", std::string("\x85\x22", 2) + Block76, 0,
                    "8522" + std::string(152, '1')},
        TLogHexCase{"block_write_in_a_usb_frame",
                    std::string("\x52\x85\x22", 3) + Block76 + Password, 1,
                    "528522" + std::string(152, '1') + "********"},
        TLogHexCase{"nvs_password_write", std::string("\x85\x25\x69\x01", 4) + Password, 0,
                    "85256901********"},
        TLogHexCase{"nvs_password_write_in_a_usb_frame",
                    std::string("\x08\x85\x25\x69\x01", 5) + Password, 1, "0885256901********"},
        TLogHexCase{"nvs_serial_number_write", std::string("\x85\x25\x69\x00", 4) + Password, 0,
                    "85256900DEADBEEF"},
        TLogHexCase{"nvs_password_read", std::string("\x85\x45\x69\x01", 4), 0, "85456901"},
        TLogHexCase{"memory_read", std::string("\x85\x40\x00\x07\xF0\x00\x50", 7), 0,
                    "85400007F00050"},
        TLogHexCase{"empty", "", 0, ""}),
    TCaseName());

// The last command is logged by the device itself, so this checks that its log line is masked too.
// The second expectation catches a line that holds the placeholder and still spells out the bytes
// elsewhere.
TEST(LastCommandLog, HidesThePassword) {
    TTestLog log;
    TFakeDevice device(log.ID(), TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptESP);
    device.SetLastCommand(std::string("\x85\x25\x69\x01", 4) + Password);
    EXPECT_TRUE(log.Has("SetLastCommand 85256901********"));
    EXPECT_FALSE(log.Has("DEADBEEF"));
}

} // namespace
