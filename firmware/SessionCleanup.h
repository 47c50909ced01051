#pragma once
// The clean-up that ends a session operation on every path: a normal return,
// an early return and an exception that passes through. The operation states
// it once, where the thing to clean up comes into being (the device opened,
// the splash shown), instead of repeating it at every exit.
//
//     TSessionCleanup cleanup([&] { CloseDevice(device, false); });
//
// While an exception passes through, a failing clean-up is swallowed: the
// caller learns of the first failure, and the program is not ended by a
// second exception during unwinding. On a normal exit a failing clean-up
// reaches the caller.

#include <exception>
#include <functional>
#include <utility>

class TSessionCleanup {
public:
    explicit TSessionCleanup(std::function<void()> cleanup)
        : FCleanup(std::move(cleanup)), FExceptions(std::uncaught_exceptions()) {}
    TSessionCleanup(const TSessionCleanup&) = delete;
    TSessionCleanup& operator=(const TSessionCleanup&) = delete;

    ~TSessionCleanup() noexcept(false) {
        if (std::uncaught_exceptions() <= FExceptions) {
            Run();
            return;
        }
        try {
            Run();
        } catch (...) { // NOLINT(bugprone-empty-catch): the first exception is the one passed on
        }
    }

    // Runs the clean-up now, once; the end of the scope then does nothing.
    void Run() {
        std::function<void()> cleanup = std::move(FCleanup);
        FCleanup = nullptr;
        if (cleanup)
            cleanup();
    }

private:
    std::function<void()> FCleanup;
    const int FExceptions;
};
