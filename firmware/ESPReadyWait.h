#pragma once
// The wait until an ESP device reports that it has finished a step of the
// update (decrypting or programming the received image): firmware from 1.14
// on sends the ready report 7E FE, older firmware restarts its data stream,
// which leaves the "buffer cleared" mark on the receive buffer. Counted in
// passes of about one second each, through the session's clock and sleep.

#include "firmware/ESPUpdateSession.h"

#include <cstdint>

class TPramixESPReadyWait {
public:
    static constexpr int Passes = 60;
    static constexpr std::uint32_t PassMs = 1000;
    // The first firmware that sends the ready report.
    static constexpr std::int32_t ReadyReportVersion = 114;

    TPramixESPReadyWait(TPramixESPUpdateSession& session, TPramix_BaseDevice& device)
        : FSession(session), FDevice(device) {}

    // 0 ready, 1 canceled, -6 no response (with its message).
    std::int32_t Run();

private:
    // True when the line or the stream said ready.
    bool Ready(const std::string& line, bool cleared, bool readyReport);

    TPramixESPUpdateSession& FSession;
    TPramix_BaseDevice& FDevice;
};
