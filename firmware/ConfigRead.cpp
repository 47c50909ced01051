// Reading the configuration record: the ColdFire block and the ESP NVS items.

#include "firmware/FirmwareClass.h"
#include "firmware/SessionLog.h"

#include "base/HexText.h"
#include "device/ReportDevice.h"
#include "firmware/FlashBlockCF.h"
#include "firmware/FlashItemsESP.h"
#include "net/NetworkDevice.h"

namespace {
// Both values are in milliseconds. The limit holds for the answer to a single item, not for the
// whole record, because each read takes its own start time; the pause lies between two polls of
// the same wait.
constexpr std::uint32_t NVSReadTimeoutMs = 5000;
constexpr std::uint32_t NVSReadPauseMs = 10;
constexpr std::uint8_t NickNameItem = 0;
// Integer and string items are numbered apart: 1 is this string and also, as an integer, the
// password below. The read command that is sent tells them apart.
constexpr std::uint8_t ReservedString1Item = 1;
constexpr std::uint8_t PasswordItem = 1;
// Nick name and ReservedString1. The count goes into the progress maximum, so another string read
// needs it raised or the bar runs past its end.
constexpr std::int32_t NVSStringReads = 2;

// Puts four bytes together with byte 0 as the lowest: 2C 01 00 00 gives 0x12C = 300, and FF FF FF
// FF gives -1. The length is not tested here, so the caller must have made sure of four bytes.
std::int32_t LittleEndianValue(const std::string& bytes) {
    std::uint32_t value = 0;
    // The index is compared before it is decremented, so the body sees 3, 2, 1, 0 and the unsigned
    // counter does not wrap inside the loop.
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return static_cast<std::int32_t>(value);
}
} // namespace

// Fetches the block with one read and keeps its raw bytes in FFlashBuffer. ReadConfigurationOf
// decodes them, and the write path later uses them as the base for the fields that did not change.
// The buffer is filled last, so after a bad read it is empty and not half a block.
std::int32_t TPramixFirmwareClass::ReadFlashCF(TPramix_BaseDevice& device) {
    FFlashVariables.Reset();
    FFlashBuffer.clear();
    FFlashVariables.IsUsb = AsNetwork(&device) == nullptr;
    const std::size_t size =
        FFlashVariables.IsUsb ? PramixFlashCF::Size : PramixFlashCF::NetworkSize;
    Separator();
    Message("Reading configuration...", mkInfo);
    std::string block = ReadDevice(device, PramixFlashCF::Address, static_cast<std::uint8_t>(size));
    // A block of the wrong length is dropped as a whole, since the fields could not be told from
    // missing bytes; the buffer cleared above then stays empty.
    if (block.size() != size) {
        Message("Error reading configuration: " + ResultToText(FLastResult) + ", requested=" +
                    std::to_string(size) + ", received=" + std::to_string(block.size()),
                mkErrorBox);
        return FLastResult;
    }
    Log(FLogId, "FlashConfiguration: " + FlashCFDumpText(block));
    Message("Reading successful", mkInfo);
    const std::string feature = IntToHex(FlashCFHardFeature(block), 4);
    // The text was formed before this check, so the log shows the value as it was read. A refused
    // value is only logged and does not fail the read.
    if (CheckFlashCFHardFeature(block))
        Log(FLogId, "HardFeature aus FlashConfiguration=" + feature);
    else
        LogError(FLogId, "HardFeature in FlashConfiguration=" + feature + " invalid -> FFFF");
    FFlashBuffer = block;
    return FLastResult;
}

