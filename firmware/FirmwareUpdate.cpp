// The firmware update's frame: checks before the device is opened, the
// ColdFire or ESP transfer, restart, results, verification and the clean-up
// reset that always runs.

#include "firmware/ColdFireLink.h"
#include "firmware/ESPImage.h"

#include "base/HexText.h"
#include "firmware/ImageDeviceAddress.h"
#include "net/NetworkDevice.h"

#include <exception>

namespace {
constexpr std::uint32_t TimerFixAddress = 0x2000F700;
// Clears bits 0 and 3 of the 16-bit register at 0x40150000 and returns.
const std::string TimerFix("\x4E\x56\x00\x00\x41\xF9\x40\x15\x00\x00\x30\x10"
                           "\x02\x80\x00\x00\xFF\xF6\x30\x80\x4E\x5E\x4E\x75",
                           24);
constexpr std::uint32_t TimerFixPauseMs = 100;
constexpr std::uint32_t ProgrammingPauseMs = 2000;

bool NeedsTimerFix(std::int32_t version) {
    return version >= 60 && version <= 62;
}

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// The bytes between the file's records that are staged as erased flash.
std::string GapText(const TColdFireImage& image) {
    std::uint64_t defined = 0;
    for (const TSRecordRange& range : image.Defined())
        defined += std::uint64_t{range.last} - range.first + 1;
    const std::uint64_t gaps = std::uint64_t{image.Last()} - image.First() + 1 - defined;
    return gaps == 0 ? std::string()
                     : ", and " + std::to_string(gaps) +
                           " bytes between the records as erased "
                           "flash (0xFF)";
}
} // namespace

// What the steps of one update share.
struct TPramixFirmwareClass::TUpdateState {
    std::string fileName;
    bool updateBootloader = false;
    std::int32_t resetSerialNumber = -1;
    bool esp = false;
    bool network = false;
    // The firmware version read before the update.
    std::int32_t firmwareVersion = -1;
    std::int32_t notedSerialNumber = -1;
    bool wasApplication = true;
    bool oldBootloader = false;
    // The device may be half-programmed: the clean-up resets it.
    bool needReset = false;
    std::int32_t result = PramixFW::NoError;
    // The ESP image as it was read for the checks: the transfer sends it.
    TPramixESPImage espImage;
};

std::int32_t TPramixFirmwareClass::UpdateOperation(const std::string& fileName,
                                                   bool updateBootloader,
                                                   std::int32_t resetSerialNumber) {
    FVerified = false;
    if (!FDevice)
        return PramixFW::InvalidParameter;
    Log(FLogId, SessionLogPrefix + "DoUpdate filename=" + fileName +
                    " updateBootloader=" + TrueFalse(updateBootloader) + " resetSerialNumber=" +
                    IntToHex(static_cast<std::uint32_t>(resetSerialNumber), 8));
    MessageSeparator();
    FResetDone = false;
    // A cancel counts from here on: the checks of the file answer it too.
    FCancel = false;
    FProgrammingStarted = false;
    TUpdateState state;
    state.fileName = fileName;
    state.updateBootloader = updateBootloader;
    state.resetSerialNumber = resetSerialNumber;
    state.esp = IsESP(*FDevice);
    state.network = AsNetwork(FDevice.get()) != nullptr;
    state.firmwareVersion = FFirmwareVersion;
    // The whole file is checked before the device is touched.
    TColdFireImage image;
    std::int32_t result = state.esp ? CheckESPImage(fileName, state.espImage)
                                    : CheckColdFireFile(fileName, updateBootloader, image);
    if (result != PramixFW::NoError)
        return result;
    if (state.esp && ESPImageUnchanged(state.espImage)) {
        FOutcome.Changed = false;
        return PramixFW::FlashUnchanged;
    }
    if (FOtherUsers.empty()) {
        result = CheckConnectedUser();
        if (result == PramixFW::TooManyUser) {
            Message("Firmware update denied: other users connected: \r\n" + FOtherUsers,
                    mkErrorBox);
            Separator();
        }
        if (result != PramixFW::NoError)
            return result;
    }
    if (FDryRun) {
        std::string plan;
        if (!state.esp)
            plan = " The file stages " + std::to_string(image.Bytes()) + " bytes of " +
                   std::to_string(image.SentRecords()) + " records for 0x" +
                   IntToHex(image.First(), 8) + " ... 0x" + IntToHex(image.Last(), 8) + " in " +
                   std::to_string(image.Writes().size()) + " write commands" + GapText(image) + ".";
        Message("Dry run: every check passed." + plan + " Nothing was written to the device.",
                mkInfo);
        return PramixFW::NoError;
    }
    if (!state.esp && DeviceHoldsImage(state.firmwareVersion, image)) {
        // Every byte the update would program was read and compared.
        FVerified = true;
        FOutcome.Verification = TVerification::ReadBack;
        FBytesTransmitted = 0;
        return PramixFW::FlashUnchanged;
    }
    return RunUpdate(state, image);
}

