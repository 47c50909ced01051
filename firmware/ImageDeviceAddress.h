#pragma once
// The network address an application file leaves in the configuration
// block: a device that restarts into such a file answers at that address,
// not at the one it had.

#include "firmware/ColdFireImage.h"

#include <optional>
#include <string>

// The dotted address that `image` writes into the block's address field;
// none when the file does not define all four bytes of it.
std::optional<std::string> ImageDeviceAddress(const TColdFireImage& image);
