// The network device against the simulated device on loopback: opening and
// closing, requests and their answers, the data stream and the block transfer.

#include "net/NetworkDevice.h"
#include "SimulatedDevice.h"
#include "base/HexText.h"
#include "device/CaseName.h"
#include "device/FakeDevice.h"
#include "device/ReportDevice.h"
#include "net/MissingDisconnects.h"
#include "net/PasswordScramble.h"
#include "net/TCPClient.h"
#include "net/TCPServer.h"
#include "sim/SimFrames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using testing::HasSubstr;

namespace {

std::uint16_t EndpointPort(const std::string& request) {
    return static_cast<std::uint16_t>(std::stoi(request.substr(request.rfind(':') + 1)));
}

} // namespace

// Follows one whole session from both ends: the state of the device object and the requests the
// simulator recorded.
TEST(NetworkDevice, OpensWithABlankUserDigitAndClosesWithDisconnect) {
    TRunningSim sim(SimAt("127.0.0.21"));
    TPramix_NetworkDevice device(0, 1, "127.0.0.21", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    EXPECT_TRUE(device.Opened());
    EXPECT_TRUE(device.DataConnected());
    EXPECT_EQ(device.ServerIP(), "127.0.0.1");
    const auto connects = sim.Requests("CONNECT");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].substr(0, 10), "CONNECT 0 ") << "a blank user digit";
    EXPECT_EQ(EndpointPort(connects[0]), device.ServerPort());
    // Polled, because the user number need not be known yet when OpenPort returns.
    EXPECT_TRUE(WaitUntil([&] { return device.CFUserID() == 1; }, 2000));

    EXPECT_TRUE(device.ClosePort());
    EXPECT_FALSE(device.Opened());
    EXPECT_EQ(sim.Requests("DISCONN").size(), 1u);
    // The simulator notices the closed connection on its own side, possibly after ClosePort has
    // returned, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return sim.Port().DataConnections() == 0; }, 2000));
}

TEST(NetworkDevice, ReusesTheSystemChosenServerPortOnTheNextOpen) {
    TRunningSim sim(SimAt("127.0.0.22"));
    TPramix_NetworkDevice device(0, 1, "127.0.0.22", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    const std::uint16_t port = device.ServerPort();
    // Without this check the comparison after the second open could pass with 0 on both sides.
    ASSERT_NE(port, 0);
    ASSERT_TRUE(device.ClosePort());
    ASSERT_TRUE(device.OpenPort(message)) << message;
    EXPECT_EQ(device.ServerPort(), port);
    const auto connects = sim.Requests("CONNECT");
    ASSERT_EQ(connects.size(), 2u);
    // The port has to be the same in the request too, since that is where the device learns which
    // port to connect to.
    EXPECT_EQ(EndpointPort(connects[1]), port);
}

TEST(NetworkDevice, VersionRequestBringsTheVersionReportThroughTheDataStream) {
    TRunningSim sim(SimAt("127.0.0.23"));
    TPramix_NetworkDevice device(0, 1, "127.0.0.23", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return device.PeerType() == TPramix_PeerType::ptColdfire; }, 2000));
    TPramix_ReportDevice reports(device);
    std::string command(1, '\x81');
    ASSERT_EQ(reports.SendCommand(command), Pramix_No_Err) << command;
    std::string version;
    // Other reports may come first, so reading goes on until one starts with the bytes 0x70 0x01.
    // The result of the wait is not tested: after a timeout the version is empty and the text
    // check below fails.
    WaitUntil(
        [&] {
            device.TakeBufferCleared(); // the stream restarted: read on, as the session does
            std::string report;
            if (reports.GetReport(report) == Pramix_No_Err && report.rfind("\x70\x01", 0) == 0)
                version = report;
            return !version.empty();
        },
        5000);
    EXPECT_THAT(version, HasSubstr("VERSION PLV: 120"));
    EXPECT_EQ(device.FirmwareVersionNumber(), 120);
    EXPECT_EQ(device.SerialNumberValue(), 0x1A2B3C4D);
    EXPECT_EQ(device.FFPGAVersion(), "240101.01");
}

