#pragma once
// Ctrl+C and SIGTERM during a device operation of pramix-fw. While a
// TFwInterrupt lives, the two signals only set a flag, which the command line
// copies into the session's cancel field between two steps, so that the
// operation ends cleanly instead of in the middle of a command. The handling
// from before returns when it ends.

#include <csignal>

class TFwInterrupt {
public:
    TFwInterrupt();
    ~TFwInterrupt();
    TFwInterrupt(const TFwInterrupt&) = delete;
    TFwInterrupt& operator=(const TFwInterrupt&) = delete;

    // A signal came since the guard was set up.
    static bool Requested();
    // The first signal that came (SIGINT or SIGTERM) since the guard was set
    // up; 0 for none.
    static int Signal();

private:
    struct sigaction FPreviousInterrupt {};
    struct sigaction FPreviousTerminate {};
};
