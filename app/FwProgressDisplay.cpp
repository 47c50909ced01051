#include "app/FwProgressDisplay.h"

namespace {

// Carriage return and "erase to the end of the line".
const char* const ClearLine = "\r\033[K";

} // namespace

void TFwProgressDisplay::Progress(TProgressKind kind, std::int32_t value, const std::string& text,
                                  std::uint64_t bytes, std::uint64_t nowMs) {
    const bool started = kind == pkMaximum;
    FMeter.Event(kind, value, text, bytes, nowMs);
    if (!FMeter.Running()) {
        Clear();
        return;
    }
    if (started && FTerminal) {
        Draw(nowMs);
        return;
    }
    if (started) {
        // A log gets its first line after an interval, not one at 0 %.
        FDrawnMs = nowMs;
        return;
    }
    if (nowMs - FDrawnMs >= (FTerminal ? TerminalIntervalMs : LogIntervalMs))
        Draw(nowMs);
}

void TFwProgressDisplay::Message(const std::string& text) {
    Clear();
    FErr << text << "\n";
    if (FTerminal && FMeter.Running()) {
        FErr << FMeter.Line() << std::flush;
        FLineShown = true;
    }
}

void TFwProgressDisplay::Draw(std::uint64_t nowMs) {
    FDrawnMs = nowMs;
    if (FTerminal) {
        FErr << ClearLine << FMeter.Line() << std::flush;
        FLineShown = true;
    } else {
        FErr << "progress: " << FMeter.Line() << "\n";
    }
}

void TFwProgressDisplay::Clear() {
    if (FLineShown)
        FErr << ClearLine << std::flush;
    FLineShown = false;
}
