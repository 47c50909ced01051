#pragma once
// The words of the window's result banner: what a write operation did and
// where the device stands, from its outcome record. Plain text, no Qt.

#include "firmware/WriteOutcome.h"

#include <string>

enum class TOutcomeKind { Success, Unchanged, Canceled, Failed };

struct TOutcomeWords {
    TOutcomeKind Kind = TOutcomeKind::Failed;
    std::string Text;
};

// For example "Firmware 1.15 written and verified. The device restarted and
// runs 1.15." or "Canceled before programming. Nothing was written; the
// device was reset and runs 1.14."
TOutcomeWords OutcomeWords(const TWriteOutcome& outcome);
