// How a command ended, shown after it: the result banner above the messages
// from the session's outcome record, and the bar full after a success.

#include "ui/MainForm.h"

#include "firmware/FirmwareClass.h"
#include "ui/OutcomeWords.h"
#include "ui/ResultBanner.h"

#include <QProgressBar>

void TMainForm::ShowOutcome(std::int64_t startedBefore) {
    const TWriteOutcome& outcome = FFirmware->Outcome();
    // No write ran (the command stopped before it): the record is an older one.
    if (outcome.StartMs == startedBefore)
        return;
    const TOutcomeWords words = OutcomeWords(outcome);
    Log(FMainLog, "TMainForm.ShowOutcome " + words.Text);
    FUi.ResultBanner->Show(words);
    if (words.Kind == TOutcomeKind::Success) {
        FUi.ProgressBar->setValue(FUi.ProgressBar->maximum());
    }
}
