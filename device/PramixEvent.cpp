/*
 * Lets one thread wake another through a flag guarded by a mutex; a set that arrives before the
 * wait is kept in the flag, not lost.
 */
#include "device/PramixEvent.h"

#include <chrono>

TPramix_Event::TPramix_Event(void*, bool, bool, const std::string&) {}

void TPramix_Event::SetEvent() {
    {
        std::lock_guard lock(FMutex);
        FSignaled = true;
    }
    FCond.notify_one();
}

void TPramix_Event::ResetEvent() {
    std::lock_guard lock(FMutex);
    FSignaled = false;
}

TWaitResult TPramix_Event::WaitFor(std::uint32_t timeoutMs) {
    std::unique_lock lock(FMutex);
    // The predicate ignores spurious wakeups and returns at once when the flag is already set,
    // even with a timeout of 0.
    if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FSignaled; }))
        return TWaitResult::wrTimeout;
    FSignaled = false;
    return TWaitResult::wrSignaled;
}
