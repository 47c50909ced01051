#pragma once
// The way a protocol step puts a command to a device: through the command queue
// of the device's report device, which sends it at once or when the device is
// ready for it.

#include "device/PramixResult.h"

#include <string>

class TPramix_CommandSender {
public:
    // Queues `command` or sends it at once; when sending fails, `command` is
    // replaced by the error message.
    virtual Pramix_Result SendCommand(std::string& command) = 0;

protected:
    ~TPramix_CommandSender() = default;
};
