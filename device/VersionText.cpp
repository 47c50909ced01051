/*
 * Takes version texts apart into a TPramix_VersionInfo: the ColdFire report, the same text as a
 * line of a text file, and the ESP report. Each of the three parsers first resets `info`, then
 * fills in what it can read, and returns true only if a firmware number was found; after false,
 * `info` may still hold other fields. The ColdFire and text file forms share ParseModelNumberDate,
 * while the ESP form has fields with their own prefixes. FindVersionUserID works on plain text,
 * apart from them.
 */
#include "device/VersionText.h"

#include "base/HexText.h"
#include "base/TextHelpers.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view VersionWord = "VERSION";
constexpr std::string_view TextFileVersionPrefix = "7001VERSION";
constexpr std::string_view ESPFieldSeparator = " / ";

struct TModel {
    std::string_view Name;
    std::uint16_t Feature;
};
// Names are compared whole, with the colon, so "RawPLV:" is not taken for "PLV:".
constexpr std::array<TModel, 5> Models = {{
    {"PLV:", 0x0001},
    {"GL60:", 0x0008},
    {"DKT:", 0x0002},
    {"MVR:", 0x2001},
    {"RawPLV:", 0x0001},
}};

struct TFeatureLetter {
    char Letter;
    std::uint16_t Feature;
};
// These bits are added to those of the model. 0x4000 is the bit that StoredDataRead.h names
// StoredDataInFRAM.
constexpr std::array<TFeatureLetter, 3> FeatureLetters = {{
    {'U', 0x0002},
    {'S', 0x0004},
    {'F', 0x4000},
}};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The whole text must be a number: "12a", an empty text, a leading blank or plus sign, and values
// beyond 32 bits give no result. A leading minus is accepted, so callers that need a range check
// it themselves.
std::optional<std::int32_t> DecimalNumber(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// 1 to 8 hexadecimal digits and nothing else.
std::optional<std::uint32_t> HexNumber(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The end check also refuses a "0x" prefix, because parsing stops at the x. The size limit
    // refuses nine digits even if the first is 0.
    if (text.empty() || text.size() > 8 || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string WithoutTrailingControls(std::string text) {
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed. Blanks (32) stay.
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 32)
        text.pop_back();
    return text;
}

std::vector<std::string> Split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> parts;
    SplitText(text, delimiter, parts);
    return parts;
}

// Model, firmware number, feature letters and date of the ColdFire form, from
// `text` that begins with the model. True when a firmware number was found.
bool ParseModelNumberDate(const std::string& text, TPramix_VersionInfo& info) {
    const std::size_t colon = text.find(':');
    const std::string model = colon == std::string::npos ? text : text.substr(0, colon + 1);
    // Stays in place when the model is not in the table; the feature letters are added to it all
    // the same.
    info.Feature = TPramix_VersionInfo::UnknownModel;
    for (const TModel& m : Models)
        if (model == m.Name)
            info.Feature = m.Feature;

    const std::size_t separator = text.find(": ");
    if (separator == std::string::npos)
        return false;
    std::size_t end = separator + 2;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    const std::optional<std::int32_t> number =
        DecimalNumber(std::string_view(text).substr(separator + 2, end - separator - 2));
    // Without digits the number keeps its default, but letters and date are still read; only the
    // return value tells the difference.
    if (number)
        info.FirmwareNumber = *number;

    const std::size_t cf = text.find("CF ", end);
    if (cf != std::string::npos) {
        // The range ends before "CF ", so the F of that mark does not count as a feature letter.
        const std::string_view letters = std::string_view(text).substr(end, cf - end);
        for (const TFeatureLetter& f : FeatureLetters)
            if (letters.find(f.Letter) != std::string_view::npos)
                info.Feature |= f.Feature;
        const std::size_t dateStart = cf + 3;
        const std::size_t blank = text.find(' ', dateStart);
        info.Date = text.substr(dateStart,
                                blank == std::string::npos ? std::string::npos : blank - dateStart);
    }
    return number.has_value();
}

// The four bytes of `value`, lowest first, as dotted decimal text.
std::string IPFromLowByteFirst(std::uint32_t value) {
    // The shift binds tighter than the mask, so each term is one byte: 0x04030201 gives 1, 2, 3
    // and 4 in this order.
    return std::to_string(value & 0xFF) + "." + std::to_string(value >> 8 & 0xFF) + "." +
           std::to_string(value >> 16 & 0xFF) + "." + std::to_string(value >> 24);
}

// "FW: " name "-" major "." minor-digits, one separator character, date.
bool ParseESPFirmwareField(const std::string& field, TPramix_VersionInfo& info,
                           const TVersionLog& log) {
    const std::string prefix = log.Name + ".ESPExtractFirmware";
    info.FirmwareText = field.substr(4);
    Log(log.ID, prefix + " FW-String=" + field);
    const std::string& fw = info.FirmwareText;
    const std::size_t dot = fw.find('.');
    // The last dash before the first dot starts the major number, so the name may contain dashes
    // itself. Without a dot or a dash, major stays empty and is refused below.
    const std::size_t dash = dot == std::string::npos ? std::string::npos : fw.rfind('-', dot);
    const std::string major =
        dash == std::string::npos ? std::string() : fw.substr(dash + 1, dot - dash - 1);
    const std::optional<std::int32_t> majorValue = DecimalNumber(major);
    if (!majorValue) {
        LogError(log.ID, prefix + ": invalid major=" + major);
        return false;
    }
    info.Major = *majorValue;
    Log(log.ID, prefix + ": major=" + major);
    std::size_t end = dot + 1;
    while (end < fw.size() && IsDigit(fw[end]))
        ++end;
    const std::string minor = fw.substr(dot + 1, end - dot - 1);
    const std::optional<std::int32_t> minorValue = DecimalNumber(minor);
    if (!minorValue) {
        LogError(log.ID, prefix + ": invalid minor=" + minor);
        return false;
    }
    // The firmware number major * 100 + minor must fit its 32 bits.
    const std::int64_t number = std::int64_t{info.Major} * 100 + *minorValue;
    if (number > std::numeric_limits<std::int32_t>::max()) {
        LogError(log.ID, prefix + ": version out of range=" + major + "." + minor);
        info.Major = -1;
        return false;
    }
    info.Minor = *minorValue;
    Log(log.ID, prefix + ": minor=" + minor);
    info.FirmwareNumber = static_cast<std::int32_t>(number);
    info.VersionText = major + "." + minor;
    // Skips the one separator character after the minor digits; a text that ends with them has no
    // date.
    info.Date = end < fw.size() ? TrimText(fw.substr(end + 1)) : std::string();
    Log(log.ID, prefix + ": date=" + info.Date);
    return true;
}

} // namespace

