#include "firmware/ColdFireTransfer.h"

#include "firmware/ColdFireReadBack.h"
#include "firmware/FirmwareResult.h"

#include "base/HexText.h"

#include <algorithm>

namespace {

constexpr std::uint32_t CheckSumRangeStart = 0x4000;
constexpr std::uint32_t CheckSumRangeStride = 0x80;
constexpr std::size_t CheckSumRangeWrites = 64;
constexpr std::size_t CheckSumRangeBytes = 64;
const std::uint32_t ParameterWords[] = {0x2000F604, 0x2000F608, 0x2000F60C};

struct TTransferTexts {
    const char* name; // "user code", "bootloader code", "system code"
    std::uint32_t regionFlag;
};

TTransferTexts TextsOf(TSRecordTarget target) {
    switch (target) {
    case TSRecordTarget::Bootloader:
        return {"bootloader code", PramixColdFireStaging::FlashRegion};
    case TSRecordTarget::Application:
        return {"user code", PramixColdFireStaging::FlashRegion};
    case TSRecordTarget::SystemCode:
        break;
    }
    return {"system code", 0};
}

std::string Address(std::uint32_t address) {
    return "0x" + IntToHex(address, 8);
}

} // namespace

std::string BigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

TProgrammingStatus ProgrammingStatusOf(std::uint32_t status) {
    switch (status) {
    case 0x02:
        return {"Erase Block0 failed as flash is protected", PramixFW::ProgrammingFailed};
    case 0x03:
        return {"Erase Block0 failed due to a bad erase sequence", PramixFW::ProgrammingFailed};
    case 0x12:
        return {"Erase All Blocks failed as flash is protected", PramixFW::ProgrammingFailed};
    case 0x13:
        return {"Erase All Blocks failed due to a bad erase sequence", PramixFW::ProgrammingFailed};
    case 0x22:
        return {"Write All Blocks failed as flash is protected", PramixFW::ProgrammingFailed};
    case 0x23:
        return {"Write All Blocks failed due to a bad erase sequence", PramixFW::ProgrammingFailed};
    case 0x30:
        return {"Verify failed", PramixFW::ProgrammingFailed};
    case 0x40:
        return {"Checksum write failed", PramixFW::ProgrammingFailed};
    default:
        return {"Programming successful", PramixFW::NoError};
    }
}

TBootloaderOutcome JudgeBootloaderRun(std::int32_t status, std::int32_t verification,
                                      bool verified) {
    if (status != PramixFW::NoError && status != PramixFW::ReadError)
        return {status, false};
    if (verification == PramixFW::ProgrammingFailed)
        return {verification, false};
    if (verification != PramixFW::NoError)
        return {verification, true};
    return {verified ? PramixFW::NoError : status, true};
}

std::int32_t TColdFireTransfer::WriteRAM(std::uint32_t address, std::uint32_t regionFlag,
                                         const std::string& data) {
    if (data.size() > PramixColdFireStaging::MaxWriteData)
        return PramixFW::InvalidParameter;
    const std::int32_t result =
        FLink.Write(std::string("\x85\x20", 2) + BigEndian32(address | regionFlag) + data);
    if (result == PramixFW::NoError)
        FLink.AddTransmitted(static_cast<std::uint32_t>(data.size()));
    return result;
}

std::int32_t TColdFireTransfer::ClearCheckSumRange() {
    FLink.Log("ClearCheckSumRange");
    const std::string bytes(CheckSumRangeBytes, '\xFF');
    FLink.Progress(pkPosition, 0);
    FLink.Progress(pkMaximum, static_cast<std::int32_t>(CheckSumRangeWrites));
    FLink.Separator();
    FLink.Message("Clearing RAM...", mkInfo);
    for (std::size_t i = 0; i < CheckSumRangeWrites; ++i) {
        if (FLink.Canceled()) {
            FLink.Message("Canceled by user", mkInfo);
            FLink.Separator();
            FLink.Progress(pkPosition, 0);
            return PramixFW::Canceled;
        }
        const auto address =
            static_cast<std::uint32_t>(CheckSumRangeStart + i * CheckSumRangeStride);
        const std::int32_t result = WriteRAM(address, PramixColdFireStaging::FlashRegion, bytes);
        if (result != PramixFW::NoError) {
            FLink.Message("Transmit canceled: " + ResultToText(result), mkErrorBox);
            FLink.Separator();
            FLink.Progress(pkPosition, 0);
            return result;
        }
        FLink.Progress(pkAdvance, 1);
    }
    FLink.Progress(pkPosition, 0);
    FLink.Message("Clearing RAM finished", mkInfo);
    FLink.Separator();
    return PramixFW::NoError;
}

