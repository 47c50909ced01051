#pragma once
// The steps of a ColdFire update that talk to the device: staging writes,
// the flash routine and its parameters, the programming status and the
// read-back of the programmed flash. It reaches the session only through
// TLink, so the steps know nothing of transports, windows or logs.

#include "base/MessageKind.h"
#include "firmware/ColdFireImage.h"

#include <cstdint>
#include <string>
#include <vector>

struct TReadBackResult;

// How the read-back takes a difference in an answer in flight: read again
// alone before it counts (an answer out of step must not fail a
// verification), or as it is (the comparison before an update, where an
// answer out of step costs only a write of the same bytes).
enum class TReadBackDifference { ReadAgain, Final };

// The programming status word that the flash routine leaves in RAM.
struct TProgrammingStatus {
    std::string text;
    std::int32_t result = 0;
};
TProgrammingStatus ProgrammingStatusOf(std::uint32_t status);

// What an update of a device in its bootloader reports once the programming
// status and the verification are known, and whether the device is restarted
// into its application: a failure of the routine or a flash that differs
// from the file leaves it in the bootloader; a status that could not be read
// (-5) is success only when the verification confirmed the flash.
struct TBootloaderOutcome {
    std::int32_t result = 0;
    bool restart = true;
    bool operator==(const TBootloaderOutcome&) const = default;
};
TBootloaderOutcome JudgeBootloaderRun(std::int32_t status, std::int32_t verification,
                                      bool verified);

class TColdFireTransfer {
public:
    // What the steps need of the session.
    class TLink {
    public:
        // Sends a command; a result code of the session.
        virtual std::int32_t Write(const std::string& command) = 0;
        // Reads `count` bytes of device memory; fewer on failure.
        virtual std::string Read(std::uint32_t address, std::uint8_t count) = 0;
        // Sends a memory read without waiting for its answer, and takes the
        // answers that have arrived, without waiting.
        virtual std::int32_t SendRead(std::uint32_t address, std::uint8_t count) = 0;
        virtual std::string TakeAnswers() = 0;
        // Whether the device said that it cleared its send ring (answers in
        // flight may be lost) since the last call.
        virtual bool AnswersLost() = 0;
        // Whether several reads may be in flight (not for a device whose
        // answers come one report at a time), and whether the password bytes
        // of the configuration block can be read (not over the network).
        virtual bool ReadsInFlight() const = 0;
        virtual bool PasswordReadable() const = 0;
        virtual std::uint64_t TickCount() = 0;
        virtual void Pause(std::uint32_t ms) = 0;
        // The result of the last Write or Read, and the device's error text.
        virtual std::int32_t LastResult() const = 0;
        virtual std::string DeviceErrorText() const = 0;
        virtual void Message(const std::string& text, TMessageKind kind) = 0;
        virtual void Progress(TProgressKind kind, std::int32_t value,
                              const std::string& text = "") = 0;
        virtual void ProcessEvents() = 0;
        virtual void Log(const std::string& text) = 0;
        virtual void Separator() = 0;
        virtual bool Canceled() const = 0;
        virtual bool Verbose() const = 0;
        // The session's transfer counters.
        virtual void ResetTransmitted() = 0;
        virtual void AddTransmitted(std::uint32_t bytes) = 0;
        virtual std::uint32_t Transmitted() const = 0;
        virtual void ResetRange() = 0;
        virtual void ExtendRange(std::uint32_t first, std::uint32_t last) = 0;

    protected:
        ~TLink() = default;
    };

    static constexpr std::uint32_t StatusAddress = 0x2000F614;
    static constexpr std::uint8_t MaxReadCount = 255;

    explicit TColdFireTransfer(TLink& link) : FLink(link) {}

    // 85 20 with the address or-ed with the region flag, then the data.
    std::int32_t WriteRAM(std::uint32_t address, std::uint32_t regionFlag, const std::string& data);
    // 0xFF over the checksum area of the application before its transfer.
    std::int32_t ClearCheckSumRange();
    // Sends the writes of a checked file: the application or the bootloader
    // into staging, the flash routine into RAM.
    std::int32_t Transmit(const TColdFireImage& image);
    // The three parameter words of the routine (4 bytes each, big-endian).
    std::int32_t InitSystemCode(const std::string& w1, const std::string& w2,
                                const std::string& w3);
    std::int32_t CheckProgrammingStatus();
    // Reads the staged range back from the device (the file's bytes and the
    // erased gaps between them) and compares: 0 equal, -6 with the first
    // differing address, a read failure as it came. Sets SkippedPassword().
    std::int32_t Verify(const TColdFireImage& image);
    // Whether the device already holds every byte that programming `image`
    // would write, compared up to the first difference. Never over a link
    // that cannot read password bytes the file programs.
    bool DeviceHolds(const TColdFireImage& image);
    // The last verification left out password bytes that cannot be read.
    bool SkippedPassword() const { return FSkippedPassword; }
    // Which bytes a verification over the network leaves out, and why.
    static std::string PasswordNote();

private:
    // Compares `ranges` with progress in bytes, `firstReads` in flight at
    // first, a difference in flight taken as `difference` says; `total` the
    // bytes compared.
    TReadBackResult ReadBack(const TColdFireImage& image, const std::vector<TSRecordRange>& ranges,
                             std::size_t firstReads, TReadBackDifference difference,
                             std::uint64_t& total);
    // 0xFF over the addresses of the staged range that the file leaves out.
    std::int32_t FillGaps(const TColdFireImage& image, std::uint32_t regionFlag);

    TLink& FLink;
    bool FSkippedPassword = false;
};

// A 32-bit word as 4 bytes, most significant first.
std::string BigEndian32(std::uint32_t value);
// 85 40, the address, the count: a read of device memory.
std::string MemoryReadCommand(std::uint32_t address, std::uint8_t count);
