// The window's words for the system's connection failures.

#include "ui/PlainMessages.h"
#include "ui/AddressText.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

// One raw message and the words the user is to see for it.
struct TPlainCase {
    const char* name;
    std::string text;
    // Empty when no network device is in use; the text must then come back unchanged, even one
    // that names a socket error.
    std::string address;
    std::string shown;
};

class PlainMessages : public testing::TestWithParam<TPlainCase> {};

TEST_P(PlainMessages, SayWhatToDo) {
    // The port is the same for every case, which is why 1024 stands in the expected texts.
    EXPECT_EQ(PlainMessage(GetParam().text, GetParam().address, 1024), GetParam().shown);
}

// Four causes share this advice: refused, refused inside a longer text, timed out and host
// unreachable. The user can do the same about each of them.
const std::string NoDevice = "No device answers at 127.0.54.9, port 1024. Check the address and "
                             "that the device is switched on and connected.";

// "No connection to network device ..." begins with the whole text of the case "No connection to
// network", yet means a silent device and not a missing route, so a match on the beginning alone
// would mix them up. A socket error without advice of its own, such as 104, keeps the system's
// words in brackets.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainMessages,
    testing::Values(
        TPlainCase{"Refused", "NetworkDevice.SocketError(111): Connection refused", "127.0.54.9",
                   NoDevice},
        TPlainCase{"RefusedInsideALongerText",
                   "Open failed: NetworkDevice.SocketError(111): Connection refused", "127.0.54.9",
                   NoDevice},
        TPlainCase{"TimedOut", "NetworkDevice.SocketError(110): Connection timed out", "127.0.54.9",
                   NoDevice},
        TPlainCase{"HostUnreachable", "No connection to network device 127.0.54.9", "127.0.54.9",
                   NoDevice},
        TPlainCase{"NetworkUnreachable", "No connection to network", "127.0.54.9",
                   "This computer has no network route to 127.0.54.9. Check its network "
                   "connection and the address."},
        TPlainCase{"OtherSocketError", "NetworkDevice.SocketError(104): Connection reset by peer",
                   "127.0.54.9",
                   "The connection to 127.0.54.9, port 1024 failed (Connection reset by peer). "
                   "Check the address and the network."},
        TPlainCase{"OtherTextsStay", "Reading firmware version...", "127.0.54.9",
                   "Reading firmware version..."},
        TPlainCase{"WithoutANetworkDeviceNothingChanges",
                   "NetworkDevice.SocketError(111): Connection refused", "",
                   "NetworkDevice.SocketError(111): Connection refused"}),
    TCaseName());

// The eight digits are four bytes, the last one first in the dotted form: 05 01 00 7F reads
// backwards as 127.0.1.5. Small letters count as digits and a leading "IP: " is dropped. Seven
// digits, a "G" among them, a dotted address or an empty text come back unchanged.
TEST(DottedDeviceAddress, ShowsTheESPsHexadecimalAddressDotted) {
    const std::pair<std::string, std::string> cases[] = {{"0501007F", "127.0.1.5"},
                                                         {"IP: 2F00000A", "10.0.0.47"},
                                                         {"c0a8010a", "10.1.168.192"},
                                                         {"127.0.44.2", "127.0.44.2"},
                                                         {"0501007", "0501007"},
                                                         {"0501007G", "0501007G"},
                                                         {"", ""}};
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(DottedDeviceAddress(text), shown) << text;
}

// The place decides, not the look: 00C0FFEE is also eight hexadecimal digits but stays, while
// 014D007F after " / IP: " becomes 127.0.77.1. Text behind the address is kept, and an absent or
// too short address leaves the line as it was.
TEST(DottedDeviceAddress, TheVersionLineShowsTheAddressDotted) {
    const std::pair<std::string, std::string> cases[] = {
        {"Firmware version: 00C0FFEE 1 / FW: X-1.15 2024-06-03 / HW: 240101.01 / IP: 014D007F",
         "Firmware version: 00C0FFEE 1 / FW: X-1.15 2024-06-03 / HW: 240101.01 / IP: 127.0.77.1"},
        {"VERSION PLV / IP: 0501007F more", "VERSION PLV / IP: 127.0.1.5 more"},
        // A ColdFire version line names its address dotted, without " / IP: ".
        {"Firmware version: PLV: 120 UCF 2024-06-03 SIM / 240101.01 / 127.0.0.5 / User 1",
         "Firmware version: PLV: 120 UCF 2024-06-03 SIM / 240101.01 / 127.0.0.5 / User 1"},
        {"Firmware version: x / IP: ", "Firmware version: x / IP: "},
        {"Firmware version: x / IP: 12345", "Firmware version: x / IP: 12345"}};
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(WithDottedDeviceAddress(text), shown) << text;
}

} // namespace
