#pragma once
// Monotonic millisecond clock.

#include <cstdint>

// Milliseconds since an arbitrary start; never goes backwards.
std::uint64_t GetTickCount64();

// Milliseconds from `start` to `now`, both tick counts. The one rule of elapsed
// time: a start later than now comes from a 32-bit tick count that has wrapped,
// so the distance is taken modulo 2^32.
std::uint64_t TicksBetween(std::uint64_t start, std::uint64_t now);

// Milliseconds from `start` to the current tick count (TicksBetween).
std::uint64_t TicksSince(std::uint64_t start);
