// Cost of log entries: 100-byte entries written into an open log file (one
// write call each), and calls to a log that has no file, which only take the
// locks and return.

#include "base/LogUnit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string Text(100, 'x');

// A log writing into a file of a temporary folder, kept below 20 MiB by the
// overwrite mode; closed and removed when the program ends.
class OpenLog {
public:
    OpenLog() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pramix_logbench_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            FFolder = pattern;
        LogSetMode(FId, TLogMode::logOverwrite, 0);
        LogOpen(FId, (FFolder / "bench.txt").string(), false);
    }
    ~OpenLog() {
        LogOpen(FId, "", false);
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;

    TLogID Id() const { return FId; }

private:
    TLogID FId = LogCreate();
    std::filesystem::path FFolder;
};

TLogID OpenLogId() {
    static OpenLog log;
    return log.Id();
}

TLogID ClosedLogId() {
    static const TLogID id = LogCreate();
    return id;
}

void LogEntryIntoFile(benchmark::State& state) {
    const TLogID id = OpenLogId();
    if (!LogIsOpen(id)) {
        state.SkipWithError("log file not opened");
        return;
    }
    for (auto _ : state)
        Log(id, Text);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text.size() + 32));
}

void LogWithoutFile(benchmark::State& state) {
    const TLogID id = ClosedLogId();
    for (auto _ : state)
        Log(id, Text);
    state.SetItemsProcessed(state.iterations());
}

void LogWarningWithoutFile(benchmark::State& state) {
    const TLogID id = ClosedLogId();
    for (auto _ : state)
        LogWarning(id, Text);
    state.SetItemsProcessed(state.iterations());
}

void LogIsOpenCall(benchmark::State& state) {
    const TLogID id = ClosedLogId();
    for (auto _ : state)
        benchmark::DoNotOptimize(LogIsOpen(id));
}

BENCHMARK(LogEntryIntoFile)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(LogWithoutFile)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(LogWarningWithoutFile);
BENCHMARK(LogIsOpenCall);

} // namespace
