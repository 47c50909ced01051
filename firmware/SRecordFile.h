#pragma once
// Whole S-record files: loading them as lines and checking every line before
// anything is sent to a device. The check verifies what Parse leaves open
// (checksum, byte count against the line, the S5 record count) and
// summarises the address ranges that the file loads.

#include "firmware/FirmwareFileRead.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Addresses first ... last (inclusive) that the data records load.
struct TSRecordRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool operator==(const TSRecordRange&) const = default;
};

struct TSRecordFileSummary {
    std::string error;         // empty when every line passed; else "Line n: reason"
    std::size_t errorLine = 0; // 1-based number of the first faulty line, 0 when none
    std::size_t lines = 0;     // lines checked
    std::size_t dataRecords = 0;
    std::uint64_t dataBytes = 0;
    std::string header;                // the bytes between address and checksum of the first S0
    std::vector<TSRecordRange> ranges; // ascending; touching or overlapping ranges merged
    std::optional<std::uint32_t> startAddress; // from the S7, S8 or S9 record

    bool Ok() const { return error.empty(); }
};

// Sorts `ranges` and merges the ones that touch or overlap.
void MergeRanges(std::vector<TSRecordRange>& ranges);

// Splits text at CR LF, LF or CR. A line break at the very end gives no empty
// last line; empty lines elsewhere are kept (they are faults in a file).
std::vector<std::string> SplitSRecordText(const std::string& text);

// The largest S-record file that the device's whole memory can need: every
// byte of the flash (0x00000000 ... 0x0007FFFF, 512 KiB) and of the internal
// RAM (0x20000000 ... 0x2000FFFF, 64 KiB) in a record of its own, the
// longest form a data byte can take (an S3 record of one byte: 16
// characters and CR LF), plus a header, a count and an end record of the
// longest length (516 characters each with CR LF). 10,618,380 bytes.
constexpr std::uint64_t SRecordBytesPerDataByte = 18;
constexpr std::uint64_t SRecordLongestLine = 516;
constexpr std::uint64_t LargestSRecordFile =
    (0x80000 + 0x10000) * SRecordBytesPerDataByte + 3 * SRecordLongestLine;

// Loads a file as lines, read as ReadFirmwareFile reads it with the bound
// LargestSRecordFile; the lines are only filled when the read succeeded.
TFirmwareFileRead LoadSRecordFile(const std::string& fileName, std::vector<std::string>& lines,
                                  const std::function<bool()>& canceled = nullptr);

// Checks every line and stops at the first fault: a fault of Parse, a byte
// count that does not match the line's length, a wrong checksum, an S5 count
// that differs from the number of data records before it, data that runs past
// the end of its record type's address space.
TSRecordFileSummary CheckSRecordLines(const std::vector<std::string>& lines);
