#pragma once
// Values of the delay before the next command, as GetDelayNextCmdMs of a device
// reports it (any other value is the remaining delay in milliseconds).

#include <cstdint>

struct TPramix_CommandDelay {
    // The next command may be sent.
    static constexpr std::int32_t None = 0;
    // A ColdFire delay that has run out without the report that ends it: the
    // next command is still held back.
    static constexpr std::int32_t ReportMissing = 1;
};
