#include "base/ThreadIdle.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

thread_local std::function<void()> GIdle;
thread_local bool GInIdle = false;

} // namespace

TThreadIdleScope::TThreadIdleScope(std::function<void()> idle)
    : FPrevious(std::exchange(GIdle, std::move(idle))) {}

TThreadIdleScope::~TThreadIdleScope() {
    GIdle = std::move(FPrevious);
}

bool ThreadHasIdle() {
    return GIdle && !GInIdle;
}

void RunThreadIdle() {
    if (!ThreadHasIdle())
        return;
    GInIdle = true;
    try {
        GIdle();
    } catch (...) {
        GInIdle = false;
        throw;
    }
    GInIdle = false;
}

void IdleSleep(std::uint32_t ms) {
    if (!ThreadHasIdle()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(ThreadIdleStepMs)));
        RunThreadIdle();
    }
}
