#pragma once
// A host lookup under a test's control, for code that looks hosts up in the
// background: every lookup waits until the test answers its host or the
// lookup is stopped. What was asked and how each lookup ended is recorded.
// Nothing is resolved for real.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

class TControlledHostLookup {
public:
    // A lookup that neither gets an answer nor a stop gives up after this
    // long and is recorded as expired, so that a fault cannot hang the test.
    static constexpr std::chrono::seconds ExpiryLimit{30};
    // How long WaitForStarted waits at most.
    static constexpr std::chrono::seconds StartLimit{10};

    // The lookup to hand to the code under test; it may outlive this object.
    std::function<std::string(const std::string&, std::stop_token)> Lookup() const {
        return [state = FState](const std::string& host, std::stop_token stop) {
            return state->Run(host, stop);
        };
    }

    // The lookups of `host`, running or to come, give `address` (empty: not resolved).
    void Answer(const std::string& host, const std::string& address) {
        {
            const std::lock_guard lock(FState->Mutex);
            FState->Answers[host] = address;
        }
        FState->Changed.notify_all();
    }

    // Waits until `count` lookups have started; false when they did not
    // within StartLimit.
    bool WaitForStarted(std::size_t count) const {
        std::unique_lock lock(FState->Mutex);
        return FState->Changed.wait_for(lock, StartLimit,
                                        [&] { return FState->Started.size() >= count; });
    }

    // Hosts in the order their lookups started.
    std::vector<std::string> Started() const { return Copy(&TState::Started); }
    // Hosts whose lookup ended because it was stopped.
    std::vector<std::string> Stopped() const { return Copy(&TState::Stopped); }
    // Hosts whose lookup was neither answered nor stopped within ExpiryLimit.
    std::vector<std::string> Expired() const { return Copy(&TState::Expired); }

private:
    struct TState {
        std::string Run(const std::string& host, const std::stop_token& stop) {
            std::unique_lock lock(Mutex);
            Started.push_back(host);
            Changed.notify_all();
            const auto answered = [&] { return Answers.count(host) > 0; };
            // Woken by an answer, by the stop or by the expiry.
            if (Changed.wait_for(lock, stop, ExpiryLimit, answered))
                return Answers[host];
            (stop.stop_requested() ? Stopped : Expired).push_back(host);
            return "";
        }

        std::mutex Mutex;
        std::condition_variable_any Changed;
        std::map<std::string, std::string> Answers;
        std::vector<std::string> Started;
        std::vector<std::string> Stopped;
        std::vector<std::string> Expired;
    };

    std::vector<std::string> Copy(std::vector<std::string> TState::*list) const {
        const std::lock_guard lock(FState->Mutex);
        return (*FState).*list;
    }

    std::shared_ptr<TState> FState = std::make_shared<TState>();
};
