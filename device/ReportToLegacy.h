#pragma once
// Conversion of an ESP report frame into the report form of the ColdFire
// decoders: two bytes of report code, then the payload. Consumers thus see one
// report vocabulary for both device families.

#include "device/ESPReport.h"

#include <string>

// Codes of the reports that only the conversion or the ESP decoder make.
constexpr std::uint16_t TimestampReportCode = 0x7016;
constexpr std::uint16_t TooManyUsersReportCode = 0x7FFA;
constexpr std::uint16_t TimingErrorReportCode = 0x7FF4;
constexpr std::uint16_t NoMeasurementDataReportCode = 0x7FF7;

// The two code bytes, most significant first.
std::string ReportCode(std::uint16_t code);
// Code 7016 with `counter` (100 ms units) as four big-endian bytes.
std::string TimestampReport(std::uint32_t counter);

// The converted report; empty for a stored-item frame that makes none.
std::string ReportToLegacy(const tReport& frame, bool flagVersion);
