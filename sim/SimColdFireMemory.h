#pragma once
// The memory of a simulated ColdFire device as the firmware tools see it: the
// 512 KiB flash (bootloader, application and the configuration block at
// 0x0007F000), the 64 KiB internal RAM at 0x20000000, and the staging region
// that the tools fill at `address | 0x30000000` with the data for flash
// address `address`. "The routine" that the tool loads into RAM copies the
// staged range named by its three parameter words into flash and leaves its
// status word in RAM. Not thread-safe: the owning device guards it.

#include <cstdint>
#include <string>

class TSimColdFireMemory {
public:
    static constexpr std::uint32_t FlashSize = 0x80000;
    static constexpr std::uint32_t RamAddress = 0x20000000;
    static constexpr std::uint32_t RamSize = 0x10000;
    static constexpr std::uint32_t StagingFlag = 0x30000000;
    static constexpr std::uint32_t ParameterAddress = 0x2000F604; // three words
    static constexpr std::uint32_t StatusAddress = 0x2000F614;
    static constexpr std::uint32_t RoutineAddress = 0x2000F700;
    static constexpr std::uint32_t TimerFixSize = 24;

    TSimColdFireMemory();

    // 85 20: `address` with the staging flag goes to staging, without it to
    // RAM. False with the reason in `violation` for any other address or a
    // range that leaves its region; nothing is written then.
    bool Write(std::uint32_t address, const std::string& data, std::string& violation);
    // 85 40: `count` bytes of flash or RAM; zero bytes where neither lies.
    std::string Read(std::uint32_t address, std::size_t count) const;

    // RAM holds more than the timer fix at 0x2000F700 (a routine was loaded
    // since the last restart).
    bool RoutineLoaded() const { return FRoutineEnd > RoutineAddress + TimerFixSize; }

    // The result of one run of the routine.
    struct TRun {
        bool Programmed = false; // flash was written
        std::uint32_t First = 0; // the programmed range
        std::uint32_t Last = 0;
        std::string Violation; // parameter words that name no valid range
    };
    // Runs the routine: copies the staged range into flash unless `status` is
    // one of the routine's failure codes or the parameter words are invalid,
    // and writes the status word (0x30 for invalid parameters).
    TRun RunRoutine(std::uint32_t status);
    static bool IsFailureStatus(std::uint32_t status);

    // After a restart RAM holds nothing of before. Staging is never erased:
    // it starts out holding zeros and keeps what transfers left there.
    void Restart();

    const std::string& Flash() const { return FFlash; }
    const std::string& Ram() const { return FRam; }
    // Writes flash directly (the configuration block kept by its own command).
    void SetFlash(std::uint32_t address, const std::string& data);

private:
    std::uint32_t RamWord(std::uint32_t address) const;
    void SetRamWord(std::uint32_t address, std::uint32_t value);

    std::string FFlash;
    std::string FRam;
    std::string FStaging; // indexed by flash address
    std::uint32_t FRoutineEnd = 0;
};
