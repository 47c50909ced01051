/*
 * Reads the steady clock in milliseconds and measures spans between tick counts.
 */
#include "base/TickCount.h"

#include <chrono>

std::uint64_t GetTickCount64() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t TicksBetween(std::uint64_t start, std::uint64_t now) {
    if (start <= now)
        return now - start;
    // Start FFFFFFF0 and now 10 (hex) give 20 hex, 32 ms.
    return static_cast<std::uint32_t>(now - start);
}

std::uint64_t TicksSince(std::uint64_t start) {
    return TicksBetween(start, GetTickCount64());
}
