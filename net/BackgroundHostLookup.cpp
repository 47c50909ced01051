/*
 * Spreads the host names over a few threads that share one atomic index, and hands each result to
 * the answer callback on the thread that found it.
 */
#include "net/BackgroundHostLookup.h"

#include <algorithm>
#include <exception>
#include <system_error>

TBackgroundHostLookup::TBackgroundHostLookup(std::vector<std::string> hostNames, TLookup lookup,
                                             TAnswer answer)
    : FHostNames(std::move(hostNames)), FLookup(std::move(lookup)), FAnswer(std::move(answer)) {
    const std::size_t wanted = std::min(FHostNames.size(), MaxConcurrentLookups);
    // Reserved up front so that adding a thread cannot fail on vector growth while others already
    // run.
    FThreads.reserve(wanted);
    try {
        for (std::size_t i = 0; i < wanted; ++i)
            FThreads.emplace_back(&TBackgroundHostLookup::Work, this);
    } catch (const std::system_error&) {
        // The threads that run take the remaining hosts too.
        if (FThreads.empty())
            throw;
    }
}

TBackgroundHostLookup::~TBackgroundHostLookup() {
    // Must join first: destroying a joinable std::thread ends the program.
    Stop();
}

void TBackgroundHostLookup::Stop() {
    FStop.request_stop();
    for (std::thread& thread : FThreads) {
        if (thread.joinable())
            thread.join();
    }
}

void TBackgroundHostLookup::Work() {
    const std::stop_token stop = FStop.get_token();
    // The atomic increment gives each index to one thread only.
    for (std::size_t i = FNext++; i < FHostNames.size() && !stop.stop_requested(); i = FNext++) {
        std::string address;
        try {
            address = FLookup(FHostNames[i], stop);
        } catch (const std::exception&) {
            // A lookup that fails counts as not resolved.
            address.clear();
        }
        // An address that arrives after the stop request is dropped.
        if (stop.stop_requested())
            return;
        FAnswer(FHostNames[i], address);
    }
}
