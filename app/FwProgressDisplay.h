#pragma once
// The progress of pramix-fw on standard error. On a terminal one line is
// rewritten in place (percent, bytes, bytes per second, time left) and
// cleared for every message line; otherwise a progress line goes out every
// few seconds between the messages. The caller passes the time of each event.

#include "base/ProgressMeter.h"

#include <cstdint>
#include <ostream>
#include <string>

class TFwProgressDisplay {
public:
    // How often the line is drawn again on a terminal, and written otherwise.
    static constexpr std::uint64_t TerminalIntervalMs = 200;
    static constexpr std::uint64_t LogIntervalMs = 5000;

    TFwProgressDisplay(std::ostream& err, bool terminal) : FErr(err), FTerminal(terminal) {}

    void Progress(TProgressKind kind, std::int32_t value, const std::string& text,
                  std::uint64_t bytes, std::uint64_t nowMs);
    // One message line.
    void Message(const std::string& text);

private:
    void Draw(std::uint64_t nowMs);
    void Clear();

    std::ostream& FErr;
    const bool FTerminal;
    TProgressMeter FMeter;
    // The terminal holds a progress line that a message must clear first.
    bool FLineShown = false;
    std::uint64_t FDrawnMs = 0;
};
