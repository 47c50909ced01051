#include "base/LogUnit.h"

#include "base/ExceptionName.h"
#include "base/Logger.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

// The registry lock is shared by every logging call and taken alone only to
// add a log or to end them all: writing one log never waits for the file
// write of another (each log's own lock keeps its entries whole), so
// sessions of several devices side by side do not queue behind each other.
struct TLogRegistry {
    std::shared_mutex lock;
    std::vector<std::unique_ptr<TLogger>> logs;
    bool finalized = false;
};

// Never freed: a thread that logs while the program ends still finds the
// registry, empty after finalisation.
TLogRegistry& Registry() {
    static TLogRegistry* const registry = new TLogRegistry;
    return *registry;
}

// Runs a logging call under the registry lock; an unknown identifier does nothing.
template <typename Call> void WithLog(TLogID id, Call&& call) {
    TLogRegistry& registry = Registry();
    std::shared_lock guard(registry.lock);
    if (id < 0 || static_cast<std::size_t>(id) >= registry.logs.size())
        return;
    call(*registry.logs[static_cast<std::size_t>(id)]);
}

void FinalizeLogs() {
    TLogRegistry& registry = Registry();
    std::unique_lock guard(registry.lock);
    if (!registry.logs.empty())
        registry.logs.front()->Log("LogUnit.finalization");
    for (auto& log : registry.logs)
        log.reset();
    registry.logs.clear();
    registry.finalized = true;
}

// Constructed before, and so destroyed after, every static object without a
// priority: the logs close last.
struct TLogFinalizer {
    TLogFinalizer() { Registry(); }
    ~TLogFinalizer() { FinalizeLogs(); }
};
__attribute__((init_priority(101))) TLogFinalizer gLogFinalizer;

} // namespace

TLogID LogCreate() {
    return LogCreateSeveral(1);
}

TLogID LogCreateSeveral(std::int32_t count) {
    TLogRegistry& registry = Registry();
    std::unique_lock guard(registry.lock);
    if (registry.finalized || count < 1)
        return -1;
    const auto first = static_cast<TLogID>(registry.logs.size());
    for (TLogID id = first; id < first + count; ++id)
        registry.logs.push_back(std::make_unique<TLogger>(id));
    return first;
}

void LogSetMode(TLogID id, TLogMode mode, std::int32_t sizeLimit) {
    WithLog(id, [&](TLogger& log) { log.SetMode(mode, sizeLimit); });
}

void LogOpen(TLogID id, const std::string& fileName, bool errorLog) {
    WithLog(id, [&](TLogger& log) { log.Open(fileName, errorLog); });
}

void Log(TLogID id, const std::string& text) {
    WithLog(id, [&](TLogger& log) { log.Log(text); });
}

void LogWarning(TLogID id, const std::string& text) {
    WithLog(id, [&](TLogger& log) { log.Log("WARN:  " + text); });
}

void LogError(TLogID id, const std::string& text) {
    WithLog(id, [&](TLogger& log) { log.LogError(text); });
}

void LogException(TLogID id, const std::string& text, const std::exception& e) {
    WithLog(id, [&](TLogger& log) { log.LogException(text, ExceptionClassName(e), e.what()); });
}

void LogText(TLogID id, const std::string& text) {
    WithLog(id, [&](TLogger& log) { log.LogText(text); });
}

void LogEndLine(TLogID id) {
    WithLog(id, [&](TLogger& log) { log.LogEndLine(); });
}

void LogSetMirror(TLogID id, std::function<void(std::string_view entry)> mirror) {
    WithLog(id, [&](TLogger& log) { log.SetMirror(std::move(mirror)); });
}

bool LogIsOpen(TLogID id) {
    bool open = false;
    WithLog(id, [&](TLogger& log) { open = log.IsOpen(); });
    return open;
}

std::string LogFileName(TLogID id) {
    std::string name;
    WithLog(id, [&](TLogger& log) { name = log.FileName(); });
    return name;
}