// Waits for the answer to a read command that the caller has already sent. The number serves the
// log only and is not matched against the answer, so answers must be collected in the order of the
// commands. The value is written only on success.
std::int32_t TPramixFirmwareClass::NVSReadInteger(TPramix_BaseDevice& device, std::uint8_t number,
                                                  std::int32_t& value) {
    const std::uint64_t start = FEnvironment->TickCount();
    std::string data;
    bool hardwareFault = false;
    while (FEnvironment->TickCount() - start < NVSReadTimeoutMs) {
        std::string line;
        const Pramix_Result code = GetReportLine(line);
        if (code != Pramix_No_Err) {
            Log(FLogId, SessionLogPrefix + "NVSReadInteger errorCode=" + Pramix_ResultToStr(code));
            // Only a hardware fault ends the wait early. Other codes are logged, and the tools
            // data are still looked at in the same pass.
            if (code == Pramix_HardwareFault) {
                hardwareFault = true;
                break;
            }
        }
        data = device.ToolsRead(4);
        if (!data.empty())
            break;
        ProcessEvents();
        Sleep(NVSReadPauseMs);
    }
    Log(FLogId, SessionLogPrefix + "NVSReadInteger Len=" + std::to_string(data.size()) +
                    ", elapsedTicks=" + std::to_string(FEnvironment->TickCount() - start));
    // Reached with no data after a timeout or a fault, or with too few bytes. The hardware fault
    // keeps its own code, so the caller can tell it from a device that did not answer.
    if (data.size() != 4)
        return hardwareFault ? PramixFW::HardwareFault : PramixFW::ReadError;
    value = LittleEndianValue(data);
    Log(FLogId, NVSReadIntegerLogText(number, value));
    return PramixFW::NoError;
}

// Unlike the integers, a string is requested and awaited in one call. The first answer that is not
// empty counts as the whole string; nothing is collected over several passes. The text is cleared
// at the start, so it is empty after a failure.
std::int32_t TPramixFirmwareClass::NVSReadString(TPramix_BaseDevice& device, std::uint8_t number,
                                                 std::string& text) {
    text.clear();
    Log(FLogId, SessionLogPrefix + "NVSReadString nr=" + std::to_string(number));
    // The answer is the first tools answer after the command: one that came
    // before it (a late or unasked one) would end up inside the text.
    const std::string stale = device.ReadAllTools();
    if (!stale.empty())
        LogError(FLogId, SessionLogPrefix + "NVSReadString stale tools answer dropped (" +
                             std::to_string(stale.size()) + " bytes)");
    if (!device.DeviceWrite(NVSReadStringCmd(number))) {
        LogError(FLogId, SessionLogPrefix + "NVSReadString write cmd failed");
        return PramixFW::WriteError;
    }
    const std::uint64_t start = FEnvironment->TickCount();
    std::string answer;
    bool hardwareFault = false;
    while (FEnvironment->TickCount() - start < NVSReadTimeoutMs) {
        answer = device.ReadAllTools();
        if (!answer.empty())
            break;
        // The error is asked for only when no data came, so an answer that has arrived wins over
        // an error standing at the same time.
        const Pramix_Result code = device.ErrorCode();
        if (code != Pramix_No_Err) {
            Log(FLogId, SessionLogPrefix + "NVSReadString errorCode=" + Pramix_ResultToStr(code));
            if (code == Pramix_HardwareFault) {
                hardwareFault = true;
                break;
            }
        }
        ProcessEvents();
        Sleep(NVSReadPauseMs);
    }
    Log(FLogId, SessionLogPrefix + "NVSReadString=" + answer +
                    ", elapsedTicks=" + std::to_string(FEnvironment->TickCount() - start));
    // No answer is a failure, while an answer whose text is empty is a valid result and returns
    // NoError below.
    if (answer.empty()) {
        LogError(FLogId, SessionLogPrefix + "NVSReadString failed");
        return hardwareFault ? PramixFW::HardwareFault : PramixFW::ReadError;
    }
    text = NVSStringValue(answer);
    if (text.empty())
        Log(FLogId, SessionLogPrefix + "NVSReadString empty string");
    return PramixFW::NoError;
}

