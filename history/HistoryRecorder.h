#pragma once
// Records every write operation of one session in the history database: the
// row is inserted when the operation starts and completed when it ends. A
// database that cannot be opened or written never stops the operation: the
// recorder logs the reason, reports it once as a message and goes on.

#include "base/LogUnit.h"
#include "firmware/WriteObserver.h"
#include "history/HistoryDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class THistoryRecorder : public TWriteObserver {
public:
    // A message for the user (the window's list, pramix-fw's error stream).
    using TReport = std::function<void(const std::string& text)>;

    // `frontEnd`: "window" or "pramix-fw".
    THistoryRecorder(std::string path, std::string frontEnd, TLogID log, TReport report);

    void Started(const TWriteOutcome& outcome) override;
    void Completed(const TWriteOutcome& outcome) override;

private:
    void Problem(const std::string& text);

    const std::string FPath;
    const std::string FFrontEnd;
    const TLogID FLog;
    const TReport FReport;
    std::unique_ptr<THistoryDatabase> FDatabase;
    std::int64_t FRowId = 0;
};

// The host name of this station; "" when it has none.
std::string StationName();
// The login name of the user who runs the process; the user id as text when
// the user has no name.
std::string OperatorName();
