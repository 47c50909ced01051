#pragma once
// The answers of a TBackgroundHostLookup as they come, from whichever thread.

#include "net/BackgroundHostLookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TCollectedHostAnswers {
public:
    using TList = std::vector<std::pair<std::string, std::string>>;

    // How long WaitFor waits at most.
    static constexpr std::chrono::seconds WaitLimit{30};

    // The callback to hand to the lookup; this object must outlive the lookup.
    TBackgroundHostLookup::TAnswer Callback() {
        return [this](const std::string& host, const std::string& address) {
            {
                const std::lock_guard lock(FMutex);
                FList.emplace_back(host, address);
            }
            FArrived.notify_all();
        };
    }

    // (host, address) in the order they came, once there are `count` of them
    // or after WaitLimit those there are.
    TList WaitFor(std::size_t count) {
        std::unique_lock lock(FMutex);
        FArrived.wait_for(lock, WaitLimit, [&] { return FList.size() >= count; });
        return FList;
    }

    TList Now() {
        const std::lock_guard lock(FMutex);
        return FList;
    }

private:
    std::mutex FMutex;
    std::condition_variable FArrived;
    TList FList;
};
