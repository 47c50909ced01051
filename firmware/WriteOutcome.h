#pragma once
// What one write operation (firmware update, configuration write, factory
// switch, reset) did to a device: the one record that the window's result
// banner, pramix-fw's text and JSON and the history row all show. The
// session starts it when the operation starts and completes it when the
// operation ends; nothing else assembles these facts.

#include <cstdint>
#include <string>
#include <vector>

enum class TWriteOperation { Update, Config, Factory, Reset };

// How the result was proven.
enum class TVerification {
    None,        // nothing was written, or the operation failed before the proof
    ReadBack,    // every written byte was read back and compared
    Version,     // the device came back reporting the image's version (ESP)
    Off,         // the user switched verification off
    NotPossible, // see TWriteOutcome::VerificationNote for the reason
};

struct TWriteOutcome {
    TWriteOperation Operation = TWriteOperation::Update;
    // Wall-clock times, milliseconds since the epoch; End 0 while running.
    std::int64_t StartMs = 0;
    std::int64_t EndMs = 0;

    // The device as the operation found it.
    std::string DeviceKind;   // "usb" or "network"
    std::string DeviceFamily; // "ColdFire" or "ESP"
    std::int32_t SerialNumber = -1;
    std::string Address; // IPv4 address or USB name
    std::string Label;

    // Firmware version texts; empty when not known (FirmwareAfter: not read
    // after the restart).
    std::string FirmwareBefore;
    std::string FirmwareAfter;

    // The file written (update); empty otherwise.
    std::string FileName;
    std::uint64_t FileSize = 0;
    std::string FileSha256; // lower-case hex
    // The firmware version the file carries (an ESP image's application
    // description), "major.minor"; empty when the file names none.
    std::string FileFirmware;

    // A configuration write: the names of the items changed, never a value.
    std::vector<std::string> ConfigItems;

    TVerification Verification = TVerification::None;
    // For NotPossible the reason; for a partial proof which bytes were not
    // compared (for example the password bytes over the network).
    std::string VerificationNote;

    // False when the device already held what was asked ("unchanged").
    bool Changed = false;
    // Whether the device was reset at the end (the operation's own restart or
    // the clean-up reset), and what it runs now, in the user's words.
    bool ResetDone = false;
    std::string DeviceState;

    std::int32_t Result = 0;
    std::string ResultText;
};

// "update", "config", "factory", "reset".
const char* OperationName(TWriteOperation operation);
// "", "read back", "version", "off", "not possible".
const char* VerificationName(TVerification verification);
