/*
 * Checks that a signal on TPramix_Event is kept until one wait consumes it or a reset drops it;
 * WaitFor(0) polls without blocking.
 */
#include "device/PramixEvent.h"

#include <gtest/gtest.h>

#include <thread>

TEST(PramixEvent, StartsUnsignalledWhateverTheConstructorSays) {
    TPramix_Event event(nullptr, true, true, "BaseReceiveEvent");
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(PramixEvent, WaitConsumesTheSignal) {
    TPramix_Event event;
    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(PramixEvent, ResetDropsAPendingSignal) {
    TPramix_Event event;
    event.SetEvent();
    event.ResetEvent();
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(PramixEvent, SignalFromAnotherThreadWakesTheWaiter) {
    TPramix_Event event;
    std::thread setter([&] { event.SetEvent(); });
    // A signal set before this wait begins still ends it, so thread timing does not matter.
    EXPECT_EQ(event.WaitFor(10000), TWaitResult::wrSignaled);
    setter.join();
}