std::int32_t TPramixFirmwareClass::RunUpdate(TUpdateState& state, const TColdFireImage& image) {
    state.needReset = true;
    if (TPramix_NetworkDevice* network = AsNetwork(FDevice.get())) {
        network->SetCryptPassword(FCryptPassword);
    } else {
        state.notedSerialNumber = FDevice->GetSerialNumberValue();
        if (state.resetSerialNumber == -1) {
            state.resetSerialNumber = state.notedSerialNumber;
            Log(FLogId, SessionLogPrefix + "DoUpdate set resetSerialNumber to =" +
                            IntToHex(static_cast<std::uint32_t>(state.resetSerialNumber), 8));
        }
    }
    // Runs on every way out, also when a step throws.
    struct TCleanUp {
        TPramixFirmwareClass& session;
        TUpdateState& state;
        ~TCleanUp() { session.UpdateCleanUp(state); }
    } cleanUp{*this, state};

    Separator();
    Message("Update Firmware...", mkInfo);
    std::int32_t& result = state.result;
    // A cancel during the checks: nothing was sent, nothing to clean up.
    if (StopForCancel()) {
        state.needReset = false;
        return result = PramixFW::Canceled;
    }
    result = OpenDevice(FDevice.get(), true, true);
    if (result != PramixFW::NoError) {
        state.needReset = false;
        return result;
    }
    state.wasApplication = !IsBootloader(FDevice.get());
    state.oldBootloader = IsOldBootloader(FDevice.get());
    ReadUntilEmpty();
    if (StopForCancel())
        return result = PramixFW::Canceled;
    if (!state.esp && NeedsTimerFix(state.firmwareVersion)) {
        Message("Firmware " + std::to_string(state.firmwareVersion) + ": Disable Timer Interrupt",
                mkInfo);
        if (WriteRAM(*FDevice, TimerFixAddress, 0, TimerFix) != PramixFW::NoError) {
            Message("Transmit canceled: " + ResultToText(PramixFW::WriteError), mkErrorBox);
            return result = PramixFW::WriteError;
        }
        result = WriteDevice(*FDevice, std::string("\x85\x32", 2));
        if (result != PramixFW::NoError) {
            Message("Programming canceled: " + ResultToText(result), mkErrorBox);
            return result;
        }
        Sleep(TimerFixPauseMs);
        if (StopForCancel())
            return result = PramixFW::Canceled;
    }
    result = state.esp ? DoUpdateESP(*FDevice, state.espImage) : RunColdFireUpdate(state, image);
    if (result != PramixFW::NoError)
        return result;
    return result = RestartAndResults(state, image);
}

std::int32_t TPramixFirmwareClass::RunColdFireUpdate(TUpdateState& state,
                                                     const TColdFireImage& image) {
    TColdFireLink link(*this, *FDevice);
    TColdFireTransfer transfer(link);
    std::int32_t result = PramixFW::NoError;
    if (!state.updateBootloader)
        result = transfer.ClearCheckSumRange();
    if (result == PramixFW::NoError && StopForCancel())
        result = PramixFW::Canceled;
    if (result == PramixFW::NoError)
        result = transfer.Transmit(image);
    if (result != PramixFW::NoError)
        return result;
    return ProgramStagedRange(std::string("\x85\x30", 2));
}

std::int32_t TPramixFirmwareClass::RestartAndResults(TUpdateState& state,
                                                     const TColdFireImage& image) {
    std::int32_t result = PramixFW::NoError;
    if (const auto address = ImageDeviceAddress(image); state.network && address)
        FollowImageAddress(*address);
    if (state.wasApplication)
        result = WaitDeviceReady(state.resetSerialNumber, false);
    if (result == PramixFW::NoError && state.network)
        ReachDeviceAtFollowedAddress();
    if (result == PramixFW::NoReset && !state.esp) {
        Message("No reset, send command", mkInfo);
        if (state.network) {
            // The network device object stays the session's device.
            Log(FLogId, SessionLogPrefix + "DoUpdate no reset -> reset the same network device");
        } else if (auto found = GetNewUsbItem(state.notedSerialNumber)) {
            SetBaseDevice(std::move(found));
        }
        if (OpenDevice(FDevice.get(), true, false) == PramixFW::NoError) {
            result = DoReset(state.resetSerialNumber, false);
            if (result == PramixFW::NoError)
                state.needReset = false;
        }
    }
    if (result != PramixFW::NoError) {
        Message("Programming failed: " + ResultToText(result), mkErrorBox);
        return result;
    }
    Message("Programming finished", mkInfo);
    state.needReset = false;
    if (state.esp)
        return PramixFW::NoError;
    if (!state.wasApplication && state.updateBootloader) {
        Log(FLogId, SessionLogPrefix + "DoUpdate Bootloader in Bootloader -> manual repower neded");
        return PramixFW::RepowerNeeded;
    }
    if (!state.wasApplication)
        return FinishInBootloader(state, image);
    if (FDevice && IsBootloader(FDevice.get())) {
        if (!state.updateBootloader) {
            Message("Firmware download failed: Pramix device is in BOOT LOADER mode", mkErrorBox);
            return PramixFW::DownloadFailed;
        }
        Message("Bootloader downloaded: Pramix device is now in BOOT LOADER mode", mkInfo);
    }
    return VerifyFlash(state, image);
}

