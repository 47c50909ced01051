// The registrations this machine holds on network devices, kept in the
// program's registration file while they are open: the next open of the same
// device sends the DISCONN that a process which ended without one left owing,
// and leaves the registrations of running processes alone.

#include "device/RegistrationFile.h"
#include "common/TempDir.h"
#include "device/CaseName.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint16_t OldPort = 0x9C41;

// A process of its own that waits until it is told to end.
class TOtherProcess {
public:
    TOtherProcess() {
        if (pipe(FPipe) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            char byte = 0;
            close(FPipe[1]);
            [[maybe_unused]] const ssize_t ignored = read(FPipe[0], &byte, 1);
            _exit(0);
        }
        close(FPipe[0]);
        FIdentity = {FPid, ProcessStartTicks(FPid)};
    }
    ~TOtherProcess() { End(); }
    TOtherProcess(const TOtherProcess&) = delete;
    TOtherProcess& operator=(const TOtherProcess&) = delete;

    const TProcessIdentity& Identity() const { return FIdentity; }
    // Ends the process and reaps it: its number names no process any more.
    void End() {
        if (FPid <= 0)
            return;
        close(FPipe[1]);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    int FPipe[2] = {-1, -1};
    pid_t FPid = -1;
    TProcessIdentity FIdentity;
};

std::vector<TPramix_Registration> LinesOf(const std::string& device) {
    std::vector<TPramix_Registration> lines = TPramix_RegistrationFile::OfThisProgram().Read();
    std::erase_if(lines, [&](const auto& line) { return line.Device != device; });
    return lines;
}

struct TOrphanCase {
    const char* name;
    const char* address;
    bool processEnds;       // the process of the registration has ended
    bool startTimeDiffers;  // its number now names a later process
    bool otherNetworkSpace; // it was made from another network namespace
    bool disconnected;      // expected: the next open sends its DISCONN
    bool kept;              // expected: its line stays in the file
};

class RegistrationOfAnotherProcess : public testing::TestWithParam<TOrphanCase> {};

TEST_P(RegistrationOfAnotherProcess, IsRemovedFromTheDeviceOnlyWhenItsProcessHasEnded) {
    // (A namespace that no process uses any more: its devices cannot be
    // reached, and the line goes without a DISCONN.)
    const TOrphanCase& c = GetParam();
    TRunningSim sim(SimAt(c.address));
    // User 2 is the other process's registration, still on the device.
    sim.Device().OccupySlot(2, {{127, 0, 0, 1}, OldPort});
    TOtherProcess other;
    TPramix_Registration registration{c.address, "127.0.0.1",      OldPort,
                                      2,         other.Identity(), OwnNetworkNamespace()};
    if (c.startTimeDiffers)
        registration.Process.StartTicks += 1;
    if (c.otherNetworkSpace)
        registration.NetworkSpace = "net:[1]";
    std::string error;
    ASSERT_TRUE(TPramix_RegistrationFile::OfThisProgram().Put(registration, error)) << error;
    if (c.processEnds)
        other.End();

    TPramix_NetworkDevice device(0, 1, c.address, "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;

    const std::vector<std::string> requests = sim.Device().Requests();
    ASSERT_FALSE(requests.empty());
    const std::string owed = "DISCONN 2 127.0.0.1:" + std::to_string(OldPort);
    if (c.disconnected) {
        EXPECT_EQ(requests[0], owed) << "before the CONNECT";
        EXPECT_EQ(sim.Requests("CONNECT").size(), 1u);
    } else {
        EXPECT_EQ(std::count(requests.begin(), requests.end(), owed), 0);
        EXPECT_EQ(requests[0].substr(0, 8), "CONNECT ");
    }
    const std::vector<TPramix_Registration> lines = LinesOf(c.address);
    const bool kept = std::find(lines.begin(), lines.end(), registration) != lines.end();
    EXPECT_EQ(kept, c.kept);
    EXPECT_TRUE(device.ClosePort());
    std::string ignored;
    TPramix_RegistrationFile::OfThisProgram().Remove(c.address, OldPort, registration.Process,
                                                     ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationOfAnotherProcess,
    testing::Values(
        TOrphanCase{"ProcessEnded", "127.0.32.1", true, false, false, true, false},
        TOrphanCase{"ProcessRuns", "127.0.32.2", false, false, false, false, true},
        TOrphanCase{"NumberGivenToALaterProcess", "127.0.32.3", false, true, false, true, false},
        TOrphanCase{"FromANamespaceNoLongerInUse", "127.0.32.4", true, false, true, false, false},
        TOrphanCase{"RunningInAnotherNetworkNamespace", "127.0.32.7", false, false, true, false,
                    true}),
    TCaseName());

TEST(RegistrationFile, HoldsTheOpenRegistrationWithItsUserAndLosesItWithTheDisconnect) {
    const char* const address = "127.0.32.5";
    TRunningSim sim(SimAt(address));
    TPramix_NetworkDevice device(0, 1, address, "");
    std::string message;
    ASSERT_TRUE(device.OpenPort(message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return device.CFUserID() != TPramix_BaseDevice::NoUser; }, 2000));

    const std::vector<TPramix_Registration> open = LinesOf(address);
    ASSERT_EQ(open.size(), 1u);
    const std::string local = device.LocalAddressText();
    EXPECT_EQ(open[0].Endpoint + ":" + std::to_string(open[0].Port), local);
    EXPECT_EQ(open[0].Process, OwnProcess());
    EXPECT_EQ(open[0].NetworkSpace, OwnNetworkNamespace());
    EXPECT_EQ(open[0].User, 1);
    EXPECT_EQ(sim.Requests("CONNECT"), std::vector<std::string>{"CONNECT 0 " + local})
        << "the line names the endpoint the CONNECT named";

    EXPECT_TRUE(device.ClosePort());
    EXPECT_TRUE(LinesOf(address).empty());
}

TEST(RegistrationFile, ARefusedConnectLeavesNoLine) {
    const char* const address = "127.0.32.6";
    TSimOptions options = SimAt(address);
    options.TooManyUsers = true;
    TRunningSim sim(options);
    TPramix_NetworkDevice device(0, 1, address, "");
    std::string message;
    EXPECT_FALSE(device.OpenPort(message));
    EXPECT_FALSE(sim.Requests("CONNECT").empty());
    EXPECT_TRUE(LinesOf(address).empty());
}

TEST(RegistrationFile, LinesReadBackAsWrittenAndDamagedLinesAreSkipped) {
    TTempDir folder;
    const TPramix_Registration registration{"10.0.0.5", "10.0.0.1",   40001,
                                            3,          {1234, 5678}, "net:[4026531840]"};
    EXPECT_EQ(TPramix_RegistrationFile::Line(registration),
              "device=10.0.0.5 endpoint=10.0.0.1 port=40001 user=3 pid=1234 start=5678 "
              "net=net:[4026531840]");
    const std::string path = folder.Write(
        "Registrations.txt",
        "garbage\n" + TPramix_RegistrationFile::Line(registration) + "\ndevice=10.0.0.6 port=x\n");
    const TPramix_RegistrationFile file(path);
    EXPECT_EQ(file.Read(), std::vector<TPramix_Registration>{registration});
}

TEST(RegistrationFile, ChangesOfManyWritersAtOnceAreAllKept) {
    TTempDir folder;
    const TPramix_RegistrationFile file(folder.File("state/Registrations.txt"));
    constexpr int Writers = 6;
    constexpr int LinesEach = 15;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            std::string error;
            for (int i = 0; i < LinesEach; ++i) {
                const auto port = static_cast<std::uint16_t>(1000 * (w + 1) + i);
                file.Put({"10.0.0.9", "10.0.0.1", port, 1, {w + 1, 1}, "net:[1]"}, error);
                if (i % 3 == 0)
                    file.Remove("10.0.0.9", port, {w + 1, 1}, error);
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(file.Read().size(), static_cast<std::size_t>(Writers * (LinesEach - 5)));
    const std::vector<std::string> names = folder.Files();
    EXPECT_EQ(names, std::vector<std::string>{"state"});
}

} // namespace
