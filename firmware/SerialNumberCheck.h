#pragma once
// Whether a device's serial number lets an update or configuration write go
// on: a device must be told apart from others by its serial number.

#include <cstdint>
#include <string>

enum class ESerialNumberVerdict {
    Ok,     // the record's serial number is usable
    Refuse, // stop: Message names the serial number
    Ignore, // the record's number is not usable but the device's own one is; go on
};

struct TSerialNumberCheck {
    ESerialNumberVerdict Verdict = ESerialNumberVerdict::Ok;
    std::string Message; // Refuse: the text for the user
    std::string LogText; // the log line of the verdict (a warning for Ignore)
};

// ColdFire devices mark "no serial number" with FFFFFFFF, all others with 0.
bool IsUsableSerialNumber(std::uint32_t serialNumber, bool coldFire);

// The rule before a write: the serial number of the record to be written, the
// number the device reports itself, and whether the record changes the serial
// number. Logs nothing; the caller logs LogText ("TMainForm.CheckSerialNumber: "
// + the record's number first).
TSerialNumberCheck CheckSerialNumberRule(std::uint32_t recordSerial, std::uint32_t deviceSerial,
                                         bool coldFire, bool serialChangeRequested);
