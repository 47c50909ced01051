#include "sim/SimColdFireMemory.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The top four bits of an address tell staging apart; the low 28 are the offset there.
constexpr std::uint32_t FlagMask = 0xF0000000;
constexpr std::uint32_t InvalidParametersStatus = 0x30; // the routine's "verify failed"

std::string HexWord(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

TSimColdFireMemory::TSimColdFireMemory()
    : FFlash(FlashSize, '\xFF'), FRam(RamSize, '\0'), FStaging(FlashSize, '\0') {}

bool TSimColdFireMemory::Write(std::uint32_t address, const std::string& data,
                               std::string& violation) {
    const auto size = static_cast<std::uint32_t>(data.size());
    if ((address & FlagMask) == StagingFlag) {
        const std::uint32_t at = address & ~FlagMask;
        // Testing the offset first keeps FlashSize - at from wrapping, and comparing the size with
        // the room left avoids an overflowing sum.
        if (at < FlashSize && size <= FlashSize - at) {
            FStaging.replace(at, size, data);
            return true;
        }
    } else if (address >= RamAddress && address - RamAddress < RamSize &&
               size <= RamSize - (address - RamAddress)) {
        FRam.replace(address - RamAddress, size, data);
        // FRoutineEnd keeps the highest end of the writes reaching past RoutineAddress; a later,
        // shorter write does not lower it.
        if (address + size > RoutineAddress)
            FRoutineEnd = std::max(FRoutineEnd, address + size);
        return true;
    }
    violation = "write of " + std::to_string(size) + " bytes at " + HexWord(address) +
                " outside staging and RAM";
    return false;
}

std::string TSimColdFireMemory::Read(std::uint32_t address, std::size_t count) const {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        // In 64 bits 0xFFFFFFFE + 2 is 0x100000000, outside both areas; 32 bits would wrap to
        // flash address 0. Bytes outside both stay 0.
        const std::uint64_t at = static_cast<std::uint64_t>(address) + i;
        if (at < FlashSize)
            bytes[i] = FFlash[at];
        else if (at >= RamAddress && at - RamAddress < RamSize)
            bytes[i] = FRam[at - RamAddress];
    }
    return bytes;
}

// A status not listed, 0 included, counts as success.
bool TSimColdFireMemory::IsFailureStatus(std::uint32_t status) {
    constexpr std::array<std::uint32_t, 8> failures{2, 3, 0x12, 0x13, 0x22, 0x23, 0x30, 0x40};
    return std::find(failures.begin(), failures.end(), status) != failures.end();
}

TSimColdFireMemory::TRun TSimColdFireMemory::RunRoutine(std::uint32_t status) {
    TRun run;
    const std::uint32_t word1 = RamWord(ParameterAddress);
    const std::uint32_t word2 = RamWord(ParameterAddress + 4);
    const std::uint32_t word3 = RamWord(ParameterAddress + 8);
    run.First = word3;
    run.Last = word2 & ~FlagMask;
    // Words 1 and 2 carry the staging flag with the first and last offset, and word 3 repeats the
    // first without it. The last offset is inclusive and must lie in flash.
    const bool valid = (word1 & FlagMask) == StagingFlag && (word2 & FlagMask) == StagingFlag &&
                       (word1 & ~FlagMask) == word3 && word3 <= run.Last && run.Last < FlashSize;
    if (!valid) {
        run.Violation = "routine parameters " + HexWord(word1) + " " + HexWord(word2) + " " +
                        HexWord(word3) + " name no staged flash range";
        // Bad parameters replace the requested status, and flash stays as it was.
        SetRamWord(StatusAddress, InvalidParametersStatus);
        return run;
    }
    if (!IsFailureStatus(status)) {
        // First 0x1000 and last 0x1FFF give a length of 0x1000.
        const std::uint32_t length = run.Last - run.First + 1;
        // Staging is not cleared afterwards: bytes in the range that were not staged again are
        // copied as they stand, 0xFF if untouched since the last Restart.
        FFlash.replace(run.First, length, FStaging, run.First, length);
        run.Programmed = true;
    }
    SetRamWord(StatusAddress, status);
    return run;
}

void TSimColdFireMemory::Restart() {
    FRam.assign(RamSize, '\0');
    FRoutineEnd = 0;
}

void TSimColdFireMemory::SetFlash(std::uint32_t address, const std::string& data) {
    if (address >= FlashSize)
        return;
    // Data running past the end of flash is cut off, so the size of FFlash never changes.
    const std::size_t length = std::min<std::size_t>(data.size(), FlashSize - address);
    FFlash.replace(address, length, data, 0, length);
}

std::uint32_t TSimColdFireMemory::RamWord(std::uint32_t address) const {
    std::uint32_t value = 0;
    // Most significant byte first: 12 34 56 78 gives 0x12345678. The cast stops a byte of 0x80 or
    // more from being sign-extended over the others. The address is not checked, so all four bytes
    // must lie in RAM.
    for (std::uint32_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(FRam[address - RamAddress + i]);
    return value;
}

void TSimColdFireMemory::SetRamWord(std::uint32_t address, std::uint32_t value) {
    // The shifts run 24, 16, 8, 0, the byte order RamWord reads back.
    for (std::uint32_t i = 0; i < 4; ++i)
        FRam[address - RamAddress + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
}
