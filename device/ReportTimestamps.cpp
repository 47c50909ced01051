// Device time of the report streams: a timestamp report sets it, every
// measurement report after the first one advances it by its interval.
#include "device/ReportDevice.h"

#include "base/ByteOrder.h"
#include "base/NumberFormat.h"
#include "base/StrToInt.h"
#include "base/TextHelpers.h"
#include "device/ESPReport.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// Drops the top bit before codes are compared, so F016 is treated like 7016.
constexpr std::uint16_t CodeMask = 0x7FFF;
constexpr std::uint16_t Timestamp100ms = 0x7016;
// Counts whole seconds, whereas 7016 counts steps of 100 ms; AdvanceDeviceTime brings both to the
// finer unit.
constexpr std::uint16_t TimestampSeconds = 0x7015;
// Codes below this limit are taken as measurements, whose high byte selects the rate.
constexpr std::uint16_t FirstNonMeasurementCode = 0x7000;

std::string Grouped(std::int64_t value) {
    return IntToStrGrouped(value, '.');
}

} // namespace

void TPramix_ReportDevice::CheckTimestamps(const std::string& report, std::size_t index) {
    // Too short to hold a code at `index`: the time stays unchanged.
    if (report.size() < index + 2)
        return;
    const auto code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(report[index]) << 8 |
                                                  static_cast<std::uint8_t>(report[index + 1])) &
                                                 CodeMask);
    std::optional<std::uint32_t> counter;
    // Six bytes are needed: two for the code and four for the big-endian counter. A shorter report
    // is still passed on, since a measurement needs only its code.
    if (report.size() >= index + 6)
        counter = BigEndianWord(report, index + 2);
    AdvanceDeviceTime(code, counter, FName + ".CheckTimestamps ");
}

void TPramix_ReportDevice::CheckTimestampsTextReport(const std::string& line) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(
        line.data(), line.data() + std::min<std::size_t>(line.size(), 4), value, 16);
    // All four characters must be hexadecimal digits. A line such as "70x6" stops the conversion
    // early and is ignored.
    if (line.size() < 4 || error != std::errc() || end != line.data() + 4)
        return;
    std::optional<std::uint32_t> counter;
    // Position 5 lies behind the four digits and one separator. For "7016 1200" the number is
    // 1200, which makes the device time 120000 ms.
    const std::optional<std::int64_t> number =
        line.size() > 5 ? TryStrToInt64(TrimText(line.substr(5))) : std::nullopt;
    // Only values that fit the 32-bit counter are accepted; otherwise a timestamp line is treated
    // as having no counter.
    if (number && *number >= 0 && *number <= 0xFFFFFFFF)
        counter = static_cast<std::uint32_t>(*number);
    AdvanceDeviceTime(static_cast<std::uint16_t>(value & CodeMask), counter,
                      FName + ".CheckTimestampsTextReport ");
}

void TPramix_ReportDevice::AdvanceDeviceTime(std::uint16_t code,
                                             std::optional<std::uint32_t> counter,
                                             const std::string& logPrefix) {
    if (code == Timestamp100ms || code == TimestampSeconds) {
        // A timestamp without a counter changes nothing: neither the time nor the measurement
        // count is reset.
        if (!counter)
            return;
        // Both units end up as tenths of a second: 7015 with 90 gives 900, hence 90000 ms, the
        // same as 7016 with 900.
        FTimestampCounter = code == TimestampSeconds ? *counter * 10 : *counter;
        FDeviceMs = std::int64_t{FTimestampCounter} * 100;
        // The timestamp is the time of the first measurement that follows, so counting restarts
        // here.
        FMeasurementCount = 0;
        if (FDevice.LowLevelLog())
            Log(FLogID, logPrefix + (code == Timestamp100ms ? "7016=" : "7015=") +
                            std::to_string(*counter) + " FDeviceMs=" + Grouped(FDeviceMs));
    } else if (code < FirstNonMeasurementCode && FDeviceMs != -1) {
        // The two unused rates have no interval: such a report does not move the time.
        const int interval = MeasurementRateMs(static_cast<std::uint8_t>(code >> 8));
        // The first measurement after a timestamp adds nothing. With an interval of 4 ms and a
        // timestamp of 1000 ms, three measurements fall at 1000, 1004 and 1008.
        if (FMeasurementCount > 0)
            FDeviceMs += interval;
        ++FMeasurementCount;
        if (FDevice.LowLevelLog())
            Log(FLogID, logPrefix + "Measurement ms=" + std::to_string(interval) +
                            " FDeviceMs=" + Grouped(FDeviceMs));
    }
}
