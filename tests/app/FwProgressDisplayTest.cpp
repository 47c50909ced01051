// The progress of pramix-fw on standard error: one line drawn in place on a
// terminal, cleared for messages; a line every few seconds otherwise.

#include "app/FwProgressDisplay.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string Clear = "\r\033[K";

// A transfer of 100 bytes in steps of 10 at `stepMs` intervals, with a
// message after the fifth step.
std::string Transfer(bool terminal, std::uint64_t stepMs) {
    std::ostringstream err;
    TFwProgressDisplay display(err, terminal);
    display.Progress(pkPosition, 0, "", 0, 0);
    display.Progress(pkMaximum, 100, "bytes", 0, 0);
    for (int step = 1; step <= 10; ++step) {
        display.Progress(pkAdvance, 10, "", static_cast<std::uint64_t>(step) * 10,
                         static_cast<std::uint64_t>(step) * stepMs);
        if (step == 5)
            display.Message("halfway");
    }
    display.Progress(pkPosition, 0, "", 100, 10 * stepMs + 1);
    display.Message("done");
    return err.str();
}

TEST(FwProgressDisplay, RedrawsOneLineInPlaceOnATerminal) {
    // Steps 100 ms apart: the line is drawn again every other step.
    EXPECT_EQ(Transfer(true, 100),
              Clear + "  0%" +                                                        // phase begun
                  Clear + " 20%  20 Bytes" +                                          // 200 ms
                  Clear + " 40%  40 Bytes" +                                          // 400 ms
                  Clear + "halfway\n" + " 50%  50 Bytes" + Clear + " 60%  60 Bytes" + // 600 ms
                  Clear + " 80%  80 Bytes" +                                          // 800 ms
                  Clear + "100%  100 Bytes  100 Bytes/s  0:00 left" + Clear + "done\n");
}

TEST(FwProgressDisplay, WritesALineEveryFewSecondsOtherwise) {
    // Steps two seconds apart: a line after five seconds, none at 0 %.
    EXPECT_EQ(Transfer(false, 2000), "progress:  30%  30 Bytes  5 Bytes/s  0:14 left\n"
                                     "halfway\n"
                                     "progress:  60%  60 Bytes  5 Bytes/s  0:08 left\n"
                                     "progress:  90%  90 Bytes  5 Bytes/s  0:02 left\n"
                                     "done\n");
}

TEST(FwProgressDisplay, LeavesMessagesAloneWithoutProgress) {
    std::ostringstream err;
    TFwProgressDisplay display(err, true);
    display.Message("one");
    display.Progress(pkPosition, 0, "", 0, 0);
    display.Message("two");
    EXPECT_EQ(err.str(), "one\ntwo\n");
}

} // namespace

namespace {

// Two devices on a terminal: one line each, drawn below the messages and
// drawn again in place; a message goes above them.
TEST(FwProgressDisplay, DrawsOneLineForEachOfSeveralDevices) {
    std::ostringstream err;
    TFwProgressDisplay display(err, true, {"a", "b"});
    display.Progress(0, pkMaximum, 100, "bytes", 0, 0);
    display.Progress(1, pkMaximum, 100, "bytes", 0, 0);
    display.Message(1, "connected");
    display.Progress(0, pkAdvance, 50, "", 50, 1000);
    display.Progress(0, pkPosition, 0, "", 100, 2000);
    display.Progress(1, pkPosition, 0, "", 100, 2000);
    const std::string up = "\r\033[2A\033[J";
    EXPECT_EQ(err.str(), "[a]   0%\n[b] -\n" +                            // a begun
                             up + "[a]   0%\n[b]   0%\n" +                // b begun
                             up + "[b] connected\n[a]   0%\n[b]   0%\n" + // message above
                             up +
                             "[a]  50%  50 Bytes  50 Bytes/s  0:01 left\n[b]   0%\n" + // a halfway
                             up + "[a] -\n[b]   0%\n" +                                // a done
                             up); // b done: cleared
}

// Without a terminal every line names its device.
TEST(FwProgressDisplay, NamesTheDeviceInEveryLineOfALog) {
    std::ostringstream err;
    TFwProgressDisplay display(err, false, {"a", "b"});
    display.Progress(1, pkMaximum, 100, "bytes", 0, 0);
    display.Progress(1, pkAdvance, 50, "", 50, TFwProgressDisplay::LogIntervalMs);
    display.Message(0, "connected");
    EXPECT_EQ(err.str(), "progress: [b]  50%  50 Bytes  10 Bytes/s  0:05 left\n[a] connected\n");
}

} // namespace
