#pragma once
// Motorola S-record lines: the parser of one line. It only reads and keeps no
// state between lines; the whole-file check (SRecordFile.h) verifies what the
// parser leaves unchecked.

#include <cstdint>
#include <string>

// One parsed line. Every field is zero or empty until a line is parsed.
struct TSRecord {
    std::uint8_t type = 0;     // record type digit 0 ... 9
    std::uint8_t count = 0;    // the byte count field
    std::uint32_t address = 0; // load address, 16, 24 or 32 bits wide in the text
    std::string data;          // data bytes; only filled for types 1, 2 and 3
    std::uint8_t checksum = 0; // the checksum field as it stands in the line
    std::string error;         // empty when the line was read without fault
};

// Parses one line. Never throws; a fault is reported in `error` and ends the
// parse. Accepted types: S0, S1, S2, S3, S5, S7, S8, S9. The checksum is read
// but not compared, and the count is not compared with the line's length.
TSRecord Parse(const std::string& line);

// True for the types that carry data to load (S1, S2, S3).
bool IsDataRecord(std::uint8_t type);

// The width of the address field in bytes (2, 3 or 4) for an accepted type.
int AddressBytes(std::uint8_t type);
