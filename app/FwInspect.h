#pragma once
// pramix-fw inspect FILE: what the tool knows of a firmware file without a
// device, as "key: value" lines or one JSON object. Exit status 0 for a sound
// file, 2 for one an update would refuse (the reason in "error").

#include "app/FwResultWriter.h"
#include "firmware/FirmwareInspection.h"

#include <ostream>
#include <string>

// The values of an inspection, in the order they are shown.
void AddInspection(TFwResultWriter& values, const std::string& fileName,
                   const TFirmwareInspection& inspection);

int InspectCommand(const std::string& fileName, bool json, std::ostream& out);
