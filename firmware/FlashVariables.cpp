/*
 * Replaces single fields inside the packed PPI word and leaves its other bits as they were.
 */
#include "firmware/FlashVariables.h"

void TPramix_FlashVariables::SetPPIOffsetMs(std::uint16_t ms) {
    PPI = (PPI & ~0x7FFFu) | (ms & 0x7FFFu);
}

void TPramix_FlashVariables::SetPPIUserDependent(bool value) {
    PPI = value ? PPI | 0x8000u : PPI & ~0x8000u;
}

void TPramix_FlashVariables::SetPPIIntervalIndex(std::uint8_t index) {
    // Only the low four bits count: index 18 stores 2.
    PPI = (PPI & ~0xF0000u) | ((index & 0x0Fu) << 16);
}
