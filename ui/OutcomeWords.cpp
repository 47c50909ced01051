#include "ui/OutcomeWords.h"

#include "firmware/FirmwareResult.h"

namespace {

// The firmware the device runs now, as far as the record knows it.
std::string RunsNow(const TWriteOutcome& outcome) {
    if (!outcome.FirmwareAfter.empty())
        return outcome.FirmwareAfter;
    return outcome.Changed ? std::string() : outcome.FirmwareBefore;
}

std::string Runs(const std::string& firmware) {
    if (firmware == "bootloader")
        return "is in its bootloader";
    return "runs " + firmware;
}

// What was done, for a result of success.
std::string Done(const TWriteOutcome& outcome) {
    switch (outcome.Operation) {
    case TWriteOperation::Update: {
        const std::string firmware =
            !outcome.FileFirmware.empty() ? outcome.FileFirmware : outcome.FirmwareAfter;
        std::string text = "Firmware" + (firmware.empty() ? "" : " " + firmware) + " written";
        switch (outcome.Verification) {
        case TVerification::ReadBack:
        case TVerification::Version:
            return text + " and verified.";
        case TVerification::Off:
            return text + " (verification switched off).";
        case TVerification::NotPossible:
            return text + "; not verified" +
                   (outcome.VerificationNote.empty() ? "" : ": " + outcome.VerificationNote) + ".";
        case TVerification::None:
            break;
        }
        return text + ".";
    }
    case TWriteOperation::Config:
        return "Configuration written.";
    case TWriteOperation::Factory:
        return "Switched to the factory firmware.";
    case TWriteOperation::Reset:
        return "Device reset.";
    }
    return {};
}

// " The device restarted and runs 1.15." and its kin.
std::string Restarted(const TWriteOutcome& outcome) {
    const std::string firmware = RunsNow(outcome);
    if (!outcome.ResetDone)
        return " The device was not restarted.";
    if (firmware.empty())
        return " The device restarted; its firmware could not be read.";
    return " The device restarted and " + Runs(firmware) + ".";
}

std::string Reset(const TWriteOutcome& outcome) {
    const std::string firmware = RunsNow(outcome);
    if (!outcome.ResetDone)
        return "the device was not reset.";
    return "the device was reset" + (firmware.empty() ? "" : " and " + Runs(firmware)) + ".";
}

// "Failed: No reset, please reset Pramix device manually." without a doubled stop.
std::string Sentence(const std::string& text) {
    if (!text.empty() && (text.back() == '.' || text.back() == '!'))
        return text;
    return text + ".";
}

} // namespace

TOutcomeWords OutcomeWords(const TWriteOutcome& outcome) {
    switch (outcome.Result) {
    case PramixFW::NoError:
        return {TOutcomeKind::Success, Done(outcome) + Restarted(outcome)};
    case PramixFW::FlashUnchanged: {
        const std::string firmware = RunsNow(outcome);
        return {TOutcomeKind::Unchanged,
                "Nothing to change: the device already holds this" +
                    std::string(firmware.empty() ? "." : " and " + Runs(firmware) + ".")};
    }
    case PramixFW::Canceled:
        // Bytes sent before the cancel only staged an image: a device that
        // came back with the firmware it had was not programmed.
        if (!outcome.Changed ||
            (!outcome.FirmwareAfter.empty() && outcome.FirmwareAfter == outcome.FirmwareBefore)) {
            const bool update = outcome.Operation == TWriteOperation::Update;
            return {TOutcomeKind::Canceled,
                    std::string(update ? "Canceled before programming." : "Canceled.") +
                        " Nothing was written; " + Reset(outcome)};
        }
        return {TOutcomeKind::Canceled,
                "Canceled after writing had begun; the device is " + outcome.DeviceState + "."};
    default:
        break;
    }
    std::string reset = Reset(outcome);
    reset[0] = 'T';
    const std::string text =
        outcome.ResultText.empty() ? ResultToText(outcome.Result) : outcome.ResultText;
    return {TOutcomeKind::Failed, "Failed: " + Sentence(text) + " " + reset};
}
