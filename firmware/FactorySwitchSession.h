#pragma once
// What the switch of an ESP device back to its factory firmware needs of the
// firmware session: its current device, messages, the check of the connected
// users, open, the command write, close, the wait until the device is back,
// and the serial number of the configuration record.

#include "base/LogUnit.h"
#include "base/MessageKind.h"
#include "device/BaseDevice.h"

#include <cstdint>
#include <string>

class TPramixFactorySwitchSession {
public:
    virtual ~TPramixFactorySwitchSession() = default;
    virtual TLogID LogId() const = 0;
    // The session's current device; none when no device is selected.
    virtual TPramix_BaseDevice* Device() = 0;
    virtual void Message(const std::string& text, TMessageKind kind) = 0;
    // The 61-asterisk message that starts a user action.
    virtual void MessageSeparator() = 0;
    virtual void ClearResetDone() = 0;
    // The list of connected users last shown; empty when none was shown
    // since the device was selected.
    virtual const std::string& OtherUsers() const = 0;
    // Result codes of the session.
    virtual std::int32_t CheckConnectedUser() = 0;
    virtual std::int32_t OpenDevice() = 0;
    virtual std::int32_t WriteDevice(const std::string& command) = 0;
    virtual void CloseDevice() = 0;
    virtual std::int32_t WaitDeviceReady(std::int32_t expectedSerialNumber) = 0;
    // The configuration record's serial number; only meaningful when Valid.
    virtual bool ConfigurationValid() const = 0;
    virtual std::int32_t ConfiguredSerialNumber() const = 0;
};
