#include "base/TickCount.h"

#include <gtest/gtest.h>

TEST(TickCount, NeverGoesBackwards) {
    std::uint64_t last = GetTickCount64();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = GetTickCount64();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(TickCount, StartAfterNowCountsAsWrappedAt32Bits) {
    const std::uint64_t now = GetTickCount64();
    const std::uint64_t start = now + 10;
    const std::uint64_t elapsed = TicksSince(start);
    EXPECT_GE(elapsed, (std::uint64_t{1} << 32) - 10);
    EXPECT_LT(elapsed, (std::uint64_t{1} << 32));
    EXPECT_LT(TicksSince(now), 1000u);
}
