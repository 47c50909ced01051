#include "app/FwInterrupt.h"

#include <atomic>

namespace {

// The number of the signal. It may arrive on any thread of the program (the USB and network
// threads too): a lock-free atomic, which a handler may also set.
std::atomic<std::sig_atomic_t> InterruptRequested{0};
static_assert(std::atomic<std::sig_atomic_t>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
    // The first signal counts; 0 is no signal.
    std::sig_atomic_t none = 0;
    InterruptRequested.compare_exchange_strong(none, signal);
}

} // namespace

TFwInterrupt::TFwInterrupt() {
    InterruptRequested = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // System calls in progress go on; the flag is looked at between two steps.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &FPreviousInterrupt);
    sigaction(SIGTERM, &action, &FPreviousTerminate);
}

TFwInterrupt::~TFwInterrupt() {
    sigaction(SIGINT, &FPreviousInterrupt, nullptr);
    sigaction(SIGTERM, &FPreviousTerminate, nullptr);
}

bool TFwInterrupt::Requested() {
    return InterruptRequested != 0;
}

int TFwInterrupt::Signal() {
    return InterruptRequested;
}
