#pragma once
// The pause of the emulated bus while the host looks for finished transfers
// and finds none. libusb reaps every device node that poll reports ready, and
// keeps reaping a ready node while it waits; a node is ready while any of its
// handles has a finished transfer (TSimUsbNodeReadiness), so a handle with
// nothing of its own may look again and again. One look pauses, briefly and
// until new data arrive, in each round in which no handle on the bus found
// anything: pausing at every device's empty look instead made a round over n
// devices last n pauses, and each device's answer waited behind the pauses of
// the others (umockdev answers the requests of all devices on one thread).
//
// Threads: any. A device calls Empty and Found under its own lock and Pause
// without it (lock order: device, then this).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

class TSimUsbIdlePoll {
public:
    // `client` (a handle on some device of the bus) looked and found nothing.
    // True when a pause is due: the client found nothing before in this
    // round, nor did any other. `ticket` is for Pause.
    bool Empty(const void* client, std::uint64_t& ticket);
    // A look handed a transfer back: a new round begins.
    void Found();
    // Data for the host were queued, or transfers ended, on some device.
    void Wake();
    // Waits at most `hold` for a Wake after the Empty that gave `ticket`;
    // true when a Wake ended the pause.
    bool Pause(std::uint64_t ticket, std::chrono::milliseconds hold);

private:
    std::mutex FLock;
    std::condition_variable FWoken;
    std::set<const void*> FRound; // the handles that found nothing in this round
    std::uint64_t FWakes = 0;
};
