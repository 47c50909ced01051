#pragma once
// Reading a firmware file into memory without hanging or flooding the tool:
// only a regular file is read (a FIFO, a device such as /dev/zero or a folder
// is refused without waiting for it), only up to a bound that the caller
// derives from what the file can hold, and in pieces between which a cancel
// (Ctrl+C, SIGTERM, the window's Cancel) is answered.

#include <cstdint>
#include <functional>
#include <string>

struct TFirmwareFileRead {
    std::int32_t Result = 0; // 0, or the result code of the refusal
    std::string Error;       // the refusal's message
    std::string Bytes;       // the whole file when Result is 0
};

// Bytes read between two looks at `canceled`.
constexpr std::size_t FirmwareFilePiece = 64 * 1024;

// Reads `fileName` when it is a regular file of at most `limit` bytes.
// Refusals: -1 "Error on opening file: NAME REASON" (missing, unreadable,
// not a regular file), -15 for a file larger than `limit` (`what` names the
// kind of file whose bound it passes), 1 when `canceled` answers true.
TFirmwareFileRead ReadFirmwareFile(const std::string& fileName, std::uint64_t limit,
                                   const std::string& what,
                                   const std::function<bool()>& canceled = nullptr);
