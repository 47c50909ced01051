#include "history/HistoryText.h"

#include "base/HexText.h"

#include <cstdio>
#include <ctime>

std::string HistoryTime(std::int64_t ms) {
    if (ms == 0)
        return {};
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::optional<std::int64_t> ParseHistoryDate(const std::string& text) {
    std::tm local{};
    char separator = 0;
    int consumed = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int fields =
        std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &year, &month, &day, &consumed,
                    &separator, &hour, &minute, &consumed, &second, &consumed);
    // A date alone, a date with hours and minutes, or with seconds too; and
    // nothing after them.
    if (fields != 3 && fields != 6 && fields != 7)
        return std::nullopt;
    if (fields > 3 && separator != ' ' && separator != 'T')
        return std::nullopt;
    if (static_cast<std::size_t>(consumed) != text.size())
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime moves a day that the month does not have (2 30) into the next.
    if (seconds == -1 || local.tm_mday != day || local.tm_mon != month - 1)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

std::vector<THistoryColumn> HistoryColumns(const THistoryRow& row) {
    using TKind = THistoryColumn::TKind;
    const TWriteOutcome& o = row.Outcome;
    const bool done = row.State == THistoryState::Done;
    auto text = [](const char* key, const char* title, std::string value) {
        return THistoryColumn{key, title, TKind::Text, std::move(value), 0, {}};
    };
    auto number = [](const char* key, const char* title, std::int64_t value, bool known) {
        return THistoryColumn{
            key, title, TKind::Number, known ? std::to_string(value) : "", known ? value : -1, {}};
    };
    std::string items;
    for (const std::string& item : o.ConfigItems)
        items += (items.empty() ? "" : ", ") + item;
    return {
        number("id", "No.", row.Id, true),
        text("state", "State", HistoryStateName(row.State)),
        text("start", "Start", HistoryTime(o.StartMs)),
        text("end", "End", done ? HistoryTime(o.EndMs) : ""),
        number("duration_ms", "Duration (ms)", o.EndMs - o.StartMs, done),
        text("operation", "Operation", OperationName(o.Operation)),
        text("station", "Station", row.Station),
        text("operator", "Operator", row.Operator),
        text("front_end", "Front end", row.FrontEnd),
        number("pid", "Process", row.Process.Pid, true),
        text("device_kind", "Kind", o.DeviceKind),
        text("device_family", "Family", o.DeviceFamily),
        text("serial_number", "Serial number",
             o.SerialNumber >= 0 ? IntToHex(static_cast<std::uint32_t>(o.SerialNumber), 8) : ""),
        text("address", "Address", o.Address),
        text("label", "Label", o.Label),
        text("firmware_before", "Firmware before", o.FirmwareBefore),
        text("firmware_after", "Firmware after", o.FirmwareAfter),
        text("file", "File", o.FileName),
        number("file_size", "File size", static_cast<std::int64_t>(o.FileSize),
               !o.FileName.empty()),
        text("file_sha256", "SHA-256", o.FileSha256),
        THistoryColumn{"config_items", "Configuration items", TKind::List, items, 0, o.ConfigItems},
        number("result", "Result", o.Result, done),
        text("result_text", "Result text", done ? o.ResultText : ""),
        text("verification", "Verification", VerificationName(o.Verification)),
        text("verification_note", "Verification note", o.VerificationNote),
        THistoryColumn{"changed", "Changed", TKind::Flag, o.Changed ? "yes" : "no", o.Changed, {}},
        text("device_state", "Device state", o.DeviceState),
    };
}
