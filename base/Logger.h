#pragma once
// One text log: at most one open file, entries with a time and a thread
// column, continuation into a new file when the size limit is reached.
// Every member is safe to call from any thread.

#include "base/LogUnit.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class TLogger {
public:
    explicit TLogger(TLogID identifier);
    // Writes "TLogger.Destroy(<id>)" and closes the file.
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void SetMode(TLogMode mode, std::int32_t sizeLimit);
    // A non-empty name (re)opens the file, an empty name closes it.
    void Open(const std::string& fileName, bool errorLog);
    void Log(std::string_view text);
    void LogError(std::string_view text);
    // The error entry for `text`, then "EXCEP: <class> <message>".
    void LogException(std::string_view text, std::string_view className, std::string_view message);
    void LogText(std::string_view text);
    void LogEndLine();
    bool IsOpen();
    // The actual name of the open file; empty without one.
    std::string FileName();
    // Called with the text of every entry (errors with their "ERROR: "), with
    // or without a file, under the log's lock; none to stop.
    void SetMirror(std::function<void(std::string_view entry)> mirror);

private:
    void Reopen(const std::string& fileName);
    bool OpenFile(const std::string& actualName);
    void Close();
    void WriteError(std::string_view text);
    void WriteEntry(std::string_view text, bool lineEnd);
    void WriteBytes(std::string_view bytes);
    void CheckLimit();
    void ContinueInNextFile();
    void ForgetPrevious();
    std::string MakeActualName(const std::string& requestedName) const;
    std::string NextFileName() const;

    std::int32_t FIdentifier;
    bool FLastEntryComplete = false;
    bool FInLimitCheck = false;
    int FFile = -1; // file descriptor, -1 when no file is open
    std::string FRequestedName;
    std::string FActualName;
    bool FEmptySinceOpen = false;
    std::uint64_t FPreviousThread = 0;
    double FPreviousTime = -1; // time of day of the previous entry, fraction of a day
    bool FAtLineStart = true;
    std::mutex FLock;
    std::time_t FOpenTime = 0;
    bool FErrorLog = false;
    std::function<void(std::string_view)> FMirror;
    std::string FFailureText;
    bool FErrorOccurred = false;
    std::int32_t FSizeLimit = 0;
    TLogMode FMode = TLogMode::logUnlimited;
    bool FSettingsChanged = false;
};
