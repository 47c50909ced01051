#pragma once
// The progress of pramix-fw on standard error, for one device or for several
// side by side. On a terminal the progress is drawn in place, one line per
// device (percent, bytes, bytes per second, time left), and cleared for every
// message line; otherwise a progress line goes out every few seconds between
// the messages. With several devices every line starts with the device's
// label. The caller passes the time of each event; every member may be called
// from any thread.

#include "base/ProgressMeter.h"

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

class TFwProgressDisplay {
public:
    // How often a line is drawn again on a terminal, and written otherwise.
    static constexpr std::uint64_t TerminalIntervalMs = 200;
    static constexpr std::uint64_t LogIntervalMs = 5000;

    // One device, lines without a label.
    TFwProgressDisplay(std::ostream& err, bool terminal)
        : TFwProgressDisplay(err, terminal, {""}) {}
    // One line for each of `labels` (at least one).
    TFwProgressDisplay(std::ostream& err, bool terminal, std::vector<std::string> labels);

    // An event of the device of line `line`.
    void Progress(std::size_t line, TProgressKind kind, std::int32_t value, const std::string& text,
                  std::uint64_t bytes, std::uint64_t nowMs);
    // One message line of the device of line `line`.
    void Message(std::size_t line, const std::string& text);

    void Progress(TProgressKind kind, std::int32_t value, const std::string& text,
                  std::uint64_t bytes, std::uint64_t nowMs) {
        Progress(0, kind, value, text, bytes, nowMs);
    }
    void Message(const std::string& text) { Message(0, text); }

private:
    struct TLine {
        std::string Prefix; // "[label] ", empty for a lone device
        TProgressMeter Meter;
        std::uint64_t DrawnMs = 0;
    };

    bool AnyRunning() const;
    void Draw(std::size_t line, std::uint64_t nowMs);
    // The progress lines as they stand, drawn below the messages.
    void DrawBlock();
    void Clear();

    std::ostream& FErr;
    const bool FTerminal;
    std::mutex FLock;
    std::vector<TLine> FLines;
    // Lines of progress the terminal shows below the messages, which a
    // message or a new drawing clears first.
    std::size_t FShown = 0;
};
