// The session's steps of a ColdFire update: thin members over the transfer
// class, the flash routine with its placeholder rule, and the checks of a
// file before the device is opened.

#include "firmware/ColdFireLink.h"

#include "base/HexText.h"
#include "firmware/SystemCode.h"

namespace {
const char* const AllowPlaceholder = "PRAMIX_ALLOW_PLACEHOLDER_ROUTINE";

std::string Hex8(std::uint32_t value) {
    return "0x" + IntToHex(value, 8);
}
} // namespace

// Gives `image` the checked routine, or reports why there is none. A refused placeholder leaves
// `image` as it was; a routine with faults is still stored there, so callers must go by the result
// code.
std::int32_t TPramixFirmwareClass::LoadSystemCode(TColdFireImage& image) {
    const std::vector<std::string> lines = SystemCodeLines();
    if (IsSystemCodePlaceholder(lines)) {
        const std::optional<std::string> allowed = FEnvironment->Variable(AllowPlaceholder);
        // Only the exact value "1" allows the placeholder; an unset variable or any other text
        // refuses it.
        if (!allowed || *allowed != "1") {
            LogError(FLogId, SessionLogPrefix + "LoadSystemCode placeholder routine refused");
            Message("This build holds only a placeholder of the flash-programming routine, which "
                    "must never reach a device. Build the tool with the CMake option "
                    "PRAMIX_SYSTEM_CODE_FILE naming the routine's S-record file. (A simulated "
                    "device takes the placeholder when " +
                        std::string(AllowPlaceholder) + "=1 is set.)",
                    mkErrorBox);
            return PramixFW::InvalidParameter;
        }
        Log(FLogId, SessionLogPrefix + "LoadSystemCode placeholder routine allowed by " +
                        AllowPlaceholder + "=1");
    }
    // An allowed placeholder passes through the same checks as a real routine.
    image = TColdFireImage::FromLines(lines, TSRecordTarget::SystemCode);
    if (!image.Ok()) {
        Message("Flash-programming routine of this build: " + image.Fault().error, mkErrorBox);
        return image.Fault().result;
    }
    return PramixFW::NoError;
}

// Runs the checks in order of what they depend on: the build's routine, then the file, then the
// user's consent. A build without a usable routine is thus turned down before the file is read. On
// NoError `image` holds the checked file; the routine loaded here is dropped, and
// TransmitSystemCode loads it again for sending.
std::int32_t TPramixFirmwareClass::CheckColdFireFile(const std::string& fileName,
                                                     bool updateBootloader, TColdFireImage& image) {
    TColdFireImage routine;
    std::int32_t result = LoadSystemCode(routine);
    if (result != PramixFW::NoError)
        return result;
    image = TColdFireImage::FromFile(
        fileName, updateBootloader ? TSRecordTarget::Bootloader : TSRecordTarget::Application,
        [this] { return CancelRequested(); });
    // A cancel during loading comes this way too: it is a fault with result 1, so its messages and
    // code are passed on like those of a bad file.
    if (!image.Ok()) {
        Message(image.Fault().info, mkInfo);
        Message(image.Fault().error, mkErrorBox);
        Separator();
        return image.Fault().result;
    }
    Log(FLogId, SessionLogPrefix + "DoUpdate file checked: lines=" + std::to_string(image.Lines()) +
                    " records=" + std::to_string(image.SentRecords()) +
                    " bytes=" + std::to_string(image.Bytes()) +
                    " writes=" + std::to_string(image.Writes().size()) +
                    " range=" + Hex8(image.First()) + "..." + Hex8(image.Last()));
    if (!image.WritesConfigurationBlock())
        return PramixFW::NoError;
    const std::string what = "The file writes into the configuration block " +
                             Hex8(PramixColdFireStaging::ConfigurationFirst) + " ... " +
                             Hex8(PramixColdFireStaging::ConfigurationLast) +
                             ", which holds the serial number, the network settings and the "
                             "password of the device.";
    // A dry run only tells what would be overwritten; there is nothing to consent to, so it goes
    // on without a question.
    if (FDryRun) {
        Message(what, mkInfo);
        return PramixFW::NoError;
    }
    // Without a confirm handler nobody can agree, so the update ends as canceled, just as when the
    // answer is no.
    if (FOnConfirm && FOnConfirm(what + "\r\nOverwrite the configuration of the device?"))
        return PramixFW::NoError;
    Log(FLogId, SessionLogPrefix + "DoUpdate configuration block not confirmed");
    Message("Firmware update canceled: the configuration block was not to be overwritten", mkInfo);
    return PramixFW::Canceled;
}

