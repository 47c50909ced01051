#pragma once
// The log files of pramix-fw: the main, stream and stream debug logs that the
// window writes, one set per device, in the log folder. Which of them are
// written follows the window's switches in the settings file ("Debug_Log",
// "Debug_Stream", "LowLevelLog"), which --log and --no-log override.

#include "base/LogUnit.h"

#include <functional>
#include <optional>
#include <string>

struct TFwLogSwitches {
    bool Main = false;
    bool Stream = false;
    // The session's low-level entries (byte dumps).
    bool LowLevel = true;
};

// The switches of the settings file `settingsFile`, the window's defaults
// when it does not exist (it is only read, never created or written); `log`
// (from --log/--no-log) switches the main and stream logs on or off.
TFwLogSwitches ReadLogSwitches(const std::string& settingsFile, std::optional<bool> log);

// The part of a log file's name that names the device: `device` with every
// character other than a letter, digit, "." or "-" as "_", so that no device
// text can lead the file out of the log folder.
std::string LogNameOfDevice(const std::string& device);

// The three logs of one device, with consecutive identifiers in the
// process's registry (main, stream, stream debug: the device objects write
// their stream into the main log's identifier + 1 and + 2). Their files, when
// switched on, are "<folder>pramix-fw_<device>.txt", "Stream_pramix-fw_…"
// and "StreamDbg_pramix-fw_…", each with the time it was opened appended
// before ".txt", as the window's.
class TFwDeviceLogs {
public:
    TFwDeviceLogs();
    // Closes the files.
    ~TFwDeviceLogs();
    TFwDeviceLogs(const TFwDeviceLogs&) = delete;
    TFwDeviceLogs& operator=(const TFwDeviceLogs&) = delete;

    // Opens the files that `switches` ask for in `folder` (ending with "/"),
    // which must exist; a file that cannot be opened is left out.
    void Open(const std::string& folder, const std::string& device, const TFwLogSwitches& switches,
              const std::string& firstEntry);

    // Every entry of the main log also goes to `mirror`, written or not,
    // until these logs end.
    void Mirror(std::function<void(std::string_view entry)> mirror);

    TLogID Main() const { return FMain; }
    // The main log's file; empty when it is not written.
    std::string MainFile() const { return LogFileName(FMain); }

private:
    const TLogID FMain;
};
