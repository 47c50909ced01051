/*
 * Rounds are kept as a set of handles, and wakes as a counter that a pause compares with its
 * ticket.
 */
#include "sim/usb/SimUsbIdlePoll.h"

bool TSimUsbIdlePoll::Empty(const void* client, std::uint64_t& ticket) {
    std::lock_guard guard(FLock);
    // Read before the pause, so a Wake that comes between Empty and Pause makes Pause return at
    // once.
    ticket = FWakes;
    if (FRound.insert(client).second)
        return false;
    FRound = {client}; // the pause ends this round; the next starts with the client
    return true;
}

void TSimUsbIdlePoll::Found() {
    std::lock_guard guard(FLock);
    FRound.clear();
}

void TSimUsbIdlePoll::Wake() {
    {
        std::lock_guard guard(FLock);
        ++FWakes;
    }
    FWoken.notify_all();
}

bool TSimUsbIdlePoll::Pause(std::uint64_t ticket, std::chrono::milliseconds hold) {
    std::unique_lock lock(FLock);
    return FWoken.wait_for(lock, hold, [this, ticket] { return FWakes != ticket; });
}
