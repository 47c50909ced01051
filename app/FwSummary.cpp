#include "app/FwSummary.h"

#include "app/FwCommandLine.h"
#include "app/FwInterrupt.h"
#include "firmware/FirmwareResult.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// The gravity of an exit status: success first, a device error last.
int Gravity(int status) {
    switch (status) {
    case FwExitSuccess:
        return 0;
    case FwExitUserError:
        return 1;
    case FwExitRepowerNeeded:
        return 2;
    case FwExitDeviceError:
        return 4;
    default:
        return 3;
    }
}

std::string Seconds(std::uint64_t milliseconds) {
    std::array<char, 32> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                      static_cast<double>(milliseconds) / 1000, std::chars_format::fixed, 1)
            .ptr;
    return std::string(buffer.data(), end);
}

std::string Padded(const std::string& text, std::size_t width) {
    // Sizes are unsigned: without the test, a text longer than the width would wrap to a huge
    // count.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

} // namespace

int ExitStatusForRun(std::int32_t result) {
    if (result == PramixFW::Canceled) {
        if (const int signal = TFwInterrupt::Signal())
            return 128 + signal;
    }
    return ExitStatusForResult(result);
}

namespace {

std::string FirmwareColumn(const TFwOutcome& outcome) {
    if (!outcome.Write)
        return "-";
    const auto known = [](const std::string& text) { return text.empty() ? "?" : text; };
    return known(outcome.Write->FirmwareBefore) + " -> " + known(outcome.Write->FirmwareAfter);
}

std::string VerificationColumn(const TFwOutcome& outcome) {
    const std::string name = outcome.Write ? VerificationName(outcome.Write->Verification) : "";
    return name.empty() ? "-" : name;
}

} // namespace

int WorstExitStatus(const std::vector<TFwOutcome>& outcomes) {
    // An empty list gives success; among statuses of equal rank the first one met stays.
    int worst = FwExitSuccess;
    for (const TFwOutcome& outcome : outcomes)
        if (Gravity(outcome.ExitStatus) > Gravity(worst))
            worst = outcome.ExitStatus;
    return worst;
}

std::string SummaryTable(const std::vector<TFwOutcome>& outcomes) {
    std::vector<std::array<std::string, 5>> rows{
        {"device", "result", "seconds", "verification", "firmware"}};
    for (const TFwOutcome& outcome : outcomes)
        rows.push_back(
            {outcome.Device, std::to_string(outcome.Result) + " " + ResultToText(outcome.Result),
             Seconds(outcome.Milliseconds), VerificationColumn(outcome), FirmwareColumn(outcome)});
    std::array<std::size_t, 5> widths{};
    for (const auto& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column)
            line += column + 1 < row.size() ? Padded(row[column], widths[column] + 2) : row[column];
        table += line + "\n";
    }
    return table;
}
