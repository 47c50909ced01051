#pragma once
// What the firmware session needs of the world outside the device object:
// the clock, sleeping, one ping, a host-name lookup and the environment. The session uses the
// system's by default; tests hand in their own to reach the long waits of a
// reset (hundreds of pings, seconds of sleep) without waiting for them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TPramixSessionEnvironment {
public:
    virtual ~TPramixSessionEnvironment() = default;
    // Monotonic milliseconds.
    virtual std::uint64_t TickCount() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
    // One ping of `address` within timeoutMs; `message` says why it failed.
    virtual bool Ping(const std::string& address, std::uint32_t timeoutMs,
                      std::string& message) = 0;
    // The addresses of `host`; none with `error` set when the lookup failed.
    virtual std::optional<std::vector<std::string>> LookupHost(const std::string& host,
                                                               std::string& error) = 0;
    // The value of an environment variable; none when it is not set. Without
    // an environment of the process behind it, nothing is set.
    virtual std::optional<std::string> Variable(const std::string&) { return std::nullopt; }
};

// The system's clock, sleep, ping, host-name resolver and environment. Its
// sleeps and the ping child keep up the idle work of the calling thread
// (base/ThreadIdle.h): on the window's thread its events.
class TPramixSystemEnvironment : public TPramixSessionEnvironment {
public:
    std::uint64_t TickCount() override;
    void Sleep(std::uint32_t ms) override;
    bool Ping(const std::string& address, std::uint32_t timeoutMs, std::string& message) override;
    std::optional<std::vector<std::string>> LookupHost(const std::string& host,
                                                       std::string& error) override;
    std::optional<std::string> Variable(const std::string& name) override;
};
