#pragma once
// Monotonic millisecond clock.

#include <cstdint>

// Milliseconds since an arbitrary start; never goes backwards.
std::uint64_t GetTickCount64();

// Milliseconds since `start` (a value of GetTickCount64). A start later than
// now counts as a 32-bit tick count that has wrapped.
std::uint64_t TicksSince(std::uint64_t start);