std::int32_t TColdFireTransfer::Transmit(const TColdFireImage& image) {
    const TTransferTexts texts = TextsOf(image.Target());
    const bool systemCode = image.Target() == TSRecordTarget::SystemCode;
    const std::string name = texts.name;
    // The range of the routine is not the range it programs: only the
    // transfers of flash contents set it.
    if (!systemCode)
        FLink.ResetRange();
    FLink.Progress(pkPosition, 0);
    FLink.Progress(pkMaximum, static_cast<std::int32_t>(image.Lines()), "lines");
    FLink.ResetTransmitted();
    FLink.Message("Transmitting " + name + "...", mkInfo);
    std::int32_t result = PramixFW::NoError;
    for (const TStagingWrite& write : image.Writes()) {
        if (FLink.Verbose())
            for (const std::string& note : write.notes)
                FLink.Message(note, mkInfo);
        if (FLink.Canceled()) {
            FLink.Message("Canceled by user", mkInfo);
            result = PramixFW::Canceled;
            break;
        }
        result = WriteRAM(write.address, texts.regionFlag, write.data);
        if (result != PramixFW::NoError) {
            std::string reason =
                systemCode ? ResultToText(PramixFW::WriteError) : FLink.DeviceErrorText();
            if (reason.empty())
                reason = ResultToText(result);
            FLink.Message("Transmit canceled: " + reason + " (at " + Address(write.address) + ")",
                          mkErrorBox);
            if (systemCode)
                result = PramixFW::WriteError;
            break;
        }
        if (!systemCode)
            FLink.ExtendRange(write.address,
                              static_cast<std::uint32_t>(write.address + write.data.size() - 1));
        FLink.Progress(pkAdvance, static_cast<std::int32_t>(write.lines));
    }
    if (result == PramixFW::NoError && !systemCode)
        result = FillGaps(image, texts.regionFlag);
    if (result == PramixFW::NoError && FLink.Verbose())
        for (const std::string& note : image.TrailingNotes())
            FLink.Message(note, mkInfo);
    FLink.Progress(pkPosition, 0);
    if (result == PramixFW::NoError) {
        const std::uint32_t bytes = FLink.Transmitted();
        FLink.Message("Transmitting " + name + " finished: 0x" + IntToHex(bytes, 6) + " (" +
                          std::to_string(bytes) + ") Bytes",
                      mkInfo);
    }
    FLink.Separator();
    return result;
}

// The routine programs the whole staged range: what lies between the
// file's records would otherwise come from whatever staging held before.
std::int32_t TColdFireTransfer::FillGaps(const TColdFireImage& image, std::uint32_t regionFlag) {
    const std::vector<TSRecordRange>& defined = image.Defined();
    std::uint64_t filled = 0;
    for (std::size_t i = 1; i < defined.size(); ++i)
        for (std::uint64_t at = std::uint64_t{defined[i - 1].last} + 1; at < defined[i].first;) {
            if (FLink.Canceled()) {
                FLink.Message("Canceled by user", mkInfo);
                return PramixFW::Canceled;
            }
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
                PramixColdFireStaging::MaxWriteData, defined[i].first - at));
            const auto address = static_cast<std::uint32_t>(at);
            const std::int32_t result = WriteRAM(address, regionFlag, std::string(count, '\xFF'));
            if (result != PramixFW::NoError) {
                std::string reason = FLink.DeviceErrorText();
                if (reason.empty())
                    reason = ResultToText(result);
                FLink.Message("Transmit canceled: " + reason + " (at " + Address(address) + ")",
                              mkErrorBox);
                return result;
            }
            at += count;
            filled += count;
        }
    if (filled > 0)
        FLink.Log("FillGaps: " + std::to_string(filled) + " bytes between the records set to FF");
    return PramixFW::NoError;
}

std::int32_t TColdFireTransfer::InitSystemCode(const std::string& w1, const std::string& w2,
                                               const std::string& w3) {
    FLink.Separator();
    FLink.Message("Initializing system code...", mkInfo);
    const std::string* words[] = {&w1, &w2, &w3};
    std::int32_t result = PramixFW::NoError;
    for (std::size_t i = 0; i < 3 && result == PramixFW::NoError; ++i)
        result =
            FLink.Write(std::string("\x85\x20", 2) + BigEndian32(ParameterWords[i]) + *words[i]);
    if (result == PramixFW::NoError)
        FLink.Message("Initializing finished", mkInfo);
    else
        FLink.Message("Initializing system code: " + ResultToText(result), mkErrorBox);
    FLink.Separator();
    FLink.ProcessEvents();
    return result;
}

