// The FPGA version of a device and the FPGA type that follows from it.

#include "device/BaseDevice.h"

#include "base/HexText.h"

#include <ctime>
#include <optional>

namespace {

// ColdFire devices carry a MicroSemi FPGA from a firmware version above this
// one and an FPGA built in a year above this one (two digits); older ones an Altera.
constexpr std::int32_t LastAlteraFirmwareVersion = 72;
constexpr int LastAlteraFPGAYear = 21;
// The FPGA version gives the year in two digits.
constexpr int FPGACentury = 2000;

// The two characters at `position` as a number in `base` (10 or 16); none when
// they are missing or not digits of that base.
std::optional<int> TwoDigitField(const std::string& text, std::size_t position, int base) {
    if (position + 2 > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = position; i < position + 2; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

} // namespace

void TPramix_BaseDevice::SetFFPGAVersion(const std::string& version) {
    {
        std::lock_guard guard(FFieldLock);
        if (FFPGAVersionText == version)
            return;
        FFPGAVersionText = version;
    }
    if (version.empty()) {
        LogError(FLogID, "TPramix_BaseDevice.SetFFPGAVersion: empty string");
        return;
    }
    FFPGAType = TPramix_FPGAType::ftUnknown;
    if (version == "FFFFFF.FF") {
        LogError(FLogID, "TPramix_BaseDevice.SetFFPGAVersion: empty FPGA");
        return;
    }

    // YYMMDD.CC: year, month and day in decimal, a two-digit hexadecimal code.
    struct TField {
        const char* name;
        std::size_t position;
        int base;
        int value;
    };
    TField fields[] = {
        {"year", 0, 10, 0}, {"month", 2, 10, 0}, {"day", 4, 10, 0}, {"code", 7, 16, 0}};
    for (TField& field : fields) {
        const std::optional<int> value = TwoDigitField(version, field.position, field.base);
        if (!value) {
            LogError(FLogID, "TPramix_BaseDevice.SetFFPGAVersion: illegal FPGA version " + version);
            return;
        }
        field.value = *value;
        const std::string number = field.base == 16
                                       ? "0x" + IntToHex(static_cast<std::uint64_t>(*value), 2)
                                       : std::to_string(*value);
        Log(FLogID, std::string("TPramix_BaseDevice.SetFFPGAVersion: ") + field.name + "=" +
                        version.substr(field.position, 2) + " -> " + number);
    }
    const int year = fields[0].value;
    const int month = fields[1].value;
    const int day = fields[2].value;

    const int currentYear = CurrentYear();
    if (currentYear < FPGACentury + year) {
        LogError(FLogID, "TPramix_BaseDevice.SetFFPGAVersion: illegal FPGA year " + version +
                             ", CurrentYear=" + std::to_string(currentYear));
        return;
    }
    if (month < 1 || month > 12) {
        LogError(FLogID, "TPramix_BaseDevice.SetFFPGAVersion: illegal FPGA month " + version);
        return;
    }
    if (day < 1 || day > 31) {
        LogError(FLogID, "TPramix_BaseDevice.SetFFPGAVersion: illegal FPGA day " + version);
        return;
    }
    const bool microSemi =
        FPeerType == TPramix_PeerType::ptESP ||
        (FFirmwareVersionNumber > LastAlteraFirmwareVersion && year > LastAlteraFPGAYear);
    FFPGAType = microSemi ? TPramix_FPGAType::ftMicroSemi : TPramix_FPGAType::ftAltera;
    Log(FLogID, "TPramix_BaseDevice.SetFFPGAVersion: FPGA type=" + FPGATypeToStr(FFPGAType));
}
