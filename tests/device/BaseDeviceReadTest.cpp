// Reads that wait for data written by another thread.

#include "FakeDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Kind = TPramix_InterfaceKind;
using Peer = TPramix_PeerType;

TEST(BaseDeviceRead, DataFromAnotherThreadWakesTheRead) {
    TTestLog log;
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    device.SetWaitForData(true);
    // Far longer than the writer needs: the read ends when the data arrive.
    device.SetReadTimeoutMs(20000);
    // The short sleep gives the main thread time to be waiting inside DeviceRead before the six
    // bytes arrive.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        device.ReceiveBuffer().WriteAnsiString("report");
    });
    const std::string data = device.DeviceRead(6);
    // The writer holds the device by reference and must end before the device is destroyed; a
    // thread still joinable at its destruction would also end the program.
    writer.join();
    EXPECT_EQ(data, "report");
}

TEST(BaseDeviceRead, SharedFieldsChangeWhileBeingRead) {
    TTestLog log;
    TNiceFakeDevice device(log.ID(), Kind::Pramix_CDC, Peer::ptESP);
    std::atomic<bool> done = false;
    std::thread transport([&] {
        for (int i = 0; i < 200; ++i) {
            device.SetCmdResponse(i % 2 == 0 ? TPramix_CmdKind::ckChannel
                                             : TPramix_CmdKind::ckNone);
            // Writes a, bb, ccc, dddd or eeeee, so a text caught halfway through a change would
            // show mixed letters.
            device.SetLastCommand(std::string(1 + i % 5, static_cast<char>('a' + i % 5)));
            device.SetPLVReportHeader(static_cast<std::uint16_t>(i));
            device.SetDelayNextCmdMs(i % 3);
            device.SetError(Pramix_WriteError, "write failed " + std::to_string(i));
            device.SetCFUserID(static_cast<std::uint8_t>(i % 4));
            device.SetDeviceStartState(TPramix_StartState::ssWarmStart);
        }
        done = true;
    });
    int reads = 0;
    // The limit on reads ends the loop even if the writer is slow to finish.
    while (!done && reads < 100000) {
        const std::string last = device.LastCommand();
        // The text may still be empty, as the first read can come before the first write.
        EXPECT_TRUE(last.empty() || last == std::string(last.size(), last[0]));
        // The results of these reads are not checked; they are there to overlap with the writes.
        device.GetDelayNextCmdMs();
        device.ErrorMessage();
        (void)device.CmdResponse();
        ++reads;
    }
    transport.join();
    // The last round has i = 199, and 199 % 5 is 4, which gives five times the letter e.
    EXPECT_EQ(device.LastCommand(), "eeeee");
    EXPECT_EQ(device.PLVReportHeader(), 199);
}

} // namespace
