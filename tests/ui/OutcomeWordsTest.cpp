// The result banner's words for the outcomes a write operation can have.

#include "ui/OutcomeWords.h"

#include "device/CaseName.h"
#include "firmware/FirmwareResult.h"

#include <gtest/gtest.h>

namespace {

// One outcome and the banner expected for it. The text is compared as a whole, so a change of
// wording or punctuation in OutcomeWords has to be repeated here.
struct TWordsCase {
    const char* name;
    TWriteOutcome Outcome;
    TOutcomeKind Kind;
    const char* Text;
};

// Builds an outcome with the result's standard text. An empty after stands for a firmware that was
// not read after the operation; fields not set here keep their defaults.
TWriteOutcome Outcome(TWriteOperation operation, std::int32_t result, bool changed, bool resetDone,
                      const std::string& before, const std::string& after) {
    TWriteOutcome outcome;
    outcome.Operation = operation;
    outcome.Result = result;
    outcome.ResultText = ResultToText(result);
    outcome.Changed = changed;
    outcome.ResetDone = resetDone;
    outcome.FirmwareBefore = before;
    outcome.FirmwareAfter = after;
    return outcome;
}

// An update from 1.14 to a file holding 1.15. With these fixed, after alone tells the cases apart:
// "1.15" means the new firmware runs, "1.14" the old one, and an empty string that none was read.
TWriteOutcome Update(std::int32_t result, bool changed, bool resetDone, const std::string& after,
                     TVerification verification = TVerification::None,
                     const std::string& note = "") {
    TWriteOutcome outcome =
        Outcome(TWriteOperation::Update, result, changed, resetDone, "1.14", after);
    outcome.FileFirmware = "1.15";
    outcome.Verification = verification;
    // Shows up in the words only with NotPossible, where it follows "not verified: " as the
    // reason.
    outcome.VerificationNote = note;
    return outcome;
}

// Replaces the standard text of the result with a more detailed one. The outcome is passed by
// value, so these helpers can be nested around a temporary.
TWriteOutcome WithText(TWriteOutcome outcome, const std::string& text) {
    outcome.ResultText = text;
    return outcome;
}

// Sets the state that completes the sentence "the device is ..." when a cancel came after writing
// had begun.
TWriteOutcome WithState(TWriteOutcome outcome, const std::string& state) {
    outcome.DeviceState = state;
    return outcome;
}

class OutcomeWordsTest : public testing::TestWithParam<TWordsCase> {};

// Both checks are EXPECT, so a failing case reports a wrong text and a wrong kind together.
TEST_P(OutcomeWordsTest, SayWhatHappenedAndWhereTheDeviceStands) {
    const TOutcomeWords words = OutcomeWords(GetParam().Outcome);
    EXPECT_EQ(words.Text, GetParam().Text);
    EXPECT_EQ(words.Kind, GetParam().Kind);
}

using Op = TWriteOperation;
using K = TOutcomeKind;

// Changed alone does not decide what a cancel says. With changed set but 1.14 running again after
// the reset, the banner still says that nothing was written; with changed set, no reset and no
// firmware read, it says that writing had begun. Version and ReadBack give the same words, while
// Off and NotPossible are still a success but say so in the text. A failure puts "Failed: " before
// the result text and then tells whether the device was reset, adding "and runs 1.14" only if a
// firmware was read. FlashUnchanged has a kind of its own and names the firmware from before, as
// after is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeWordsTest,
    testing::Values(
        TWordsCase{"UpdateVerifiedByVersion",
                   Update(PramixFW::NoError, true, true, "1.15", TVerification::Version),
                   K::Success,
                   "Firmware 1.15 written and verified. The device restarted and runs 1.15."},
        TWordsCase{"UpdateReadBack",
                   Update(PramixFW::NoError, true, true, "1.15", TVerification::ReadBack),
                   K::Success,
                   "Firmware 1.15 written and verified. The device restarted and runs 1.15."},
        TWordsCase{"UpdateWithVerificationOff",
                   Update(PramixFW::NoError, true, true, "1.15", TVerification::Off), K::Success,
                   "Firmware 1.15 written (verification switched off). The device restarted "
                   "and runs 1.15."},
        TWordsCase{"UpdateNotVerifiable",
                   Update(PramixFW::NoError, true, true, "", TVerification::NotPossible,
                          "the old bootloader has no memory reads"),
                   K::Success,
                   "Firmware 1.15 written; not verified: the old bootloader has no memory "
                   "reads. The device restarted; its firmware could not be read."},
        TWordsCase{"CancelBeforeProgramming", Update(PramixFW::Canceled, false, true, "1.14"),
                   K::Canceled,
                   "Canceled before programming. Nothing was written; the device was reset "
                   "and runs 1.14."},
        TWordsCase{"CancelAfterStagingBytesThatCameBackWithTheOldFirmware",
                   Update(PramixFW::Canceled, true, true, "1.14"), K::Canceled,
                   "Canceled before programming. Nothing was written; the device was reset "
                   "and runs 1.14."},
        TWordsCase{"CancelWithoutTheResetRunsTheFirmwareBefore",
                   Update(PramixFW::Canceled, false, false, ""), K::Canceled,
                   "Canceled before programming. Nothing was written; the device was not "
                   "reset."},
        TWordsCase{"CancelAfterWriting",
                   WithState(Update(PramixFW::Canceled, true, false, ""), "written, not restarted"),
                   K::Canceled,
                   "Canceled after writing had begun; the device is written, not restarted."},
        TWordsCase{"FailureWithTheCleanUpReset",
                   WithText(Update(PramixFW::ProgrammingFailed, true, true, ""),
                            "Programming failed: No response"),
                   K::Failed, "Failed: Programming failed: No response. The device was reset."},
        TWordsCase{"FailureAfterWhichTheOldFirmwareRuns",
                   Update(PramixFW::ProgrammingFailed, true, true, "1.14"), K::Failed,
                   "Failed: Programming failed. The device was reset and runs 1.14."},
        TWordsCase{"FailureWithoutReset",
                   Outcome(Op::Config, PramixFW::NoReset, true, false, "1.14", ""), K::Failed,
                   "Failed: No reset, please reset Pramix device manually. The device was not "
                   "reset."},
        TWordsCase{"ConfigurationWritten",
                   Outcome(Op::Config, PramixFW::NoError, true, true, "1.14", "1.14"), K::Success,
                   "Configuration written. The device restarted and runs 1.14."},
        TWordsCase{"ConfigurationUnchanged",
                   Outcome(Op::Config, PramixFW::FlashUnchanged, false, false, "1.14", ""),
                   K::Unchanged, "Nothing to change: the device already holds this and runs 1.14."},
        TWordsCase{"FactorySwitchToTheBootloader",
                   Outcome(Op::Factory, PramixFW::NoError, true, true, "1.15", "bootloader"),
                   K::Success,
                   "Switched to the factory firmware. The device restarted and is in its "
                   "bootloader."}),
    TCaseName());

} // namespace
