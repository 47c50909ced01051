#pragma once
// Texts of binary reports and the framed text messages that the USB reader
// inserts into a ColdFire report stream.
//
// A report is a byte string: bytes 1-4 an identifier, bytes 5-6 the report
// code (big-endian), byte 7 a count, the payload from byte 8 on. Bytes that a
// short report lacks read as zero; values that do not fit are left out.

#include <cstdint>
#include <string>

// "CCCC" (the code in hex) and "; " + FloatToStr for each of the count values,
// 8 bytes each in memory order.
std::string ReportValuesText(const std::string& report);

// "CCCC" followed by the payload: 7001 the payload text itself, 7015 "; " and
// the first 4 bytes as big-endian unsigned decimal, 7020 "; " and the first 2
// bytes as 4 hex digits, any other code "; " and the payload in hex.
std::string ReportMessageText(const std::string& report);

// Count of escaped bytes, the length byte (data length + 2, modulo 256), the
// escaped data and checksum, and the end byte BF. The checksum makes the sum of
// the data and the checksum 0 modulo 256; bytes BC to BF among them are sent as
// BC followed by C0 to C3. Count and length byte are not escaped: the reader
// takes them as they stand.
std::string FrameStreamMessage(const std::string& data);

// Framed "p!" followed by bits 16-23, 8-15 and 0-7 of `value`.
std::string MakeCounterMessage(std::uint32_t value);

// Framed byte 7F, "!" and "Read error on USB. USB frames lost".
std::string MakeUsbReadErrorMessage();
