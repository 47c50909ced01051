#include "base/TickCount.h"

#include <chrono>

std::uint64_t GetTickCount64() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t TicksSince(std::uint64_t start) {
    const std::uint64_t now = GetTickCount64();
    if (start <= now)
        return now - start;
    return now + (std::uint64_t{1} << 32) - start;
}
