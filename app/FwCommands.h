#pragma once
// The commands of pramix-fw. A device command runs one firmware session per
// device given, each on a thread of its own with its own logs and progress
// line: a failure of one device does not stop the others, Ctrl+C cancels
// them all (each with its clean-up). The answer of each device goes to the
// output stream (as JSON when asked: one object per line); with several
// devices a summary table follows. Messages and progress go to the error
// stream.

#include "app/FwCommandLine.h"
#include "app/FwConfigSet.h"
#include "app/FwDeviceRun.h"
#include "app/FwLogs.h"
#include "app/FwSummary.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// How much goes to the error stream: only what fails before a device is
// reached (quiet: no messages, no progress), the messages and progress, or
// those and every entry of each device's main log (verbose).
enum class TFwVerbosity { Quiet, Normal, Verbose };

// Where the logs go and which are written, and the history database that
// records every write (empty: none).
struct TFwLogSetup {
    std::string Folder; // ends with "/"
    TFwLogSwitches Switches;
    TFwVerbosity Verbosity = TFwVerbosity::Normal;
    std::string History;
};

class TFwCommands {
public:
    // `errorIsTerminal`: progress is drawn in place. `environments`: makes
    // the clock, sleeps and pings of each session (none: the system's).
    TFwCommands(std::ostream& out, std::ostream& err, bool errorIsTerminal, bool json,
                TFwEnvironmentFactory environments, TFwLogSetup logs);

    int List(const std::vector<std::string>& hosts);
    int Info(const std::vector<std::string>& devices);
    int Config(const std::vector<std::string>& devices);
    // Checks the request before any device is opened, then writes it.
    int ConfigSet(const std::vector<std::string>& devices, const TFwConfigSetRequest& request);
    // Reset and factory switch take Devices, Yes and Login of the request.
    int Reset(const TFwUpdateRequest& request);
    int Update(const TFwUpdateRequest& request);
    int Factory(const TFwUpdateRequest& request);

private:
    using TOperation = std::function<std::int32_t(TFwDeviceRun&, TFwResultWriter&)>;
    // Runs `operation` on every device side by side and answers for them.
    // With one device an exception of its run passes on to the caller.
    int OnEachDevice(const std::string& command, const std::vector<std::string>& devices,
                     const TOperation& operation);
    std::unique_ptr<TPramixSessionEnvironment> NewEnvironment() const;
    // Throws TFwUserError when two of `devices` name one device; opens none.
    void RefuseDeviceGivenTwice(TFwProgressDisplay& display,
                                const std::vector<std::string>& devices) const;
    // Whether the log folder exists or was made; a warning when it cannot be.
    bool LogFolderReady(TFwProgressDisplay& display) const;
    void Answer(const std::vector<TFwOutcome>& outcomes);
    // The stream of messages and progress: none when quiet.
    std::ostream& Messages() { return FLogs.Verbosity == TFwVerbosity::Quiet ? FNowhere : FErr; }
    // Each entry of `logs` as a message line `line` of `display` when verbose.
    void MirrorLog(TFwDeviceLogs& logs, TFwProgressDisplay& display, std::size_t line) const;

    std::ostream& FOut;
    std::ostream& FErr;
    const bool FTerminal;
    const bool FJson;
    const TFwEnvironmentFactory FEnvironments;
    const TFwLogSetup FLogs;
    // Writes nothing.
    std::ostream FNowhere{nullptr};
};
