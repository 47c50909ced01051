#include "app/FwInterrupt.h"

namespace {

volatile std::sig_atomic_t InterruptRequested = 0;

extern "C" void OnInterrupt(int) {
    InterruptRequested = 1;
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