bool IsVersionReport(const std::string& report) {
    // The casts matter where char is signed: a byte from 0x80 up would be negative and never equal
    // its half of the code.
    return report.size() >= 2 && static_cast<std::uint8_t>(report[0]) == VersionReportCode >> 8 &&
           static_cast<std::uint8_t>(report[1]) == (VersionReportCode & 0xFF);
}

bool ParseColdFireVersion(const std::string& report, TPramix_VersionInfo& info,
                          const TVersionLog& log) {
    info = TPramix_VersionInfo();
    if (!IsVersionReport(report))
        return false;
    const std::string text = report.substr(2);
    const std::size_t version = text.find(VersionWord);
    if (version == std::string::npos || text.find(": ") == std::string::npos) {
        // An unknown text is kept whole, so it can still be shown although nothing was read from
        // it.
        info.FullVersionText = text;
        LogError(log.ID, log.Name + ".ExtractFirmware: unknown version string=" + text);
        return false;
    }
    // One character after the word is skipped as well. The minimum covers a text that ends with
    // the word, where substr would otherwise throw.
    const std::size_t restStart = std::min(text.size(), version + VersionWord.size() + 1);
    const std::string rest = WithoutTrailingControls(text.substr(restStart));
    info.FullVersionText = rest;
    Log(log.ID, log.Name + ".GetReport: VERSION" + rest);

    // Must run before the checks below, which depend on the firmware number to decide which parts
    // are read.
    const bool found = ParseModelNumberDate(rest, info);
    Log(log.ID, log.Name + ".ExtractFirmware Version: " + std::to_string(info.FirmwareNumber) +
                    " Date: " + info.Date);

    const std::vector<std::string> parts = Split(rest, "/");
    if (parts.size() > 1) {
        info.FPGAVersion = TrimText(parts[1]);
        Log(log.ID, log.Name + ".ExtractFirmware FPGAVersion: " + info.FPGAVersion);
    }
    // From firmware 40 on, the first part after the FPGA version that consists of 1 to 8
    // hexadecimal digits is the serial number. The search goes on past parts that do not fit, and
    // a dotted address is refused because of its dots.
    if (info.FirmwareNumber > 39 && parts.size() > 3) {
        for (std::size_t i = 2; i < parts.size(); ++i) {
            if (const std::optional<std::uint32_t> serial = HexNumber(TrimText(parts[i]))) {
                // Serial numbers from 80000000 up become negative here; the bits stay the same,
                // and the log shows the unsigned form.
                info.SerialNumber = static_cast<std::int32_t>(*serial);
                Log(log.ID, log.Name + ".ExtractFirmware SerialNumber: " + IntToHex(*serial, 8));
                break;
            }
        }
    }
    // The address is the fourth part, whether a user part follows or not.
    if (info.FirmwareNumber > 49 && parts.size() > 3) {
        info.IP = TrimText(parts[3]);
        Log(log.ID, log.Name + ".ESPExtractFirmware: IP=" + info.IP);
    }
    return found;
}

