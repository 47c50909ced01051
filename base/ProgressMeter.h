#pragma once
// Rate and time left of a device operation, from its progress events and its
// count of payload bytes, and the one-line text that front ends show for them
// ("42%  184.00 KB  12.30 KB/s  0:15 left"). The caller passes the time of
// every event, so the meter reads no clock of its own.

#include "base/MessageKind.h"

#include <cstdint>
#include <optional>
#include <string>

class TProgressMeter {
public:
    // Rate and time left are estimated only over at least this long.
    static constexpr std::uint64_t MinimumEstimateMs = 1000;

    // One progress event at `nowMs` (monotonic milliseconds) with the bytes the
    // operation has sent so far. A maximum starts a phase, position 0 ends it.
    // A byte count below the previous one is a counter that a new transfer
    // started again from 0.
    void Event(TProgressKind kind, std::int32_t value, const std::string& text, std::uint64_t bytes,
               std::uint64_t nowMs);

    // A phase with a maximum is running.
    bool Running() const { return FMaximum > 0; }
    // 0 … 100.
    std::int32_t Percent() const;
    // Payload bytes sent since the phase began.
    std::uint64_t PhaseBytes() const { return FBytes - FStartBytes; }
    // Bytes per second since the phase began; none without bytes or before
    // MinimumEstimateMs have passed.
    std::optional<std::uint64_t> BytesPerSecond() const;
    // Seconds until the position reaches the maximum at the pace so far,
    // rounded up; none before the position moved or MinimumEstimateMs passed.
    std::optional<std::uint64_t> SecondsLeft() const;
    // "12.30 KB/s" while a running phase moves bytes and BytesPerSecond has
    // a value; otherwise empty.
    std::string RateText() const;
    // "0:15 left" while a running phase moves bytes and SecondsLeft has a
    // value; otherwise empty (a wait moves no bytes and may end early).
    std::string TimeLeftText() const;
    // The countdown of a running wait, a phase that moves no bytes: "0:12 left"
    // until its maximum (a wait counted in seconds counts its seconds to go,
    // any other at the pace so far); otherwise empty. A wait may end early.
    std::string CountdownText() const;
    // The text of the running phase; empty when none runs. A phase counted in
    // another unit than bytes (a wait in seconds) shows its position in it.
    std::string Line() const;

private:
    std::uint64_t ElapsedMs() const { return FNowMs - FStartMs; }

    std::int64_t FMaximum = 0;
    std::int64_t FPosition = 0;
    std::int64_t FStartPosition = 0;
    std::string FUnit;
    std::uint64_t FStartMs = 0;
    std::uint64_t FNowMs = 0;
    std::uint64_t FStartBytes = 0;
    std::uint64_t FBytes = 0;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatDuration(std::uint64_t seconds);
