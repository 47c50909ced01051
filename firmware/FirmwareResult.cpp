/*
 * Turns a session result code into text by using the code, shifted by the lowest one, as an index
 * into a fixed table; a code outside the range gets a text with its number.
 */
#include "firmware/FirmwareResult.h"

#include <array>

std::string ResultToText(std::int32_t code) {
    static const std::array<const char*, 23> texts = {
        "Hardware fault",
        "Reference clock error",
        "Re-Power needed",
        "Too many user",
        "No reset, please reset Pramix device manually",
        "Not a firmware file",
        "Not a bootloader file",
        "Access via network not supported, Firmwareversion >=19 needed",
        "Command denied",
        "No connection",
        "Timeout",
        "Pramix device missing",
        "Invalid parameter",
        "Download failed",
        "Programming failed",
        "Read error",
        "Format error in S-Record",
        "Write error",
        "Open error",
        "File not found",
        "No error",
        "Canceled by user",
        "Flash unchanged",
    };
    // texts[0] is code -20.
    if (code < PramixFW::HardwareFault || code > PramixFW::FlashUnchanged)
        return "Unknown: " + std::to_string(code);
    // Code -16 gives index -16 + 20 = 4, the "No reset" text, and 0 gives index 20, "No error", so
    // the table must keep the order of the constants.
    return texts[static_cast<std::size_t>(code - PramixFW::HardwareFault)];
}
