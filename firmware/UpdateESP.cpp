// The ESP branch of the firmware update.

#include "firmware/FirmwareClass.h"

std::int32_t TPramixFirmwareClass::DoUpdateESP(TPramix_BaseDevice&, const std::string&) {
    Message("ESP firmware update is not available in this build", mkErrorBox);
    return -8;
}

std::int32_t TPramixFirmwareClass::CheckESPImage(const std::string&) {
    Message("ESP firmware update is not available in this build", mkErrorBox);
    return -8;
}
