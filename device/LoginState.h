#pragma once
// Login state of a USB connection: the device first clears its buffer for the
// new user, then answers the version request, then the user is registered.

#include <cstdint>
#include <string>

enum class TPramix_LoginState : std::uint8_t {
    lsWaitBufferCleared = 0,
    lsWaitVersion = 1,
    lsRegistered = 2,
};

// "waitBufferCleared", "waitVersion", "registered"; another value gives
// "unknown " and the value in decimal.
std::string LoginStateToStr(TPramix_LoginState state);
