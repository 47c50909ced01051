#pragma once
// The switch of an ESP device back to the factory firmware in its partition
// of its own: after the check of the connected users, the command 85 31 and
// the wait until the device is back under its serial number.

#include "firmware/FactorySwitchSession.h"

#include <cstdint>

class TPramixFactorySwitch {
public:
    explicit TPramixFactorySwitch(TPramixFactorySwitchSession& session) : FSession(session) {}

    // 0 switched; -8 no ESP device (nothing sent, no message); -17 other
    // users connected; otherwise the result of the failing step.
    std::int32_t Run();
    // The serial number under which the device is expected back: the
    // configuration record's when it holds one, else the device's current.
    std::int32_t ExpectedSerialNumber(TPramix_BaseDevice& device) const;

private:
    // On the opened device: the switch command and the wait.
    std::int32_t Switch(std::int32_t expectedSerialNumber);

    TPramixFactorySwitchSession& FSession;
};
