#pragma once
// Ctrl+C (or another signal, SIGTERM) for a pramix-fw command run in this
// test program: the signal is raised once `when` holds (looked at for at most
// 60 s), unless the object goes first. While the object lives the signal is
// ignored outside the command's own handler, so a signal that comes after the
// command fails the test instead of ending the test program.

#include "net/SimulatedDevice.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

class TCtrlCWhen {
public:
    explicit TCtrlCWhen(std::function<bool()> when, int signal = SIGINT) : FSignal(signal) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(FSignal, &ignore, &FBefore);
        FUser = std::thread([this, when = std::move(when)] {
            WaitUntil([&] { return FDone.load() || when(); }, 60000);
            if (!FDone)
                raise(FSignal);
        });
    }
    ~TCtrlCWhen() {
        FDone = true;
        FUser.join();
        sigaction(FSignal, &FBefore, nullptr);
    }
    TCtrlCWhen(const TCtrlCWhen&) = delete;
    TCtrlCWhen& operator=(const TCtrlCWhen&) = delete;

private:
    const int FSignal;
    struct sigaction FBefore {};
    std::atomic<bool> FDone{false};
    std::thread FUser;
};
