#include "app/FwHistory.h"

#include "app/FwAnswer.h"
#include "app/FwCommandLine.h"
#include "app/FwResultWriter.h"
#include "base/HexText.h"
#include "firmware/FirmwareResult.h"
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

// The device of a row as pramix-fw is given it: a network device's address,
// else the serial number when it is known.
std::string RowDevice(const THistoryRow& row) {
    const TWriteOutcome& o = row.Outcome;
    if (o.DeviceKind == "network" || o.SerialNumber < 0)
        return o.Address;
    return IntToHex(static_cast<std::uint32_t>(o.SerialNumber), 8);
}

// The row as one answer of the history command: its result is the command's,
// the row's own result goes by the names of its operation.
TFwResultWriter JsonAnswer(const THistoryRow& row, const TFwResultWriter& own) {
    TFwResultWriter answer = NewFwAnswer(FwCommand::History);
    answer.Text("device", RowDevice(row));
    answer.Number("result", PramixFW::NoError);
    answer.Text("result_text", ResultToText(PramixFW::NoError));
    answer.Number("exit_status", FwExitSuccess);
    AddOwnValues(answer, own,
                 {{"result", "operation_result"}, {"result_text", "operation_result_text"}});
    return answer;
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
            out << JsonAnswer(rows[i], answer).Json() << "\n";
        else
            out << (i == 0 ? "" : "\n") << answer.Plain();
    }
    // Beside the rows, for the person reading them.
    err << rows.size() << " rows, " << interrupted << " interrupted, " << running << " running ("
        << path << ")\n";
    return FwExitSuccess;
}
