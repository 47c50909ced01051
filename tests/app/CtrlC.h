#pragma once
// Ctrl+C for a pramix-fw command run in this test program: SIGINT is raised
// once `when` holds (looked at for at most 60 s), unless the object goes
// first. While the object lives SIGINT is ignored outside the command's own
// handler, so a Ctrl+C that comes after the command fails the test instead
// of ending the test program.

#include "net/SimulatedDevice.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

class TCtrlCWhen {
public:
    explicit TCtrlCWhen(std::function<bool()> when) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &FBefore);
        FUser = std::thread([this, when = std::move(when)] {
            WaitUntil([&] { return FDone.load() || when(); }, 60000);
            if (!FDone)
                raise(SIGINT);
        });
    }
    ~TCtrlCWhen() {
        FDone = true;
        FUser.join();
        sigaction(SIGINT, &FBefore, nullptr);
    }
    TCtrlCWhen(const TCtrlCWhen&) = delete;
    TCtrlCWhen& operator=(const TCtrlCWhen&) = delete;

private:
    struct sigaction FBefore {};
    std::atomic<bool> FDone{false};
    std::thread FUser;
};
