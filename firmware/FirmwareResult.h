#pragma once
// The session's result codes: 0 success, 1 canceled, 2 unchanged, negative
// numbers errors. Every session operation returns one of them.

#include <cstdint>
#include <string>

namespace PramixFW {
constexpr std::int32_t FlashUnchanged = 2;
constexpr std::int32_t Canceled = 1;
constexpr std::int32_t NoError = 0;
constexpr std::int32_t FileNotFound = -1;
constexpr std::int32_t OpenError = -2;
constexpr std::int32_t WriteError = -3;
constexpr std::int32_t FormatError = -4;
constexpr std::int32_t ReadError = -5;
constexpr std::int32_t ProgrammingFailed = -6;
constexpr std::int32_t DownloadFailed = -7;
constexpr std::int32_t InvalidParameter = -8;
constexpr std::int32_t DeviceMissing = -9;
constexpr std::int32_t Timeout = -10;
constexpr std::int32_t NoConnection = -11;
constexpr std::int32_t CommandDenied = -12;
constexpr std::int32_t NetworkNotSupported = -13;
constexpr std::int32_t NotABootloaderFile = -14;
constexpr std::int32_t NotAFirmwareFile = -15;
constexpr std::int32_t NoReset = -16;
constexpr std::int32_t TooManyUser = -17;
constexpr std::int32_t RepowerNeeded = -18;
constexpr std::int32_t ReferenceClockError = -19;
constexpr std::int32_t HardwareFault = -20;
} // namespace PramixFW

// The text of a result code; "Unknown: <code>" for a code without one.
std::string ResultToText(std::int32_t code);
