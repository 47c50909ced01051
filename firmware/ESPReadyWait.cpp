// The wait for an ESP device's ready signal.

#include "firmware/ESPReadyWait.h"

#include "firmware/FirmwareResult.h"

namespace {
// The length is tested first, so an empty line is not indexed, and whatever follows the two bytes
// is ignored. The casts matter where char is signed: FE would read as -2 and not equal 0xFE.
bool IsReadyReport(const std::string& line) {
    return line.size() >= 2 && static_cast<std::uint8_t>(line[0]) == 0x7E &&
           static_cast<std::uint8_t>(line[1]) == 0xFE;
}
} // namespace

// Starts out as failed, so running out of passes needs no branch of its own. Cancel, ready and
// timeout all leave through the same end, which resets the progress and ends the reports.
std::int32_t TPramixESPReadyWait::Run() {
    const TLogID log = FSession.LogId();
    std::int32_t result = PramixFW::ProgrammingFailed;
    // A mark left from before the command does not mean ready.
    if (FDevice.TakeBufferCleared())
        Log(log, "WaitESPReady vorhandenes BufferCleared abgeräumt");
    FSession.Progress(pkPosition, 0, "");
    FSession.Progress(pkMaximum, Passes, "seconds");
    const std::int32_t version = FSession.FirmwareVersion();
    const bool readyReport = version >= ReadyReportVersion;
    Log(log, "WaitESPReady FW-Version=" + std::to_string(version));
    std::uint64_t noted = FSession.TickCount();
    // The header does not count up, because a pass is used up only when the loop sleeps; lines
    // read in quick succession cost none.
    for (int pass = 0; pass < Passes;) {
        if (FSession.Canceled()) {
            FSession.Message("Canceled by user", mkInfo);
            result = PramixFW::Canceled;
            break;
        }
        Log(log, "WaitESPReady vor GetReport");
        std::string line;
        const Pramix_Result code = FSession.GetReportLine(line);
        if (code != Pramix_No_Err)
            LogError(log, "WaitESPReady GetReport " + Pramix_ResultToStr(code));
        // The mark is taken in each round, even where the report decides. A report error was only
        // logged, so the wait goes on after it.
        if (Ready(line, FDevice.TakeBufferCleared(), readyReport)) {
            result = PramixFW::NoError;
            break;
        }
        // Lines that keep coming are read at once, for at most a second.
        if (code == Pramix_No_Err && !line.empty() && FSession.TickCount() - noted < PassMs)
            continue;
        ++pass;
        FSession.Progress(pkAdvance, 1, "");
        FSession.Sleep(PassMs);
        noted = FSession.TickCount();
    }
    FSession.Progress(pkPosition, 0, "");
    FSession.EndReports();
    if (result == PramixFW::ProgrammingFailed)
        FSession.Message("Programming failed: No response", mkErrorBox);
    return result;
}

// The version picks the one sign that counts. At 113 the cleared mark means ready; at 114 only 7E
// FE does, and the mark is merely logged.
bool TPramixESPReadyWait::Ready(const std::string& line, bool cleared, bool readyReport) {
    const TLogID log = FSession.LogId();
    if (cleared)
        Log(log, "WaitESPReady: BufferCleared");
    if (!readyReport)
        return cleared;
    if (IsReadyReport(line)) {
        Log(log, "WaitESPReady: ReadyMsg");
        return true;
    }
    return false;
}