TEST(NetworkDevice, ESPDeviceReadsItsHardwareFeaturesAndSkipsTheFirstVersionCommand) {
    TRunningSim sim(SimAt("127.0.0.24", TSimPeer::ESP));
    TPramix_NetworkDevice device(0, 1, "127.0.0.24", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    // The features are read after the open, so the test waits for them before it counts any
    // version commands.
    EXPECT_TRUE(WaitUntil([&] { return device.HardFeature32() == 0x4005; }, 5000));
    EXPECT_EQ(device.PeerType(), TPramix_PeerType::ptESP);
    // Opening may have caused version commands of its own, so the checks below compare with this
    // count instead of a fixed number.
    const std::size_t before = sim.Requests("CMD 01").size();
    // The write reports success although nothing reaches the device; only the second identical
    // write is sent.
    ASSERT_TRUE(device.DeviceWrite(std::string(1, '\x01')));
    EXPECT_EQ(sim.Requests("CMD 01").size(), before) << "the first version command is not sent";
    ASSERT_TRUE(device.DeviceWrite(std::string(1, '\x01')));
    EXPECT_EQ(sim.Requests("CMD 01").size(), before + 1);
    // The expected text comes from the simulator itself, and reading goes on until it appears
    // anywhere in the stream, whatever precedes it.
    const std::string expected = sim.Device().VersionText(1);
    const std::string received = ReadFromDevice(
        device, [&](const std::string& r) { return r.find(expected) != std::string::npos; }, 5000);
    EXPECT_THAT(received, HasSubstr(expected));
}

// Each case on an address of its own: the cases may run side by side.
struct TBusyCase {
    // BusyAnswers is how many commands in a row the simulator answers with busy, and Requests is
    // how often the same command must then arrive. That is BusyAnswers + 1 but no more than 4:
    // three busy answers still succeed on the fourth attempt, while four use up every attempt.
    const char* Name;
    const char* Address;
    std::uint32_t BusyAnswers;
    bool Succeeds;
    std::size_t Requests;
};

class NetworkDeviceBusy : public testing::TestWithParam<TBusyCase> {};

TEST_P(NetworkDeviceBusy, RepeatsACommandAnsweredBusyAtMostFourTimes) {
    const TBusyCase& c = GetParam();
    TRunningSim sim(SimAt(c.Address));
    TPramix_NetworkDevice device(0, 1, c.Address, "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    // Set only after the open, so that no command sent while opening can use up a busy answer.
    sim.Device().SetBusyAnswers(c.BusyAnswers);
    EXPECT_EQ(device.DeviceWrite(std::string("\x85\x42\x01", 3)), c.Succeeds);
    // The simulator records command bytes in hexadecimal, so the three bytes written above appear
    // as "854201".
    EXPECT_EQ(sim.Requests("CMD 854201").size(), c.Requests);
    if (!c.Succeeds) {
        EXPECT_EQ(device.ErrorCode(), Pramix_Err_RepeatRequest);
        EXPECT_EQ(device.ErrorMessage(), "Command execution denied (busy), please repeat CMD");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, NetworkDeviceBusy,
                         testing::Values(TBusyCase{"NotBusy", "127.0.0.25", 0, true, 1},
                                         TBusyCase{"BusyOnce", "127.0.0.35", 1, true, 2},
                                         TBusyCase{"BusyThreeTimes", "127.0.0.36", 3, true, 4},
                                         TBusyCase{"BusyFourTimes", "127.0.0.37", 4, false, 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The simulator runs although nothing should reach it: its empty request list shows that the
// length is checked before any traffic. The device is not opened either, so the error must be
// about the length and not about the missing connection.
TEST(NetworkDevice, RefusesACommandOf256BytesBeforeAnyConnection) {
    TRunningSim sim(SimAt("127.0.0.26"));
    TPramix_NetworkDevice device(0, 1, "127.0.0.26", "");
    EXPECT_FALSE(device.DeviceWrite(std::string(256, '\x85')));
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_BadFormat);
    EXPECT_EQ(device.ErrorMessage(), "CMD too long (256)");
    EXPECT_TRUE(sim.Device().Requests().empty());
}

// All four slots are taken, so the first CONNECT is refused. The device then finds the stored
// entry for its address and user 2, sends DISCONN with the old port to free the slot, and connects
// again. The three recorded requests have to come in just this order.
TEST(NetworkDevice, TooManyUsersWithAMatchingMissingDisconnectRepeatsTheOldDisconnect) {
    TRunningSim sim(SimAt("127.0.0.27"));
    // Decimal 8080, which is how the port appears in the recorded DISCONN.
    const std::uint16_t oldPort = 0x1F90;
    // Users 1, 3 and 4 are others; user 2 is this tool's registration that was never removed.
    sim.Device().OccupySlot(1, {{10, 0, 0, 1}, 4000});
    // The slot has to hold the same user, address and port as the entry added below, as the
    // repeated DISCONN names all three.
    sim.Device().OccupySlot(2, {{127, 0, 0, 1}, oldPort});
    sim.Device().OccupySlot(3, {{10, 0, 0, 3}, 4000});
    sim.Device().OccupySlot(4, {{10, 0, 0, 4}, 4000});
    TPramix_MissingDisconnects::Add("127.0.0.27", TPramix_MissingDisconnects::Entry(2, oldPort));
    // User 2 of another device, open beside this one: not this device's.
    const std::string other = TPramix_MissingDisconnects::Entry(2, 0x1F95);
    TPramix_MissingDisconnects::Add("127.0.0.26", other);

    TPramix_NetworkDevice device(0, 1, "127.0.0.27", "");
    device.SetRequestedUser(2);
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    const auto requests = sim.Device().Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].substr(0, 10), "CONNECT 2 ");
    EXPECT_EQ(requests[1], "DISCONN 2 127.0.0.1:" + std::to_string(oldPort)) << "the old port";
    EXPECT_EQ(requests[2].substr(0, 10), "CONNECT 2 ");
    // Taking an entry also removes it from the list. This one must already be gone, used up by the
    // repeat, while the other device's entry must still be there; taking that one leaves the list
    // clean for other tests.
    EXPECT_TRUE(TPramix_MissingDisconnects::TakeForUser("127.0.0.27", 2).empty());
    EXPECT_EQ(TPramix_MissingDisconnects::TakeForUser("127.0.0.26", 2),
              std::vector<std::string>{other});
    EXPECT_TRUE(device.ClosePort());
}

// The counterpart of the test above: no missing disconnect is stored for this address, so there is
// nothing to remove and the refusal is final after one CONNECT.
TEST(NetworkDevice, TooManyUsersFailsWithTheUserTable) {
    TSimOptions options = SimAt("127.0.0.28");
    options.TooManyUsers = true;
    TRunningSim sim(options);
    TPramix_NetworkDevice device(0, 1, "127.0.0.28", "");
    std::string message;
    EXPECT_FALSE(device.OpenPort(message));
    EXPECT_EQ(device.ErrorCode(), Pramix_TooManyUser);
    EXPECT_THAT(message, HasSubstr("CONNECT-Request to 127.0.0.28:1024 failed: Too many users. "));
    // The table of connected users stays available after the failed open, so a caller can show who
    // holds the slots.
    EXPECT_THAT(device.UserConnected(), HasSubstr("10.0.0.20"));
    EXPECT_EQ(sim.Requests("CONNECT").size(), 1u) << "no repeat without a missing disconnect";
}

// The test always logs in with 4711. WrongPassword fails because the device expects 4712, while
// Refused fails although the passwords match, so both ways to a failed login are covered.
struct TLoginCase {
    const char* Name;
    const char* Address;
    bool RefuseLogin;
    std::uint32_t DevicePassword;
    bool Opens;
};

class NetworkDeviceLogin : public testing::TestWithParam<TLoginCase> {};

TEST_P(NetworkDeviceLogin, LogsInInToolsModeWithoutLoggingThePassword) {
    const TLoginCase& c = GetParam();
    TSimOptions options = SimAt(c.Address);
    options.RefuseLogin = c.RefuseLogin;
    options.Password = c.DevicePassword;
    TRunningSim sim(options);
    TTestLog log;
    TPramix_NetworkDevice device(log.ID(), 1, c.Address, "");
    device.SetContextTool(true);
    // Kept in a variable because the same scrambled text is searched for in the log afterwards.
    const std::string scrambled = ScramblePassword(4711);
    device.SetCryptPassword(scrambled);
    std::string message;
    EXPECT_EQ(device.OpenPort(message), c.Opens) << message;
    if (!c.Opens)
        EXPECT_EQ(message, "Login failed: invalid password");
    else
        EXPECT_EQ(sim.Requests("CMD 8510").size(), 1u) << "tools mode entered after the login";
    // Holds in every case: a refused login is not tried again.
    EXPECT_EQ(sim.Requests("CMD 8512").size(), 1u);
    // The password must not appear in its hexadecimal form either. The masked entry checked next
    // shows that the login command was logged at all; without it, an empty log would pass this
    // check.
    EXPECT_EQ(log.Count(StrToHex(scrambled)), 0u);
    EXPECT_TRUE(log.Has("8512********"));
    device.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(Logins, NetworkDeviceLogin,
                         testing::Values(TLoginCase{"Accepted", "127.0.0.29", false, 4711, true},
                                         TLoginCase{"WrongPassword", "127.0.0.38", false, 4712,
                                                    false},
                                         TLoginCase{"Refused", "127.0.0.39", true, 4711, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A second client connects to the port on which the device object awaits its data stream. It must
// be cut off without disturbing the real stream or leaving an error behind.
TEST(NetworkDevice, ForeignDataConnectionIsClosedWhileTheDeviceStreamGoesOn) {
    TRunningSim sim(SimAt("127.0.0.30"));
    TPramix_NetworkDevice device(0, 1, "127.0.0.30", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    const std::string marker = "FOREIGN-BYTES";

    TTCPClient intruder("127.0.0.1", device.ServerPort());
    intruder.SetBindAddress("127.0.0.77");
    ASSERT_TRUE(intruder.Connect(2000));
    intruder.Write(marker);
    std::string answer;
    EXPECT_EQ(intruder.ReadAvailable(answer, 5000), TTCPReadResult::Closed);

    EXPECT_TRUE(device.DataConnected());
    // More than 100 bytes have to arrive, so that the search for the marker does not pass merely
    // because nothing was received.
    const std::string received = ReadFromDevice(
        device, [](const std::string& r) { return r.size() > 100; }, 5000);
    EXPECT_GT(received.size(), 100u) << "the device's stream goes on";
    EXPECT_EQ(received.find(marker), std::string::npos);
    EXPECT_EQ(device.ErrorCode(), Pramix_No_Err);
}

TEST(NetworkDeviceBlockTransfer, StoresABlockOfSomeHundredKiBByteForByte) {
    TRunningSim sim(SimAt("127.0.0.31", TSimPeer::ESP));
    TPramix_NetworkDevice device(0, 1, "127.0.0.31", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    std::string image(300 * 1024, '\0');
    // The second term shifts the pattern from piece to piece. Piece k starts with 97 * k modulo
    // 256, and as 97 is odd, the 214 pieces all start with different values, so a lost, repeated
    // or swapped piece changes the image. With i * 7 alone the pattern would repeat after eight
    // pieces.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7 + i / 1440) & 0xFF);
    ASSERT_TRUE(device.BlockTransferStart(static_cast<std::int32_t>(image.size()), 0, true));
    // The image is no multiple of 1440: after 213 full pieces, substr cuts the last one to the
    // remaining 480 bytes.
    for (std::size_t pos = 0; pos < image.size(); pos += 1440)
        ASSERT_TRUE(device.BlockTransferContinue(image.substr(pos, 1440))) << device.ErrorMessage();
    EXPECT_EQ(device.BlockTotal(), static_cast<std::int32_t>(image.size()));
    ASSERT_TRUE(device.BlockTransferStop()) << device.ErrorMessage();
    // Compared inside EXPECT_TRUE so that a failure does not print two images of 300 KiB.
    EXPECT_TRUE(sim.Device().StoredBlock(0) == image);
    EXPECT_TRUE(sim.Device().LastBlockEncrypted());
    // 300 * 1024 is 307200: the full length and the offset 0 are announced once, not per piece.
    EXPECT_EQ(sim.Requests("BLO 307200 0").size(), 1u);
}

TEST(NetworkDeviceBlockTransfer, AShortBlockIsEndedAtItsStopAndAnsweredIncomplete) {
    TRunningSim sim(SimAt("127.0.0.48", TSimPeer::ESP));
    TPramix_NetworkDevice device(0, 1, "127.0.0.48", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    ASSERT_TRUE(device.BlockTransferStart(14400, 0, false));
    const std::string sent(2880, '\x5A');
    ASSERT_TRUE(device.BlockTransferContinue(sent)) << device.ErrorMessage();
    // The stop drops the connection instead of waiting for an answer that
    // the device gives only once its read of the rest has timed out.
    EXPECT_FALSE(device.BlockTransferStop());
    EXPECT_EQ(device.ErrorMessage(), "Blocktransfer stopped after 2880 of 14400 bytes");
    // The device ends the block as soon as it reads the end of the connection.
    for (int i = 0; i < 300 && sim.Requests("BLOCK END").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim.Requests("BLOCK END incomplete").size(), 1u);
    EXPECT_TRUE(sim.Device().StoredBlock(0) == sent);
}

// 1048577 is 1024 * 1024 + 1, the smallest size above the limit. The message groups the digits
// with dots, and the empty request list shows that nothing was sent.
TEST(NetworkDeviceBlockTransfer, RefusesOneByteMoreThanOneMiBBeforeAnyConnection) {
    TRunningSim sim(SimAt("127.0.0.32"));
    TPramix_NetworkDevice device(0, 1, "127.0.0.32", "");
    EXPECT_FALSE(device.BlockTransferStart(1048577, 0, false));
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_BadFormat);
    EXPECT_EQ(device.ErrorMessage(), "BLOCK too large (1.048.577)");
    EXPECT_TRUE(sim.Device().Requests().empty());
}

// Unlike DeviceWrite, which repeats a busy command itself, the start of a block gives up at the
// first busy answer and leaves the repeat to its caller. A single busy answer is therefore enough
// to fail here.
TEST(NetworkDeviceBlockTransfer, BusyStartIsReportedForTheCallerToRepeat) {
    TRunningSim sim(SimAt("127.0.0.33"));
    TPramix_NetworkDevice device(0, 1, "127.0.0.33", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    sim.Device().SetBusyAnswers(1);
    EXPECT_FALSE(device.BlockTransferStart(1000, 0, false));
    EXPECT_EQ(device.ErrorCode(), Pramix_Err_RepeatRequest);
    EXPECT_EQ(device.ErrorMessage(), "Block execution denied (busy), please repeat BLOCK");
    // No transfer is under way after the refused start, so stopping has to fail as well, with a
    // message of its own.
    EXPECT_FALSE(device.BlockTransferStop());
    EXPECT_EQ(device.ErrorMessage(), "Blocktransfer unexpected closed connection");
}

TEST(NetworkDeviceWire, BlockHeaderCarriesLengthAndOffsetLittleEndian) {
    // 2000000 is 0x1E8480, which gives the bytes 80 84 1E 00 with the lowest first; the offset 0
    // fills the last four bytes.
    const std::string header = TPramix_NetBlockTransfer::Header(true, "", 2000000, 0);
    EXPECT_EQ(StrToHex(header), StrToHex("BLO.... ") + "20" + "80841E00" + "00000000");
}

// The device is never opened, so it knows no server address and the port passed in does not appear
// in either line.
TEST(NetworkDeviceWire, LineRequestsCarryTheUserDigitOrABlank) {
    TPramix_NetworkDevice device(0, 1, "127.0.0.34", "");
    EXPECT_EQ(device.BuildLineRequest("CONNECT", TPramix_BaseDevice::NoUser, 0x1F90),
              "CONNECT \r\n")
        << "no endpoint while the server address is unknown";
    // The digit on the wire counts from 0, so user 2 is sent as 1. The simulator's records use the
    // user number instead, as in "DISCONN 2".
    EXPECT_EQ(device.BuildLineRequest("DISCONN", 2, 0x1F90), "DISCONN1\r\n");
}

// The valid users are 1 to 4, so the cases take the nearest number on each side, 0 and 5, and two
// further ones above.
struct TStrayUserCase {
    const char* name;
    const char* address;
    std::uint8_t user;
};

class NetworkDeviceStrayUser : public testing::TestWithParam<TStrayUserCase> {};

// The user number may come from anything the device sent (its version text);
// one outside the four slots of the user table used to throw from the lookup
// of the slot when a missing disconnect named it.
TEST_P(NetworkDeviceStrayUser, TooManyUsersWithAMissingDisconnectOutsideTheTableIsAFailure) {
    const TStrayUserCase& c = GetParam();
    TSimOptions options = SimAt(c.address);
    options.TooManyUsers = true;
    TRunningSim sim(options);
    // Stored under the tested address and user, so that the refused CONNECT does find an entry,
    // but one that names no slot of the table.
    TPramix_MissingDisconnects::Add(c.address, TPramix_MissingDisconnects::Entry(c.user, 0x1F90));
    TPramix_NetworkDevice device(0, 1, c.address, "");
    device.SetRequestedUser(c.user);
    std::string message;
    EXPECT_FALSE(device.OpenPort(message));
    EXPECT_EQ(device.ErrorCode(), Pramix_TooManyUser);
    EXPECT_THAT(message, HasSubstr(" failed: "));
    EXPECT_TRUE(sim.Requests("DISCONN").empty()) << "no registration of this tool to remove";
    TPramix_MissingDisconnects::TakeForUser(c.address, c.user); // the list as it was
}

INSTANTIATE_TEST_SUITE_P(Users, NetworkDeviceStrayUser,
                         testing::Values(TStrayUserCase{"User0", "127.0.17.10", 0},
                                         TStrayUserCase{"User5", "127.0.17.11", 5},
                                         TStrayUserCase{"User6", "127.0.17.12", 6},
                                         TStrayUserCase{"User9", "127.0.17.13", 9}),
                         TCaseName());

// A missing disconnect is repeated once: when that DISCONN fails, the
// registration goes back into the missing-disconnect list instead of
// redirecting every later DISCONN to the old port.
TEST(NetworkDevice, FailedRepeatOfAMissingDisconnectLeavesLaterClosesWithTheCurrentPort) {
    TSimOptions options = SimAt("127.0.17.14");
    // Only the first DISCONN is refused, so the one sent by the later ClosePort is accepted.
    options.RefusedDisconnects = 1;
    TRunningSim sim(options);
    const std::uint16_t oldPort = 0x1F91;
    // Fills the other three slots; with user 2 below the table is full and the first CONNECT has
    // to fail.
    for (std::uint8_t slot : {1, 3, 4})
        sim.Device().OccupySlot(slot, {{10, 0, 0, slot}, 4000});
    sim.Device().OccupySlot(2, {{127, 0, 0, 1}, oldPort});
    const std::string entry = TPramix_MissingDisconnects::Entry(2, oldPort);
    TPramix_MissingDisconnects::Add("127.0.17.14", entry);

    TPramix_NetworkDevice device(0, 1, "127.0.17.14", "");
    device.SetRequestedUser(2);
    std::string message;
    EXPECT_FALSE(device.OpenPort(message)) << "the repeated DISCONN is refused";
    ASSERT_EQ(sim.Requests("DISCONN").size(), 1u);
    EXPECT_EQ(sim.Requests("DISCONN")[0], "DISCONN 2 127.0.0.1:" + std::to_string(oldPort));
    // The device itself must no longer hold the old registration, or the later close would name
    // the old port.
    EXPECT_EQ(device.MissingDisconnect(), "");
    // The entry is back in the list after the failed repeat. Taking it here also removes it, so
    // the second open does not find it again.
    EXPECT_EQ(TPramix_MissingDisconnects::TakeForUser("127.0.17.14", 2),
              std::vector<std::string>{entry})
        << "the old registration is still missing";

    // The slot comes free; the next open and close use the current port only.
    sim.Device().ForgetUser(2);
    ASSERT_TRUE(device.OpenPort(message)) << message;
    const std::uint16_t port = device.ServerPort();
    EXPECT_TRUE(device.ClosePort());
    const auto disconnects = sim.Requests("DISCONN");
    // The refused repeat and the close just made. Only the second may carry the current port.
    ASSERT_EQ(disconnects.size(), 2u);
    EXPECT_EQ(EndpointPort(disconnects[1]), port);
    EXPECT_TRUE(WaitUntil([&] { return sim.Port().DataConnections() == 0; }, 2000))
        << "the current registration is removed";
}

// Data connections from the device's address that replace one another while
// the replaced ones are still being parsed (run under ThreadSanitizer too).
TEST(NetworkDevice, DataConnectionReplacedWhileItsStreamIsParsedLeavesTheNewestStream) {
    TRunningSim sim(SimAt("127.0.17.15"));
    TPramix_NetworkDevice device(0, 1, "127.0.17.15", "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return device.PeerType() == TPramix_PeerType::ptColdfire; }, 2000));
    // Binds to the simulated device's address, so that the connection counts as the device's own
    // and replaces the current one instead of being turned away as foreign.
    const auto connectLink = [&] {
        auto link = std::make_unique<TTCPClient>("127.0.0.1", device.ServerPort());
        link->SetBindAddress("127.0.17.15");
        EXPECT_TRUE(link->Connect(2000));
        return link;
    };
    std::vector<std::unique_ptr<TTCPClient>> links;
    // The stream address at which the latest block ends. It grows by the length of each block's
    // data before the block is built, so the blocks follow one another without gaps, also from one
    // round to the next.
    std::uint32_t streamEnd = 0x1000;
    for (int round = 0; round < 20; ++round) {
        // Many blocks, the last one cut: each pass has work and remaining data.
        std::string burst;
        for (int i = 0; i < 200; ++i) {
            const std::string data =
                "round " + std::to_string(round) + " block " + std::to_string(i);
            streamEnd += static_cast<std::uint32_t>(data.size());
            burst += sim::ColdFireBlock(data, streamEnd, 1, 0);
        }
        links.push_back(connectLink());
        // Seven bytes are missing at the end, so the last block stays incomplete and its beginning
        // is left over when the next link takes over.
        links.back()->Write(burst.substr(0, burst.size() - 7));
    }
    // Each link but the current one is closed by the device when replaced.
    const auto closedLinks = [&] {
        std::size_t closed = 0;
        for (const auto& link : links) {
            std::string ignored;
            closed += link->ReadAvailable(ignored, 0) == TTCPReadResult::Closed ? 1 : 0;
        }
        return closed;
    };
    // After 20 rounds, 19 links must be closed. The newest one has to stay open, so waiting for
    // all 20 would fail.
    ASSERT_TRUE(WaitUntil([&] { return closedLinks() == links.size() - 1; }, 5000));
    // A last link replaces them all, and its stream is delivered whole.
    links.push_back(connectLink());
    const std::string marker = "NEWEST STREAM";
    // The marker has 13 bytes and ends 0x100 = 256 beyond the last block, so it starts 243 bytes
    // after it. Its address therefore lies past everything the bursts contained and cannot be that
    // of a repeated block.
    links.back()->Write(sim::ColdFireBlock(marker, streamEnd + 0x100, 1, 0));
    // Data of the earlier links may still come first, so reading goes on until the marker is
    // found.
    const std::string received = ReadFromDevice(
        device, [&](const std::string& r) { return r.find(marker) != std::string::npos; }, 10000);
    EXPECT_THAT(received, HasSubstr(marker));
    EXPECT_TRUE(device.DataConnected());
    device.ClosePort();
}
