#include "base/ProgressMeter.h"

#include "base/NumberFormat.h"

#include <algorithm>

namespace {

// The same text whatever the process's locale.
const TFormatSettings MeterFormat{".", ","};

std::string TwoDigits(std::uint64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string LeftText(std::uint64_t seconds) {
    return FormatDuration(seconds) + " left";
}

} // namespace

void TProgressMeter::Event(TProgressKind kind, std::int32_t value, const std::string& text,
                           std::uint64_t bytes, std::uint64_t nowMs) {
    // After the counter restarted, a start count above it would make the unsigned PhaseBytes wrap.
    // With a start of 500 and counts 800, then 100, the phase now has 100 bytes.
    if (bytes < FBytes)
        FStartBytes = 0;
    FBytes = bytes;
    FNowMs = nowMs;
    switch (kind) {
    case pkMaximum:
        FMaximum = std::max<std::int64_t>(value, 0);
        FUnit = text;
        // A new maximum does not reset the position, so the pace is measured from where it stands
        // now.
        FStartPosition = FPosition;
        FStartMs = nowMs;
        FStartBytes = bytes;
        break;
    case pkPosition:
        FPosition = value;
        if (value == 0)
            FMaximum = 0;
        break;
    case pkAdvance:
        FPosition += value;
        break;
    }
}

std::int32_t TProgressMeter::Percent() const {
    if (FMaximum <= 0)
        return 0;
    // Events may push the position past the maximum: 150 of 120 gives 125, clamped to 100.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(FPosition * 100 / FMaximum, 0, 100));
}

std::optional<std::uint64_t> TProgressMeter::BytesPerSecond() const {
    // The minimum time also keeps the division from a zero divisor.
    if (PhaseBytes() == 0 || ElapsedMs() < MinimumEstimateMs)
        return std::nullopt;
    return PhaseBytes() * 1000 / ElapsedMs();
}

std::optional<std::uint64_t> TProgressMeter::SecondsLeft() const {
    const std::int64_t done = FPosition - FStartPosition;
    if (done <= 0 || ElapsedMs() < MinimumEstimateMs)
        return std::nullopt;
    const auto remaining =
        static_cast<std::uint64_t>(std::max<std::int64_t>(FMaximum - FPosition, 0));
    // The pace so far is applied to the rest: 40 of 100 done in 3000 ms leaves 3000 * 60 / 40 =
    // 4500 ms, rounded up to 5 seconds.
    const std::uint64_t leftMs = ElapsedMs() * remaining / static_cast<std::uint64_t>(done);
    return (leftMs + 999) / 1000;
}

std::string TProgressMeter::Line() const {
    if (!Running())
        return "";
    std::string percent = std::to_string(Percent()) + "%";
    // Pads to four characters, as in "  7%". Percent must stay within 0 to 100, or the unsigned
    // subtraction would wrap.
    std::string line = std::string(4 - percent.size(), ' ') + percent;
    if (!FUnit.empty() && FUnit != "bytes")
        return line + "  " + std::to_string(FPosition) + " of " + std::to_string(FMaximum) + " " +
               FUnit;
    if (PhaseBytes() > 0)
        line += "  " + FormatByteSize(static_cast<std::int64_t>(PhaseBytes()), MeterFormat);
    if (const std::string rate = RateText(); !rate.empty())
        line += "  " + rate;
    if (const auto left = SecondsLeft())
        line += "  " + LeftText(*left);
    return line;
}

std::string TProgressMeter::RateText() const {
    const auto rate = BytesPerSecond();
    if (!Running() || !rate)
        return "";
    return FormatByteSize(static_cast<std::int64_t>(*rate), MeterFormat) + "/s";
}

std::string TProgressMeter::TimeLeftText() const {
    const auto left = SecondsLeft();
    // Line has no such byte test for its time left, so it can show one where this text is empty.
    if (!Running() || PhaseBytes() == 0 || !left)
        return "";
    return LeftText(*left);
}

std::string TProgressMeter::CountdownText() const {
    if (!Running() || PhaseBytes() > 0)
        return "";
    if (FUnit == "seconds")
        return LeftText(
            static_cast<std::uint64_t>(std::max<std::int64_t>(FMaximum - FPosition, 0)));
    const auto left = SecondsLeft();
    return left ? LeftText(*left) : "";
}

std::string FormatDuration(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: "1:02:05".
    const std::uint64_t minutes = seconds / 60 % 60;
    const std::string tail = TwoDigits(seconds % 60);
    if (hours == 0)
        return std::to_string(minutes) + ":" + tail;
    return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + tail;
}
