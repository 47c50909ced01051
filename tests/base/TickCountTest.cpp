/*
 * Checks how elapsed ticks are computed when the start lies before or after the current count. A
 * start that is not later gives the plain 64-bit difference. A later start is treated as a wrapped
 * 32-bit counter, so the result stays below 2^32.
 */
#include "base/TickCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::uint64_t Wrap = std::uint64_t{1} << 32;

struct TElapsedCase {
    // Becomes the test's name through the generator below, so it must be unique and hold only
    // letters, digits or underscores.
    std::string name;
    std::uint64_t start;
    std::uint64_t now;
    std::uint64_t elapsed;
};

class TicksBetweenTest : public testing::TestWithParam<TElapsedCase> {};

TEST_P(TicksBetweenTest, DecidesElapsedTimeByOneRule) {
    const TElapsedCase& c = GetParam();
    EXPECT_EQ(TicksBetween(c.start, c.now), c.elapsed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TicksBetweenTest,
    testing::Values(TElapsedCase{"SameTick", 5000, 5000, 0},
                    TElapsedCase{"StartBeforeNow", 1000, 1750, 750},
                    TElapsedCase{"BeyondThirtyTwoBits", 10, Wrap + 20, Wrap + 10},
                    TElapsedCase{"WrappedJustAfterTheTop", Wrap - 10, 5, 15},
                    TElapsedCase{"StartOneAfterNow", 101, 100, Wrap - 1},
                    TElapsedCase{"StartFarAfterNowStaysBelowTheWrap", 3 * Wrap + 7, 2, Wrap - 5}),
    [](const testing::TestParamInfo<TElapsedCase>& info) { return info.param.name; });

} // namespace

TEST(TickCount, NeverGoesBackwards) {
    std::uint64_t last = GetTickCount64();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = GetTickCount64();
        // Equal counts are allowed, because many calls can fall within one tick.
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(TickCount, SinceUsesTheSameRuleAgainstTheCurrentCount) {
    // Starting 10 ticks ahead forces the wrapped case: the result is 2^32 - 10 plus the ticks
    // passed since, provided fewer than 10 pass before the next call.
    const std::uint64_t start = GetTickCount64() + 10;
    const std::uint64_t elapsed = TicksSince(start);
    EXPECT_GE(elapsed, Wrap - 10);
    EXPECT_LT(elapsed, Wrap);
}
