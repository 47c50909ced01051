#include "firmware/ColdFireTransfer.h"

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
    std::uint64_t total = 0;
    for (const TSRecordRange& range : image.Defined())
        total += std::uint64_t{range.last} - range.first + 1;
    FLink.Progress(pkPosition, 0);
    FLink.Progress(pkMaximum, static_cast<std::int32_t>(total), "bytes");
    std::int32_t result = PramixFW::NoError;
    for (const TSRecordRange& range : image.Defined()) {
        result = VerifyRange(image, range);
        if (result != PramixFW::NoError)
            break;
    }
    FLink.Progress(pkPosition, 0);
    if (result == PramixFW::NoError)
        FLink.Message("Verify successful: " + std::to_string(total) + " bytes equal the file",
                      mkInfo);
    FLink.Separator();
    return result;
}

std::int32_t TColdFireTransfer::VerifyRange(const TColdFireImage& image,
                                            const TSRecordRange& range) {
    std::uint64_t address = range.first;
    while (address <= range.last) {
        const auto count = static_cast<std::uint8_t>(
            std::min<std::uint64_t>(MaxReadCount, range.last - address + 1));
        const auto at = static_cast<std::uint32_t>(address);
        const std::string data = FLink.Read(at, count);
        if (data.size() != count) {
            std::int32_t result = FLink.LastResult();
            if (result == PramixFW::NoError)
                result = PramixFW::ReadError;
            FLink.Message("Verify: reading " + std::to_string(count) + " bytes at " + Address(at) +
                              " failed: " + ResultToText(result),
                          mkErrorBox);
            return result;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto read = static_cast<std::uint8_t>(data[i]);
            const std::uint8_t expected = image.ByteAt(at + i);
            if (read != expected) {
                FLink.Message("Verify failed at " + Address(at + i) + ": device 0x" +
                                  IntToHex(read, 2) + ", file 0x" + IntToHex(expected, 2),
                              mkErrorBox);
                return PramixFW::ProgrammingFailed;
            }
        }
        FLink.Progress(pkAdvance, count);
        address += count;
    }
    return PramixFW::NoError;
}
