#pragma once
// The steps of a ColdFire update that talk to the device: staging writes,
// the flash routine and its parameters, the programming status and the
// read-back of the programmed flash. It reaches the session only through
// TLink, so the steps know nothing of transports, windows or logs.

#include "base/MessageKind.h"
#include "firmware/ColdFireImage.h"

#include <cstdint>
#include <string>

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
    // Reads every byte the file defines back from the device and compares:
    // 0 equal, -6 with the first differing address, a read failure as it came.
    std::int32_t Verify(const TColdFireImage& image);

private:
    std::int32_t VerifyRange(const TColdFireImage& image, const TSRecordRange& range);

    TLink& FLink;
};

// A 32-bit word as 4 bytes, most significant first.
std::string BigEndian32(std::uint32_t value);
