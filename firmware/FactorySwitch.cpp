// The switch of an ESP device back to its factory firmware.

#include "firmware/FirmwareClass.h"

std::int32_t TPramixFirmwareClass::SwitchFactoryPartition() {
    Message("Factory switch is not available in this build", mkErrorBox);
    return -8;
}
