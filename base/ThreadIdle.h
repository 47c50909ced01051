#pragma once
// Work that a thread keeps up while it waits. The window's thread processes
// its events while a device operation sleeps or waits for a child process,
// so that the window repaints and Cancel reaches the operation; every other
// thread has no such work and waits as it always did.

#include <cstdint>
#include <functional>

// A wait of a thread with idle work runs in steps of at most this long.
constexpr std::uint32_t ThreadIdleStepMs = 50;

// Installs `idle` as the calling thread's idle work for the scope's life
// (the work installed before comes back at its end).
class TThreadIdleScope {
public:
    explicit TThreadIdleScope(std::function<void()> idle);
    ~TThreadIdleScope();
    TThreadIdleScope(const TThreadIdleScope&) = delete;
    TThreadIdleScope& operator=(const TThreadIdleScope&) = delete;

private:
    std::function<void()> FPrevious;
};

// The calling thread has idle work.
bool ThreadHasIdle();
// Runs the calling thread's idle work; nothing without it. Not re-entered:
// a wait inside the idle work itself waits plainly.
void RunThreadIdle();
// Sleeps `ms`; with idle work in steps of at most ThreadIdleStepMs, the work
// run after each.
void IdleSleep(std::uint32_t ms);
