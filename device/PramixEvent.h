#pragma once
// Auto-resetting waitable flag with which transport threads signal received data.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

enum class TWaitResult : std::uint8_t {
    wrSignaled = 0,
    wrTimeout = 1,
    wrAbandoned = 2,
    wrError = 3
};

class TPramix_Event {
public:
    // The arguments of a classic event constructor are accepted and ignored:
    // the event always starts unsignalled and resets itself when a wait takes it.
    TPramix_Event(void* attributes = nullptr, bool manualReset = false, bool initialState = false,
                  const std::string& name = {});
    TPramix_Event(const TPramix_Event&) = delete;
    TPramix_Event& operator=(const TPramix_Event&) = delete;

    void SetEvent();
    void ResetEvent();
    // Signaled when the event was set before or during the wait (the signal is
    // consumed), timeout when timeoutMs passed without it.
    TWaitResult WaitFor(std::uint32_t timeoutMs);

    // System error of the last failed wait; this implementation never fails a wait.
    std::int32_t LastError() const { return 0; }

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FSignaled = false;
};
