#pragma once
// Looks host names up on threads of its own, several at once, and reports
// each answer as soon as it comes, so that a caller with a window never waits
// for a name server.

#include <atomic>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class TBackgroundHostLookup {
public:
    // The one address of the host, empty when it has not exactly one (as
    // GetSingleIPFromHost). Must come back soon once `stop` is requested.
    using TLookup = std::function<std::string(const std::string& hostName, std::stop_token stop)>;
    // Called on a lookup thread once per host with its address (empty: not
    // resolved); answers of different hosts may come at the same time.
    using TAnswer = std::function<void(const std::string& hostName, const std::string& address)>;

    // Lookups mostly wait for a name server; this many run at once.
    static constexpr std::size_t MaxConcurrentLookups = 16;

    // Starts the lookups. Throws std::system_error when not a single thread
    // can be started.
    TBackgroundHostLookup(std::vector<std::string> hostNames, TLookup lookup, TAnswer answer);
    // Stop().
    ~TBackgroundHostLookup();
    TBackgroundHostLookup(const TBackgroundHostLookup&) = delete;
    TBackgroundHostLookup& operator=(const TBackgroundHostLookup&) = delete;

    // Asks the running lookups to stop and waits for their threads; hosts not
    // looked up yet are left. No answer comes after this returns.
    void Stop();

private:
    void Work();

    const std::vector<std::string> FHostNames;
    const TLookup FLookup;
    const TAnswer FAnswer;
    std::stop_source FStop;
    // The index of the next host that a thread takes.
    std::atomic<std::size_t> FNext{0};
    std::vector<std::thread> FThreads;
};
