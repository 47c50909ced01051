// The emulated USB bus while the host waits: the device node is ready for poll
// only while a finished transfer waits, and an empty look pauses at most once
// per round over all handles, until data arrive.

#include "sim/usb/SimUsbIdlePoll.h"
#include "sim/usb/SimUsbNodeReadiness.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// A sequence of looks: a handle's letter for a look that found nothing, '+'
// for a look that found a transfer; and per look 'p' where it pauses.
struct TPollCase {
    const char* Name;
    std::string Looks;
    std::string Pauses;
};

class SimUsbIdlePollRounds : public testing::TestWithParam<TPollCase> {};

TEST_P(SimUsbIdlePollRounds, PausesOncePerRoundInWhichNoHandleFoundAnything) {
    TSimUsbIdlePoll poll;
    const std::string handles = "ABCDEFGHIJ";
    std::string pauses;
    for (const char look : GetParam().Looks) {
        std::uint64_t ticket = 0;
        if (look == '+')
            poll.Found();
        const bool pause = look != '+' && poll.Empty(handles.data() + handles.find(look), ticket);
        pauses += pause ? 'p' : '.';
    }
    EXPECT_EQ(pauses, GetParam().Pauses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimUsbIdlePollRounds,
    testing::Values(TPollCase{"OneHandleEveryLookAfterTheFirst", "AAAA", ".ppp"},
                    TPollCase{"ThreeHandlesInTurn", "ABCABCABC", "...p..p.."},
                    TPollCase{"TenHandlesInTurn", "ABCDEFGHIJABCDEFGHIJ", "..........p........."},
                    TPollCase{"AFoundTransferStartsANewRound", "AB+ABAB", ".....p."},
                    TPollCase{"ThePausingHandleStartsTheNextRound", "ABAB", "..p."}),
    [](const testing::TestParamInfo<TPollCase>& info) { return std::string(info.param.Name); });

// Longer than any test run: a pause that returns true was ended by a wake.
constexpr auto LongHold = std::chrono::milliseconds(600000);

TEST(SimUsbIdlePoll, AWakeAfterTheEmptyLookEndsThePause) {
    TSimUsbIdlePoll poll;
    const int client = 0;
    std::uint64_t ticket = 0;
    poll.Empty(&client, ticket);
    std::thread waker([&poll] { poll.Wake(); });
    EXPECT_TRUE(poll.Pause(ticket, LongHold));
    waker.join();
}

TEST(SimUsbIdlePoll, AWakeBeforeTheEmptyLookDoesNotEndThePause) {
    TSimUsbIdlePoll poll;
    poll.Wake();
    const int client = 0;
    std::uint64_t ticket = 0;
    poll.Empty(&client, ticket);
    EXPECT_FALSE(poll.Pause(ticket, std::chrono::milliseconds(1)));
}

// What libusb's poll sees on the device node.
bool Writable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    pollfd entry{fd, POLLOUT, 0};
    const int ready = poll(&entry, 1, 0);
    close(fd);
    return ready == 1 && (entry.revents & POLLOUT) != 0;
}

TEST(SimUsbNodeReadiness, TheNodeIsReadyOnlyWhileATransferWaits) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pramix-node-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string node = (folder / "002").string();
    std::ofstream(node) << "";
    {
        TSimUsbNodeReadiness readiness(node);
        EXPECT_FALSE(Writable(node));
        readiness.Set(true);
        EXPECT_TRUE(Writable(node));
        readiness.Set(true);
        EXPECT_TRUE(Writable(node));
        readiness.Set(false);
        EXPECT_FALSE(Writable(node));
    }
    std::filesystem::remove_all(folder);
}

TEST(SimUsbNodeReadiness, AMissingNodeIsReported) {
    EXPECT_THROW(TSimUsbNodeReadiness("/nonexistent-pramix-folder/002"), std::runtime_error);
}

} // namespace
