#pragma once
// The parsers of the version texts that devices report: the version report of
// ColdFire devices, the version line of a text file and the version text of ESP
// devices. Each resets the version fields first, fills what it finds and logs
// it under the given name. They work on the bytes alone and never read past
// them.

#include "base/LogUnit.h"

#include <cstdint>
#include <string>

// The version fields of a report device, with their reset values.
struct TPramix_VersionInfo {
    static constexpr std::uint16_t UnknownModel = 0x8000;
    static constexpr std::uint8_t NoUserID = 0xFF;

    std::string Date;
    std::string FPGAVersion;
    std::string FirmwareText; // ESP: the text after "FW: "
    std::uint16_t Feature = UnknownModel;
    std::string HardwareText; // ESP: the first field
    std::string VersionText;  // ESP: major, a dot and minor
    std::int32_t Major = -1;
    std::int32_t Minor = -1;
    std::int32_t FirmwareNumber = -1;
    std::string IP;
    std::string FullVersionText;
    std::int32_t SerialNumber = -1;
    std::uint8_t UserID = NoUserID;
};

// Where the parsers log: the log and the name that begins every line.
struct TVersionLog {
    TLogID ID;
    std::string Name;
};

// Report code of the version text.
constexpr std::uint16_t VersionReportCode = 0x7001;
bool IsVersionReport(const std::string& report);

// ColdFire version report: code 7001, then
// "VERSION " model ": " number letters "CF " date " " ... "/" FPGA "/" ... serial ... "/" IP.
// True when a firmware number was found.
bool ParseColdFireVersion(const std::string& report, TPramix_VersionInfo& info,
                          const TVersionLog& log);
// Version line of a text file: "7001VERSION" followed by the ColdFire form (model,
// number, letters, date). True when a firmware number was found.
bool ParseTextFileVersion(const std::string& line, TPramix_VersionInfo& info,
                          const TVersionLog& log);
// ESP version text: code 7001, then the fields
// hardware " / " serial-hex " " user-id " / " "FW: " name-major.minor date " / "
// "HW:" FPGA " / " "IP: " address-hex. `deviceFeature` is the device's feature
// word, which the text does not carry. True when the minor part was read.
bool ParseESPVersion(const std::string& report, std::uint16_t deviceFeature,
                     TPramix_VersionInfo& info, const TVersionLog& log);

// The user id in a version text: the decimal digit after "User" (blanks in
// between are skipped). Nothing when the text is no version text or the digit
// is missing.
bool FindVersionUserID(const std::string& text, std::uint8_t& id);