// Sends all integer reads first, then collects their answers, then reads the two strings one after
// the other. The first failure ends the chain, and Valid is set only after the last string, so
// callers can tell a complete record from a partly filled one.
std::int32_t TPramixFirmwareClass::ReadFlashESP(TPramix_BaseDevice& device) {
    Log(FLogId, SessionLogPrefix + "ReadFlashESP");
    FFlashVariables.Reset();
    TPramix_FlashVariables& record = FFlashVariables;
    record.IsUsb = AsNetwork(&device) == nullptr;
    Separator();
    Message("Reading configuration...", mkInfo);
    const std::vector<std::uint8_t> order = NVSIntegerReadOrder(record.IsUsb);
    Progress(pkPosition, 0);
    Progress(pkMaximum, static_cast<std::int32_t>(order.size()) + NVSStringReads);
    // Built on the device passed in and released on both ways out, normal and by exception, so
    // that it does not outlive this read.
    FReportDevice = std::make_unique<TPramix_ReportDevice>(device);
    std::int32_t result = PramixFW::NoError;
    try {
        for (const std::uint8_t number : order) {
            result = WriteDevice(device, NVSReadIntegerCmd(number));
            if (result != PramixFW::NoError)
                break;
        }
        // The answers come in the order of the reads; the password item is
        // not read over the network and stays unknown.
        for (std::size_t i = 0; result == PramixFW::NoError && i < order.size(); ++i) {
            std::int32_t value = -1;
            result = NVSReadInteger(device, order[i], value);
            if (result == PramixFW::NoError) {
                ApplyNVSInteger(record, order[i], value);
                Progress(pkAdvance, 1);
            }
        }
        // Done even after a failed read, so that over the network the password item has a definite
        // -1.
        if (!record.IsUsb)
            ApplyNVSInteger(record, PasswordItem, -1);
        if (result != PramixFW::NoError) {
            Message("Reading configuration failed", mkErrorBox);
        } else {
            std::string text;
            result = NVSReadString(device, NickNameItem, text);
            if (result != PramixFW::NoError) {
                Message("Reading nick name failed", mkErrorBox);
            } else {
                if (text.empty())
                    Log(FLogId, "Reading nick name -> empty string");
                record.NickName = NVSNickName(text);
                if (record.NickName.size() != text.size())
                    Log(FLogId, "Reading nick name 0 bytes deleted -> " + record.NickName);
                Progress(pkAdvance, 1);
                result = NVSReadString(device, ReservedString1Item, text);
                if (result != PramixFW::NoError) {
                    Message("Reading ReservedString1 failed", mkErrorBox);
                } else {
                    record.ReservedString1 = text;
                    record.Valid = true;
                    Progress(pkAdvance, 1);
                    Message("Reading successful", mkInfo);
                }
            }
        }
    } catch (...) {
        Progress(pkPosition, 0);
        FReportDevice.reset();
        throw;
    }
    Progress(pkPosition, 0);
    FReportDevice.reset();
    return result;
}

// An ESP read fills the record item by item, while a ColdFire read leaves raw bytes that are
// decoded here, and only after NoError. ReadConfiguration opens the device before it calls this.
std::int32_t TPramixFirmwareClass::ReadConfigurationOf(TPramix_BaseDevice& device) {
    if (IsESP(device))
        return ReadFlashESP(device);
    const std::int32_t result = ReadFlashCF(device);
    if (result == PramixFW::NoError)
        DecodeFlashCF(FFlashVariables, FFlashBuffer);
    return result;
}

// The record is reset even before the device is tested, so a call without a device does not leave
// the values of an earlier read standing.
std::int32_t TPramixFirmwareClass::ReadConfiguration() {
    FFlashVariables.Reset();
    if (!FDevice)
        return PramixFW::InvalidParameter;
    MessageSeparator();
    std::int32_t result = OpenDevice(FDevice.get(), true, true);
    try {
        if (result == PramixFW::NoError)
            result = ReadConfigurationOf(*FDevice);
    } catch (...) {
        CloseDevice(FDevice.get(), false);
        throw;
    }
    // Runs also when OpenDevice failed; the result only decides whether anything is read in
    // between.
    CloseDevice(FDevice.get(), false);
    Message("Disconnected from " + FDeviceLabel, mkInfo);
    Separator();
    return result;
}
