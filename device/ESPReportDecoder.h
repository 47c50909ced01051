#pragma once
// State of the decoder of the binary report frames of ESP devices
// (TPramix_ReportDevice::GetESPReport): the check of the device's measurement
// timing and the watch for a device that stopped sending measurement data.

#include <cstdint>

struct TESPStreamState {
    // FPGA time of the previous measurement report; TimeCheckRestarted = restart the check.
    static constexpr std::int32_t TimeCheckRestarted = -1;
    static constexpr std::uint8_t NoModeRate = 0xFF;
    // Silence after which the missing-data warning is delivered.
    static constexpr std::uint64_t MissingDataMs = 5000;

    std::int32_t LastFPGATime = TimeCheckRestarted;
    // Type of the last measurement report.
    std::uint8_t ModeRate = NoModeRate;
    // FPGA time of the last full 100 ms.
    std::int32_t FPGAOffset = 0;
    // The FPGA time of a measurement report marks the end of its interval.
    bool MeasIntervalEnd = false;
    // The device reported a reference-clock fault: no missing-data warning.
    bool ReferenceClock = false;
    // Tick counts for the missing-data watch; 0 = none.
    std::uint64_t FirstFrameTick = 0;
    std::uint64_t LastTimestampTick = 0;
    std::uint64_t LastMeasurementTick = 0;
    // The first timestamp showed device time 0.
    bool FreshStart = false;
    bool WarningIssued = false;
    // Bytes without a frame header are being skipped; reported once.
    bool OutOfStep = false;
};
