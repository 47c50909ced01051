#include "app/FwHistory.h"

#include "app/FwCommandLine.h"
#include "app/FwResultWriter.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryText.h"

namespace {

// A row as pramix-fw answers: the same keys in every row, null where not known.
TFwResultWriter Answer(const std::vector<THistoryColumn>& columns) {
    TFwResultWriter values;
    for (const THistoryColumn& column : columns) {
        switch (column.Kind) {
        case THistoryColumn::TKind::Text:
            values.KnownText(column.Key, column.Text);
            break;
        case THistoryColumn::TKind::Number:
            values.Number(column.Key, column.Text.empty()
                                          ? std::nullopt
                                          : std::optional<std::int64_t>(column.Value));
            break;
        case THistoryColumn::TKind::Flag:
            values.Flag(column.Key, column.Value != 0);
            break;
        case THistoryColumn::TKind::List:
            values.List(column.Key, column.Items);
            break;
        }
    }
    return values;
}

} // namespace

int RunFwHistory(const TFwHistoryRequest& request, const std::string& path, bool json,
                 std::ostream& out, std::ostream& err) {
    THistoryFilter filter;
    filter.Devices = request.Devices;
    filter.Limit = request.Limit;
    if (!request.Since.empty()) {
        const std::optional<std::int64_t> since = ParseHistoryDate(request.Since);
        if (!since) {
            err << "pramix-fw: --since: not a date (YYYY-MM-DD [HH:MM[:SS]]): " << request.Since
                << "\n";
            return FwExitUserError;
        }
        filter.SinceMs = *since;
    }
    std::vector<THistoryRow> rows;
    try {
        THistoryDatabase database(path, THistoryDatabase::TAccess::Read);
        rows = database.Rows(filter);
    } catch (const THistoryError& e) {
        err << "pramix-fw: the history " << path << " cannot be read: " << e.what() << "\n";
        return FwExitDeviceError;
    }
    std::size_t interrupted = 0;
    std::size_t running = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        interrupted += rows[i].State == THistoryState::Interrupted ? 1 : 0;
        running += rows[i].State == THistoryState::Running ? 1 : 0;
        const TFwResultWriter answer = Answer(HistoryColumns(rows[i]));
        if (json)
            out << answer.Json() << "\n";
        else
            out << (i == 0 ? "" : "\n") << answer.Plain();
    }
    // Beside the rows, for the person reading them.
    err << rows.size() << " rows, " << interrupted << " interrupted, " << running << " running ("
        << path << ")\n";
    return FwExitSuccess;
}