bool ParseTextFileVersion(const std::string& line, TPramix_VersionInfo& info,
                          const TVersionLog& log) {
    info = TPramix_VersionInfo();
    // Here the report code is written out as text. A line shorter than the prefix compares unequal
    // and is refused without an error entry.
    if (line.compare(0, TextFileVersionPrefix.size(), TextFileVersionPrefix) != 0)
        return false;
    const std::string text = TrimText(line.substr(TextFileVersionPrefix.size()));
    if (text.find(": ") == std::string::npos) {
        LogError(log.ID,
                 log.Name +
                     ".ExtractFirmwareVersionDateTextReport: unknown version string=" + line);
        return false;
    }
    Log(log.ID, log.Name + ".GetReport: VERSION" + text);
    const bool found = ParseModelNumberDate(text, info);
    Log(log.ID, log.Name + ".ExtractFirmwareVersionDateTextReport Version: " +
                    std::to_string(info.FirmwareNumber) + " Date: " + info.Date +
                    " HardFeature=" + IntToHex(info.Feature, 4));
    return found;
}

// The fields, in order: hardware text, serial number with user, firmware, FPGA version, address.
// Missing fields at the end are passed over, and a malformed one is logged without stopping the
// rest. The return value depends on the firmware field alone.
bool ParseESPVersion(const std::string& report, std::uint16_t deviceFeature,
                     TPramix_VersionInfo& info, const TVersionLog& log) {
    info = TPramix_VersionInfo();
    if (!IsVersionReport(report))
        return false;
    const std::string prefix = log.Name + ".ESPExtractFirmware";
    const std::string text = TrimText(WithoutTrailingControls(report.substr(2)));
    if (text.empty()) {
        LogError(log.ID, prefix + ": empty VersionString");
        return false;
    }
    info.FullVersionText = text;
    Log(log.ID, prefix + ": VersionString=" + text);
    // The separator includes its blanks, so a slash inside a field does not split it.
    const std::vector<std::string> fields = Split(text, std::string(ESPFieldSeparator));

    if (!fields.empty()) {
        info.HardwareText = fields[0];
        // The feature bits come from the caller, as they are not derived from the text in this
        // form.
        info.Feature = deviceFeature;
        Log(log.ID, prefix + " device hardfeature string=" + fields[0]);
    }
    if (fields.size() > 1) {
        const std::string& field = fields[1];
        const std::size_t blank = field.find(' ');
        // For "0012ABCD 3" the serial number is 0012ABCD and the user 3. Without a blank the whole
        // field is the serial number, and the empty user is logged as invalid.
        const std::string serial = field.substr(0, blank);
        if (const std::optional<std::uint32_t> value = HexNumber(serial)) {
            info.SerialNumber = static_cast<std::int32_t>(*value);
            Log(log.ID, prefix + " SerialNumber=" + IntToHex(*value, 8));
        } else {
            LogError(log.ID, prefix + " invalid SerialNumber=" + serial);
        }
        const std::string user =
            blank == std::string::npos ? std::string() : field.substr(blank + 1);
        const std::optional<std::int32_t> id = DecimalNumber(user);
        // The range is checked before the cast to 8 bits, which would otherwise wrap larger
        // numbers. NoUserID itself is excluded, as it marks a missing user.
        if (id && *id >= 0 && *id < TPramix_VersionInfo::NoUserID) {
            info.UserID = static_cast<std::uint8_t>(*id);
            Log(log.ID, prefix + " UserID=" + user);
        } else {
            LogError(log.ID, prefix + " invalid UserID=" + user);
        }
    }
    bool minorRead = false;
    if (fields.size() > 2) {
        if (fields[2].starts_with("FW: "))
            minorRead = ParseESPFirmwareField(fields[2], info, log);
        else
            LogError(log.ID, prefix + " invalid FW=" + fields[2]);
    }
    if (fields.size() > 3) {
        if (fields[3].starts_with("HW:")) {
            info.FPGAVersion = TrimText(fields[3].substr(3));
            Log(log.ID, prefix + ": FPGA=" + info.FPGAVersion);
        } else {
            LogError(log.ID, prefix + " invalid HW=" + fields[3]);
        }
    }
    if (fields.size() > 4) {
        // The address comes as hexadecimal digits with its first byte lowest, unlike the ColdFire
        // form, where it is copied as text.
        const std::optional<std::uint32_t> address =
            fields[4].starts_with("IP: ") ? HexNumber(TrimText(fields[4].substr(4))) : std::nullopt;
        if (address) {
            info.IP = IPFromLowByteFirst(*address);
            Log(log.ID, prefix + ": IP=" + info.IP);
        } else {
            LogError(log.ID, prefix + " invalid IP=" + fields[4]);
        }
    }
    return minorRead;
}

// Reads the digit after "User" and any blanks, searching only from "VERSION" on: "VERSION ... User
// 3" gives 3. `id` is left unchanged when false is returned.
bool FindVersionUserID(const std::string& text, std::uint8_t& id) {
    const std::size_t version = text.find(VersionWord);
    if (version == std::string::npos)
        return false;
    std::size_t at = text.find("User", version);
    if (at == std::string::npos)
        return false;
    at += 4;
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at >= text.size() || !IsDigit(text[at]))
        return false;
    // One digit is taken, so the result lies between 0 and 9.
    id = static_cast<std::uint8_t>(text[at] - '0');
    return true;
}
