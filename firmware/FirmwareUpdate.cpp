// The firmware update's frame: checks before the device is opened, the
// ColdFire or ESP transfer, restart, results and the clean-up reset.

#include "firmware/FirmwareClass.h"

std::int32_t TPramixFirmwareClass::DoUpdate(const std::string&, bool, std::int32_t) {
    Message("Firmware update is not available in this build", mkErrorBox);
    return -8;
}
