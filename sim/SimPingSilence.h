#pragma once
// The ping answers of the simulator's network namespace, switched off while
// the simulated device restarts, so that a tool waiting for the device to go
// away and come back sees what a real device shows: no echo replies for the
// restart time. The switch (net.ipv4.icmp_echo_ignore_all) holds for the
// whole namespace; it is therefore used only in a network namespace that has
// no interface but its loopback, where nobody else's pings can be affected.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TSimPingSilence {
public:
    // Empty when this process's network namespace has no interface but the
    // loopback, otherwise why the switch is not for it.
    static std::string CheckOwnNamespace();

    TSimPingSilence();
    // Echo requests are answered again.
    ~TSimPingSilence();
    TSimPingSilence(const TSimPingSilence&) = delete;
    TSimPingSilence& operator=(const TSimPingSilence&) = delete;

    // No echo replies from now on for `ms` milliseconds (a restart during a
    // silence extends it). Errors go to standard error.
    void Begin(std::uint32_t ms);

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FWake;
    std::optional<std::chrono::steady_clock::time_point> FUntil;
    bool FStop = false;
    std::thread FThread;
};
