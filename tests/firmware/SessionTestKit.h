#pragma once
// What the tests of the firmware session share: an environment whose clock
// only moves when the session sleeps or pings and whose pings follow a
// script, and a recorder of the session's messages.

#include "firmware/FirmwareClass.h"
#include "firmware/SessionEnvironment.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TScriptedEnvironment : public TPramixSessionEnvironment {
public:
    // Answers a ping of `address`; `n` counts the pings of that address from 1.
    std::function<bool(const std::string& address, int n)> Answer = [](const std::string&, int) {
        return true;
    };
    std::optional<std::vector<std::string>> Addresses;
    std::function<void(std::uint32_t ms)> OnSleep;
    std::map<std::string, std::string> Variables;

    std::uint64_t Now = 1000;
    std::map<std::string, int> Pings;
    std::vector<std::string> PingOrder;
    std::vector<std::string> Lookups;
    int Sleeps = 0;

    // Each reading of the clock moves it on by this much (a slow machine).
    std::uint64_t ClockReadMs = 0;
    std::uint64_t TickCount() override { return Now += ClockReadMs; }
    void Sleep(std::uint32_t ms) override {
        ++Sleeps;
        Now += ms;
        if (OnSleep)
            OnSleep(ms);
    }
    bool Ping(const std::string& address, std::uint32_t timeoutMs, std::string& message) override {
        const int n = ++Pings[address];
        PingOrder.push_back(address);
        const bool answered = Answer(address, n);
        Now += answered ? 1 : timeoutMs;
        if (!answered)
            message = " no answer";
        return answered;
    }
    std::optional<std::vector<std::string>> LookupHost(const std::string& host,
                                                       std::string& error) override {
        Lookups.push_back(host);
        if (!Addresses)
            error = "not found";
        return Addresses;
    }
    std::optional<std::string> Variable(const std::string& name) override {
        const auto found = Variables.find(name);
        if (found == Variables.end())
            return std::nullopt;
        return found->second;
    }
};

// The system's clock with short sleeps (the polling steps of up to 10 ms as
// asked, every longer wait LongSleepMs, so that the waits of an update pass
// quickly against a simulated device; a wait slept in steps of up to 50 ms,
// the USB restart pause's hundred, a hundredth of LongSleepMs a step, so that
// it lasts about as long as one long sleep), pings answered by a script and
// its own variables.
class TQuickEnvironment : public TPramixSessionEnvironment {
public:
    std::function<bool(const std::string& address, int n)> Answer = [](const std::string&, int) {
        return true;
    };
    std::map<std::string, std::string> Variables;
    std::vector<std::uint32_t> LongSleeps; // requested sleeps above 10 ms
    std::uint32_t LongSleepMs = 1;

    std::uint64_t TickCount() override { return FSystem.TickCount(); }
    void Sleep(std::uint32_t ms) override {
        if (ms > 10)
            LongSleeps.push_back(ms);
        FSystem.Sleep(ms <= 10 ? ms : ms <= 50 ? LongSleepMs / 100 : LongSleepMs);
    }
    bool Ping(const std::string& address, std::uint32_t, std::string& message) override {
        const bool answered = Answer(address, ++FPings[address]);
        if (!answered)
            message = " no answer";
        return answered;
    }
    // The addresses host names resolve to; any other name is not found.
    std::map<std::string, std::vector<std::string>> Hosts;
    std::optional<std::vector<std::string>> LookupHost(const std::string& host,
                                                       std::string& error) override {
        const auto found = Hosts.find(host);
        if (found != Hosts.end())
            return found->second;
        error = "no lookups here";
        return std::nullopt;
    }
    std::optional<std::string> Variable(const std::string& name) override {
        const auto found = Variables.find(name);
        if (found == Variables.end())
            return std::nullopt;
        return found->second;
    }

private:
    TPramixSystemEnvironment FSystem;
    std::map<std::string, int> FPings;
};

struct TMessageRecord {
    std::string Text;
    TMessageKind Kind;
};

// A session whose messages are recorded, with the scripted environment or,
// for the tests against a simulated device, the system's.
struct TSessionUnderTest {
    enum TClock { Scripted, System };
    explicit TSessionUnderTest(TClock clock = Scripted) {
        std::unique_ptr<TScriptedEnvironment> environment;
        if (clock == Scripted) {
            environment = std::make_unique<TScriptedEnvironment>();
            Env = environment.get();
        }
        Session = std::make_unique<TPramixFirmwareClass>(0, std::move(environment));
        Session->FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                     TMessageKind kind) {
            Messages.push_back({text, kind});
        };
    }
    bool HasMessage(const std::string& part) const {
        for (const TMessageRecord& m : Messages)
            if (m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }
    TScriptedEnvironment* Env = nullptr;
    std::unique_ptr<TPramixFirmwareClass> Session;
    std::vector<TMessageRecord> Messages;
};