std::int32_t TColdFireTransfer::CheckProgrammingStatus() {
    FLink.Separator();
    FLink.Message("Check programming status...", mkInfo);
    const std::string data = FLink.Read(StatusAddress, 4);
    if (data.size() != 4) {
        const std::int32_t result = FLink.LastResult();
        std::string text;
        if (result == PramixFW::ReadError && data.empty())
            text = "Error reading programming status: nothing received";
        else if (result == PramixFW::ReadError)
            text = "Error reading programming status: " + ResultToText(result) +
                   " read=" + StrToHex(data);
        else
            text = "Error reading programming status: " + ResultToText(result);
        FLink.Message(text, mkErrorBox);
        return result == PramixFW::NoError ? PramixFW::ReadError : result;
    }
    std::uint32_t status = 0;
    for (char byte : data)
        status = (status << 8) | static_cast<std::uint8_t>(byte);
    FLink.Log("ProgrammingStatus=" + IntToHex(status, 8));
    const TProgrammingStatus outcome = ProgrammingStatusOf(status);
    FLink.Message(outcome.text, outcome.result == PramixFW::NoError ? mkInfo : mkErrorBox);
    FLink.ProcessEvents();
    return outcome.result;
}

std::int32_t TColdFireTransfer::Verify(const TColdFireImage& image) {
    FLink.Separator();
    FLink.Message("Verifying flash...", mkInfo);
    const std::vector<TSRecordRange> ranges =
        TColdFireReadBack::ReadableRanges(image, FLink.PasswordReadable());
    FSkippedPassword = TColdFireReadBack::SkipsPassword(image, ranges);
    std::uint64_t total = 0;
    const TReadBackResult compared = ReadBack(image, ranges, TColdFireReadBack::WindowReads,
                                              TReadBackDifference::ReadAgain, total);
    std::int32_t result = PramixFW::NoError;
    switch (compared.Kind) {
    case TReadBackResult::TKind::Equal:
        FLink.Message("Verify successful: " + std::to_string(total) + " bytes equal the file" +
                          (FSkippedPassword ? " (" + PasswordNote() + ")" : std::string()),
                      mkInfo);
        break;
    case TReadBackResult::TKind::Differs:
        FLink.Message("Verify failed at " + Address(compared.Address) + ": device 0x" +
                          IntToHex(compared.DeviceByte, 2) + ", file 0x" +
                          IntToHex(compared.FileByte, 2),
                      mkErrorBox);
        result = PramixFW::ProgrammingFailed;
        break;
    case TReadBackResult::TKind::ReadFailed:
        FLink.Message("Verify: reading " + std::to_string(compared.Count) + " bytes at " +
                          Address(compared.Address) + " failed: " + ResultToText(compared.Result),
                      mkErrorBox);
        result = compared.Result;
        break;
    }
    FLink.Separator();
    return result;
}

bool TColdFireTransfer::DeviceHolds(const TColdFireImage& image) {
    const std::vector<TSRecordRange> ranges =
        TColdFireReadBack::ReadableRanges(image, FLink.PasswordReadable());
    if (TColdFireReadBack::SkipsPassword(image, ranges)) {
        FLink.Log("DeviceHolds: the file programs password bytes that cannot be read here -> "
                  "written");
        return false;
    }
    FLink.Message("Comparing the device's flash with the file...", mkInfo);
    // A new firmware differs in the first reads already.
    std::uint64_t total = 0;
    const TReadBackResult compared =
        ReadBack(image, ranges, TColdFireReadBack::ProbeReads, TReadBackDifference::Final, total);
    switch (compared.Kind) {
    case TReadBackResult::TKind::Equal:
        FLink.Message("The device already holds this firmware", mkInfo);
        return true;
    case TReadBackResult::TKind::Differs:
        FLink.Log("DeviceHolds: first difference at " + Address(compared.Address));
        break;
    case TReadBackResult::TKind::ReadFailed:
        FLink.Log("DeviceHolds: reading " + std::to_string(compared.Count) + " bytes at " +
                  Address(compared.Address) + " failed: " + ResultToText(compared.Result));
        break;
    }
    return false;
}

// The read-back reports its bytes as the transfer does, while it runs; the
// count of the transfer is kept.
TReadBackResult TColdFireTransfer::ReadBack(const TColdFireImage& image,
                                            const std::vector<TSRecordRange>& ranges,
                                            std::size_t firstReads, TReadBackDifference difference,
                                            std::uint64_t& total) {
    total = 0;
    for (const TSRecordRange& range : ranges)
        total += std::uint64_t{range.last} - range.first + 1;
    const std::uint32_t transmitted = FLink.Transmitted();
    FLink.ResetTransmitted();
    FLink.Progress(pkPosition, 0);
    FLink.Progress(pkMaximum, static_cast<std::int32_t>(total), "bytes");
    const TReadBackResult result =
        TColdFireReadBack(FLink).Compare(image, ranges, firstReads, difference);
    FLink.Progress(pkPosition, 0);
    FLink.ResetTransmitted();
    FLink.AddTransmitted(transmitted);
    return result;
}

std::string TColdFireTransfer::PasswordNote() {
    return "the password bytes " + Address(TColdFireReadBack::PasswordFirst) + " ... " +
           Address(TColdFireReadBack::PasswordLast) +
           " cannot be read over the network and were not compared";
}

std::string MemoryReadCommand(std::uint32_t address, std::uint8_t count) {
    return std::string("\x85\x40", 2) + BigEndian32(address) + static_cast<char>(count);
}
