// What pramix-fw makes of the outcomes of several devices: the exit status
// and the summary table.

#include "app/FwSummary.h"
#include "app/FwCommandLine.h"
#include "device/CaseName.h"
#include "firmware/FirmwareResult.h"

#include <gtest/gtest.h>

namespace {

// The statuses are listed per device and `expected` is the one status the whole run must end with.
// Cases put the deciding status at different positions, so taking simply the first or last one
// would fail.
struct TWorstCase {
    const char* name;
    std::vector<int> statuses;
    int expected;
};

class FwWorstExitStatus : public testing::TestWithParam<TWorstCase> {};

TEST_P(FwWorstExitStatus, IsTheGravestClassAmongTheDevices) {
    std::vector<TFwOutcome> outcomes;
    for (const int status : GetParam().statuses) {
        // Only the exit status is set; everything else keeps its default, so the status alone has
        // to decide.
        outcomes.emplace_back();
        outcomes.back().ExitStatus = status;
    }
    EXPECT_EQ(WorstExitStatus(outcomes), GetParam().expected);
}

// The ranking is not numeric: 1 beats 130 and 143, these beat 3, then comes 2, and 0 needs every
// device to succeed. Taking the maximum would turn {130, 1} into 130 instead of the device error.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FwWorstExitStatus,
    testing::Values(TWorstCase{"AllSucceeded", {0, 0, 0}, FwExitSuccess},
                    TWorstCase{"OneCanceled", {0, 2, 0}, FwExitUserError},
                    TWorstCase{"RepowerBeforeUserError", {2, 3, 0}, FwExitRepowerNeeded},
                    TWorstCase{"DeviceErrorFirst", {3, 1, 2}, FwExitDeviceError},
                    TWorstCase{"DeviceErrorLast", {0, 2, 1}, FwExitDeviceError},
                    TWorstCase{"InterruptBeforeRepower", {3, 130, 2}, 130},
                    TWorstCase{"TerminateBeforeUserError", {2, 143, 0}, 143},
                    TWorstCase{"DeviceErrorBeforeInterrupt", {130, 1}, FwExitDeviceError}),
    TCaseName());

TEST(FwSummaryTable, ShowsDeviceResultSecondsVerificationAndFirmwareInColumns) {
    std::vector<TFwOutcome> outcomes(4);
    outcomes[0].Device = "127.0.0.1";
    // Seconds are shown with one decimal: 12345 ms becomes 12.3, and the 50 ms below become 0.1.
    outcomes[0].Milliseconds = 12345;
    outcomes[0].Write = TWriteOutcome{};
    outcomes[0].Write->Verification = TVerification::ReadBack;
    outcomes[0].Write->FirmwareBefore = "120 2026-01-01";
    outcomes[0].Write->FirmwareAfter = "121 2026-02-01";
    outcomes[1].Device = "dev-2";
    outcomes[1].Result = PramixFW::OpenError;
    outcomes[1].Milliseconds = 50;
    // A write outcome whose verification is left at its default shows "-", and its missing new
    // version shows "?".
    outcomes[1].Write = TWriteOutcome{};
    outcomes[1].Write->FirmwareBefore = "PLV2-1.14";
    outcomes[2].Device = "esp";
    outcomes[2].Write = TWriteOutcome{};
    outcomes[2].Write->Verification = TVerification::NotPossible;
    outcomes[3].Device = "x";
    // Without any write outcome, verification and firmware both become a bare "-".
    outcomes[3].Result = PramixFW::Canceled;
    const std::string ok = "0 " + ResultToText(PramixFW::NoError);
    const std::string open = "-2 " + ResultToText(PramixFW::OpenError);
    const std::string canceled = "1 " + ResultToText(PramixFW::Canceled);
    // The result column is as wide as its longest entry plus two spaces, so it follows the result
    // texts.
    const std::size_t width = std::max({ok.size(), open.size(), canceled.size()}) + 2;
    // `n` must not be below the text's length, as the unsigned difference would wrap around.
    const auto pad = [](const std::string& text, std::size_t n) {
        return text + std::string(n - text.size(), ' ');
    };
    EXPECT_EQ(SummaryTable(outcomes),
              "device     " + pad("result", width) + "seconds  verification  firmware\n" +
                  "127.0.0.1  " + pad(ok, width) +
                  "12.3     read back     120 2026-01-01 -> 121 2026-02-01\n" + "dev-2      " +
                  pad(open, width) + "0.1      -             PLV2-1.14 -> ?\n" + "esp        " +
                  pad(ok, width) + "0.0      not possible  ? -> ?\n" + "x          " +
                  pad(canceled, width) + "0.0      -             -\n");
}

} // namespace
