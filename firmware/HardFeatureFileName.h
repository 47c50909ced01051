#pragma once
// The hardware features a firmware file is built for, read from its name.

#include "base/LogUnit.h"

#include <cstdint>
#include <string>

// The 16-bit features of a firmware file name without its directory; 0xFFFF
// when the name tells none. "ForceHard_XXXX_..." names the code in
// hexadecimal; otherwise markers in the name ("PLV", "GL60", "SWC", "UARTC",
// "su6" ...) give the bits.
std::uint16_t GetHardFeatureFromFileName(const std::string& name, TLogID log);