// Finishes an application update made while the device was in its bootloader: status, comparison,
// then the restart if JudgeBootloaderRun allows it.
std::int32_t TPramixFirmwareClass::FinishInBootloader(TUpdateState& state,
                                                      const TColdFireImage& image) {
    Log(FLogId, SessionLogPrefix + "DoUpdate Sleep 2000");
    Sleep(ProgrammingPauseMs);
    std::int32_t status = PramixFW::NoError;
    if (state.oldBootloader)
        Log(FLogId,
            SessionLogPrefix + "DoUpdate IsOldBootloader -> do NOT check programming status");
    else
        status = CheckProgrammingStatus(*FDevice);
    // The bootloader is read before it restarts into the new application.
    std::int32_t verification = PramixFW::NoError;
    // A ReadError leaves open whether programming worked, so the comparison is still tried and can
    // settle it. Other errors skip it.
    if (status == PramixFW::NoError || status == PramixFW::ReadError)
        verification = VerifyFlash(state, image);
    const TBootloaderOutcome outcome = JudgeBootloaderRun(status, verification, FVerified);
    // needReset is false by now, so without a restart here the device stays in the bootloader.
    if (!outcome.restart) {
        Message("Disconnecting from Pramix device...", mkInfo);
        return outcome.result;
    }
    if (outcome.result == PramixFW::ReadError)
        Message("The programming status could not be read and the flash was not verified: the "
                "update is not confirmed",
                mkErrorBox);
    Log(FLogId,
        SessionLogPrefix + "DoUpdate Linux: Reset-Kdo kommt nicht an, Versuch mit Close/Open");
    CloseDevice(FDevice.get(), false);
    OpenDevice(FDevice.get(), true, false);
    Message("Switch to Pramix application...", mkInfo);
    const std::int32_t reset = DoReset(state.resetSerialNumber, false);
    if (reset == PramixFW::NoError)
        Message("Pramix application ready", mkInfo);
    else if (reset == PramixFW::NoReset)
        Message("Device reset failed. Please re-power Pramix device and then click ok.",
                mkErrorBox);
    // The earlier result outranks the reset: ReadError with a good reset returns ReadError, while
    // NoError with NoReset returns NoReset.
    return outcome.result != PramixFW::NoError ? outcome.result : reset;
}

std::int32_t TPramixFirmwareClass::VerifyFlash(TUpdateState& state, const TColdFireImage& image) {
    const std::string name = SessionLogPrefix + "DoUpdate verify";
    if (!FVerify) {
        Log(FLogId, name + " switched off -> not verified");
        // In the bootloader the programming status was read; an application
        // restarts by itself before it can be read.
        if (state.wasApplication || state.oldBootloader)
            NotVerified("the read-back is switched off and the programming status cannot be "
                        "read (the device restarts before it can be asked)");
        else
            FOutcome.Verification = TVerification::Off;
        return PramixFW::NoError;
    }
    std::string why;
    if (!FDevice)
        return PramixFW::NoError;
    if (!MemoryReadable(state.firmwareVersion, why)) {
        Log(FLogId, name + ": " + why + " -> not verified");
        NotVerified(why);
        return PramixFW::NoError;
    }
    bool skippedPassword = false;
    const std::int32_t result = OnReadableDevice("Verify", [&](TColdFireTransfer& transfer) {
        const std::int32_t verified = transfer.Verify(image);
        skippedPassword = transfer.SkippedPassword();
        return verified;
    });
    FVerified = result == PramixFW::NoError;
    if (FVerified) {
        FOutcome.Verification = TVerification::ReadBack;
        FOutcome.VerificationNote = skippedPassword ? TColdFireTransfer::PasswordNote() : "";
    }
    return result;
}

void TPramixFirmwareClass::NotVerified(const std::string& reason) {
    FOutcome.Verification = TVerification::NotPossible;
    FOutcome.VerificationNote = reason;
    Message("Programmed, not verified: " + reason, mkInfo);
}

void TPramixFirmwareClass::UpdateCleanUp(TUpdateState& state) {
    try {
        Separator();
        // A device must not stay waiting in a half-programmed state.
        if (state.needReset && FDevice)
            CleanUpReset(state.resetSerialNumber, state.notedSerialNumber);
        if (FDevice && AsNetwork(FDevice.get()) != nullptr && state.result != PramixFW::NoError) {
            const bool force = state.result != PramixFW::Timeout;
            if (force)
                Log(FLogId, SessionLogPrefix + "DoUpdate RemoteDevice: erzwinge Ende");
            CloseDevice(FDevice.get(), force);
        } else if (FDevice && FDevice->PortOpen()) {
            CloseDevice(FDevice.get(), false);
        }
        Message("Disconnected from " + FDeviceLabel, mkInfo);
        ClearVersionInfo();
    } catch (const std::exception& e) {
        LogException(FLogId, SessionLogPrefix + "DoUpdate clean-up failed", e);
    }
    FProgrammingStarted = false;
}