// The link exists for this call only; what must last beyond it, such as the transmitted count, is
// kept in the session.
std::int32_t TPramixFirmwareClass::WriteRAM(TPramix_BaseDevice& device, std::uint32_t address,
                                            std::uint32_t regionFlag, const std::string& data) {
    TColdFireLink link(*this, device);
    return TColdFireTransfer(link).WriteRAM(address, regionFlag, data);
}

std::int32_t TPramixFirmwareClass::ClearCheckSumRange() {
    if (!FDevice)
        return PramixFW::InvalidParameter;
    TColdFireLink link(*this, *FDevice);
    return TColdFireTransfer(link).ClearCheckSumRange();
}

// Loads and checks the file itself, so a file that has become unreadable or faulty is refused
// before a link is made. The question about the configuration block is asked in CheckColdFireFile,
// not here.
std::int32_t TPramixFirmwareClass::TransmitCode(TPramix_BaseDevice& device,
                                                const std::string& fileName, bool isBootloader) {
    const TColdFireImage image = TColdFireImage::FromFile(
        fileName, isBootloader ? TSRecordTarget::Bootloader : TSRecordTarget::Application);
    if (!image.Ok()) {
        Message(image.Fault().info, mkInfo);
        Message(image.Fault().error, mkErrorBox);
        return image.Fault().result;
    }
    TColdFireLink link(*this, device);
    return TColdFireTransfer(link).Transmit(image);
}

// Works on the session's own device and gives InvalidParameter when there is none, before the
// routine is even loaded.
std::int32_t TPramixFirmwareClass::TransmitSystemCode() {
    if (!FDevice)
        return PramixFW::InvalidParameter;
    TColdFireImage routine;
    const std::int32_t result = LoadSystemCode(routine);
    if (result != PramixFW::NoError)
        return result;
    TColdFireLink link(*this, *FDevice);
    return TColdFireTransfer(link).Transmit(routine);
}

std::int32_t TPramixFirmwareClass::InitSystemCode(TPramix_BaseDevice& device, const std::string& w1,
                                                  const std::string& w2, const std::string& w3) {
    TColdFireLink link(*this, device);
    return TColdFireTransfer(link).InitSystemCode(w1, w2, w3);
}

std::int32_t TPramixFirmwareClass::CheckProgrammingStatus(TPramix_BaseDevice& device) {
    TColdFireLink link(*this, device);
    return TColdFireTransfer(link).CheckProgrammingStatus();
}

// Sends the routine, hands it the range and starts it. The data must have been staged first,
// because FStartAddress and FEndAddress have to describe that transfer. Cancel is honored before
// the routine is sent and once more before the start command.
std::int32_t TPramixFirmwareClass::ProgramStagedRange(const std::string& startCommand) {
    // The bytes of the staged transfer stay the update's count; the routine's
    // own transfer counts only while it runs.
    const std::uint32_t staged = FBytesTransmitted;
    if (StopForCancel())
        return PramixFW::Canceled;
    // This call also covers a missing device: it then fails with InvalidParameter, and the uses of
    // *FDevice below are not reached.
    std::int32_t result = TransmitSystemCode();
    // Restored before the result is looked at, so a failed transfer of the routine does not
    // disturb the count either.
    FBytesTransmitted = staged;
    // The routine programs the range of the transfer before it, not its own.
    if (result == PramixFW::NoError)
        result = InitSystemCode(*FDevice,
                                BigEndian32(FStartAddress | PramixColdFireStaging::FlashRegion),
                                BigEndian32(FEndAddress | PramixColdFireStaging::FlashRegion),
                                BigEndian32(FStartAddress));
    if (result != PramixFW::NoError)
        return result;
    // Last point at which a cancel can still stop the update before the start command goes out.
    if (StopForCancel())
        return PramixFW::Canceled;
    // Set before the command is sent, so the session already counts as programming while the write
    // runs; a failed write does not reset it here.
    FProgrammingStarted = true;
    Log(FLogId, SessionLogPrefix + "ProgramStagedRange: programming starts, no cancel from here");
    Separator();
    Message("Start programming...", mkInfo);
    result = WriteDevice(*FDevice, startCommand);
    if (result != PramixFW::NoError)
        Message("Programming canceled: " + ResultToText(result), mkErrorBox);
    return result;
}
