// Ctrl+C and SIGTERM during an operation of pramix-fw only set the flag that
// the command line copies into the session's cancel field; the handling from
// before returns afterwards.

#include "app/FwInterrupt.h"

#include <gtest/gtest.h>

namespace {

using THandler = void (*)(int);

THandler HandlerOf(int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

class FwInterrupt : public testing::TestWithParam<int> {};

TEST_P(FwInterrupt, SetsTheFlagAndRestoresTheHandling) {
    const THandler before = HandlerOf(GetParam());
    {
        const TFwInterrupt interrupt;
        EXPECT_FALSE(TFwInterrupt::Requested());
        EXPECT_NE(HandlerOf(GetParam()), before);
        ASSERT_EQ(raise(GetParam()), 0);
        EXPECT_TRUE(TFwInterrupt::Requested());
    }
    EXPECT_EQ(HandlerOf(GetParam()), before);
    // A new operation starts without the old request.
    const TFwInterrupt next;
    EXPECT_FALSE(TFwInterrupt::Requested());
}

INSTANTIATE_TEST_SUITE_P(Signals, FwInterrupt, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? std::string("Interrupt")
                                                         : std::string("Terminate");
                         });

} // namespace
