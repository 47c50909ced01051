#pragma once
// Process-wide registry of text log files, addressed by a small integer.
// Log 0 is the main log, 1 the stream log, 2 the stream debug log.
// Every function may be called from any thread; an unknown identifier makes
// the call do nothing.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

using TLogID = std::int32_t;

enum class TLogMode : std::uint8_t {
    logUnlimited = 0, // requested name as given, no size limit
    logOverwrite = 1, // requested name as given, rewritten from its start at the limit
    logCreateNew = 2, // time-stamped name, continued in a new file at the limit
};

constexpr std::int32_t LogDefaultSizeLimit = 20971520;

TLogID LogCreate();
// `count` logs with consecutive identifiers, also while other threads create
// logs; returns the first identifier.
TLogID LogCreateSeveral(std::int32_t count);
void LogSetMode(TLogID id, TLogMode mode, std::int32_t sizeLimit);
void LogOpen(TLogID id, const std::string& fileName, bool errorLog);
void Log(TLogID id, const std::string& text);
void LogWarning(TLogID id, const std::string& text);
void LogError(TLogID id, const std::string& text);
void LogException(TLogID id, const std::string& text, const std::exception& e);
void LogText(TLogID id, const std::string& text);
void LogEndLine(TLogID id);
bool LogIsOpen(TLogID id);
// Every entry of log `id` also goes to `mirror` (with or without a file);
// none to stop.
void LogSetMirror(TLogID id, std::function<void(std::string_view entry)> mirror);
// The name of the file the log writes into; empty while it has none.
std::string LogFileName(TLogID id);
