#include "history/HistoryRecorder.h"

#include <climits>
#include <pwd.h>
#include <unistd.h>
#include <vector>

std::string StationName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string OperatorName() {
    const uid_t uid = ::getuid();
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

THistoryRecorder::THistoryRecorder(std::string path, std::string frontEnd, TLogID log,
                                   TReport report)
    : FPath(std::move(path)), FFrontEnd(std::move(frontEnd)), FLog(log),
      FReport(std::move(report)) {}

void THistoryRecorder::Problem(const std::string& text) {
    LogWarning(FLog, "THistoryRecorder " + text);
    if (FReport)
        FReport(text);
}

void THistoryRecorder::Started(const TWriteOutcome& outcome) {
    FRowId = 0;
    try {
        if (!FDatabase) {
            FDatabase = std::make_unique<THistoryDatabase>(FPath);
            if (!FDatabase->MovedAside().empty())
                Problem("History: the damaged database was moved aside to " +
                        FDatabase->MovedAside() + "; a new one was started at " + FPath);
        }
        THistoryRow row;
        row.Station = StationName();
        row.Operator = OperatorName();
        row.FrontEnd = FFrontEnd;
        row.Process = OwnProcess();
        row.Outcome = outcome;
        FRowId = FDatabase->Begin(row);
        Log(FLog, "THistoryRecorder.Started row " + std::to_string(FRowId) + " in " + FPath);
    } catch (const THistoryError& e) {
        FDatabase.reset();
        Problem("History: the operation is not recorded, the database " + FPath +
                " cannot be written: " + e.what());
    }
}

void THistoryRecorder::Completed(const TWriteOutcome& outcome) {
    if (FRowId == 0 || !FDatabase)
        return;
    try {
        FDatabase->Complete(FRowId, outcome);
        Log(FLog, "THistoryRecorder.Completed row " + std::to_string(FRowId));
    } catch (const THistoryError& e) {
        FDatabase.reset();
        Problem("History: the end of the operation is not recorded, the database " + FPath +
                " cannot be written: " + e.what());
    }
    FRowId = 0;
}
