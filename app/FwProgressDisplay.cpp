#include "app/FwProgressDisplay.h"

#include <algorithm>

namespace {

// Carriage return and "erase to the end of the line".
const char* const ClearLine = "\r\033[K";

// Cursor `n` lines up to the start of the line, erasing from there to the
// end of the screen.
std::string ClearLinesAbove(std::size_t n) {
    return "\r\033[" + std::to_string(n) + "A\033[J";
}

} // namespace

TFwProgressDisplay::TFwProgressDisplay(std::ostream& err, bool terminal,
                                       std::vector<std::string> labels)
    : FErr(err), FTerminal(terminal) {
    const bool several = labels.size() > 1;
    for (const std::string& label : labels)
        FLines.push_back(TLine{several ? "[" + label + "] " : std::string(), {}, 0});
    if (FLines.empty())
        FLines.emplace_back();
}

void TFwProgressDisplay::Progress(std::size_t line, TProgressKind kind, std::int32_t value,
                                  const std::string& text, std::uint64_t bytes,
                                  std::uint64_t nowMs) {
    const std::lock_guard guard(FLock);
    TLine& entry = FLines.at(line);
    const bool started = kind == pkMaximum;
    entry.Meter.Event(kind, value, text, bytes, nowMs);
    if (!entry.Meter.Running()) {
        if (FTerminal && FLines.size() > 1 && AnyRunning())
            DrawBlock();
        else
            Clear();
        return;
    }
    if (started && FTerminal) {
        Draw(line, nowMs);
        return;
    }
    if (started) {
        // A log gets its first line after an interval, not one at 0 %.
        entry.DrawnMs = nowMs;
        return;
    }
    if (nowMs - entry.DrawnMs >= (FTerminal ? TerminalIntervalMs : LogIntervalMs))
        Draw(line, nowMs);
}

void TFwProgressDisplay::Message(std::size_t line, const std::string& text) {
    const std::lock_guard guard(FLock);
    Clear();
    FErr << FLines.at(line).Prefix << text << "\n";
    if (!FTerminal || !AnyRunning())
        return;
    if (FLines.size() > 1) {
        DrawBlock();
        return;
    }
    // The cursor is at the start of an empty line.
    FErr << FLines.front().Meter.Line() << std::flush;
    FShown = 1;
}

bool TFwProgressDisplay::AnyRunning() const {
    return std::any_of(FLines.begin(), FLines.end(),
                       [](const TLine& line) { return line.Meter.Running(); });
}

void TFwProgressDisplay::Draw(std::size_t line, std::uint64_t nowMs) {
    TLine& entry = FLines[line];
    entry.DrawnMs = nowMs;
    if (!FTerminal)
        FErr << "progress: " << entry.Prefix << entry.Meter.Line() << "\n";
    else
        DrawBlock();
}

void TFwProgressDisplay::DrawBlock() {
    if (FLines.size() == 1) {
        // A lone device: one line without a line end, redrawn in place.
        FErr << ClearLine << FLines.front().Meter.Line() << std::flush;
        FShown = 1;
        return;
    }
    // Several devices: one finished line each, the cursor below the block.
    std::string block = FShown > 0 ? ClearLinesAbove(FShown) : std::string();
    for (const TLine& entry : FLines)
        block += entry.Prefix + (entry.Meter.Running() ? entry.Meter.Line() : "-") + "\n";
    FErr << block << std::flush;
    FShown = FLines.size();
}

void TFwProgressDisplay::Clear() {
    if (FShown == 0)
        return;
    FErr << (FLines.size() == 1 ? std::string(ClearLine) : ClearLinesAbove(FShown)) << std::flush;
    FShown = 0;
}
