#pragma once
// What the ESP update tests against simulated devices share: images, and a
// session whose clock runs fast once the wait for the device's ready signal
// has begun, so that its sixty passes of a second (each reading the stream
// for up to a second) pass in moments.

#include "firmware/ESPAppImageMaker.h"
#include "firmware/SessionTestKit.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A sound application image of `size` bytes whose contents differ with
// `seed`; it names no version.
inline std::string ESPTestImage(std::size_t size, int seed = 5) {
    return ESPAppImageOfSize(size, seed);
}

// The system's clock, `Speed` times faster from Hurry() on.
class TWaitEnvironment : public TQuickEnvironment {
public:
    std::uint64_t Speed = 50;

    std::uint64_t TickCount() override {
        const std::uint64_t now = TQuickEnvironment::TickCount();
        return FFastFrom ? *FFastFrom + (now - *FFastFrom) * Speed : now;
    }
    // Also shortens the long sleeps, which pass on the fast clock anyway.
    void Hurry() {
        if (!FFastFrom)
            FFastFrom = TQuickEnvironment::TickCount();
        LongSleepMs = std::min<std::uint32_t>(LongSleepMs, 20);
    }

private:
    std::optional<std::uint64_t> FFastFrom;
};

// A session with that clock, short sleeps, pings that fail once (the
// device restarting) and answer after, recorded messages and questions
// answered No.
struct TESPUpdateSession {
    TESPUpdateSession() {
        auto environment = std::make_unique<TWaitEnvironment>();
        Env = environment.get();
        Env->LongSleepMs = 20;
        Env->Answer = [](const std::string&, int n) { return n != 1; };
        Session = std::make_unique<TPramixFirmwareClass>(0, std::move(environment));
        Session->FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                     TMessageKind kind) {
            Messages.push_back({text, kind});
        };
        Session->FOnProgress = [this](TPramixFirmwareClass&, TProgressKind kind, std::int32_t,
                                      const std::string& text) {
            if (kind == pkMaximum && text == "seconds" && HurryTheWait)
                Env->Hurry();
        };
        Session->FOnConfirm = [this](const std::string& text) {
            Questions.push_back(text);
            return false;
        };
    }
    bool HasMessage(const std::string& part) const {
        for (const TMessageRecord& m : Messages)
            if (m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string AllMessages() const {
        std::string all;
        for (const TMessageRecord& m : Messages)
            all += m.Text + "\n";
        return all;
    }

    TWaitEnvironment* Env = nullptr;
    // Set for a device that is not expected to signal ready.
    bool HurryTheWait = false;
    std::unique_ptr<TPramixFirmwareClass> Session;
    std::vector<TMessageRecord> Messages;
    std::vector<std::string> Questions;
};
