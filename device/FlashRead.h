#pragma once
// The flash read over the tools channel: 76 bytes of the configuration block at
// flash address 0x7F000, whose big-endian word at bytes 48 to 51 is the serial
// number. It runs one step per call; the firmware layer calls it repeatedly,
// and the transport calls it when tools data arrive, so the steps are
// serialised by a lock of the read's own.

#include "base/LogUnit.h"
#include "device/CircularBuffer.h"
#include "device/PramixEnums.h"
#include "device/PramixResult.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class TPramix_FlashRead {
public:
    // What the read needs of its device: send the request, say why sending
    // failed, the clock of the answer timeout, and where the serial number goes.
    class TLink {
    public:
        // Writes `bytes` to the device at once; false when the transport failed.
        virtual bool DeviceWrite(const std::string& bytes) = 0;
        virtual Pramix_Result ErrorCode() const = 0;
        // Monotonic milliseconds.
        virtual std::uint64_t TickNow() const = 0;
        virtual void FlashSerialNumberRead(std::uint32_t serial) = 0;

    protected:
        ~TLink() = default;
    };

    static constexpr std::uint32_t FlashAddress = 0x7F000;
    static constexpr std::uint8_t ReadAmount = 76;
    static constexpr std::size_t SerialNumberOffset = 48;
    static constexpr std::uint64_t AnswerTimeoutMs = 1000;
    // ColdFire firmware below this version does not answer the read over the
    // tools channel; the firmware layer reads its configuration another way.
    static constexpr std::int32_t FirstToolsChannelFirmware = 19;

    // Steps.
    static constexpr std::int32_t Idle = 0;
    static constexpr std::int32_t RequestSent = 1;
    static constexpr std::int32_t Waiting = 2;
    static constexpr std::int32_t Done = 3;

    // The answer arrives in `toolsBuffer`; all log lines go to `logID`.
    TPramix_FlashRead(TLogID logID, TLink& link, TCircularBuffer& toolsBuffer);
    TPramix_FlashRead(const TPramix_FlashRead&) = delete;
    TPramix_FlashRead& operator=(const TPramix_FlashRead&) = delete;

    // One step for a device of `kind` and `peer` running `firmware`; a device
    // that cannot answer gets an error line and nothing changes.
    void Step(TPramix_InterfaceKind kind, TPramix_PeerType peer, std::int32_t firmware);

    std::int32_t State() const { return FState; }
    // The serial number is known (read here or set by the device).
    bool SerialNumberKnown() const { return FSerialNumberKnown; }
    void SetSerialNumberKnown() { FSerialNumberKnown = true; }
    // The block of the last successful read.
    std::string Block() const;

private:
    bool Supported(TPramix_InterfaceKind kind, TPramix_PeerType peer, std::int32_t firmware) const;
    void StartRequest(std::unique_lock<std::mutex>& lock);
    void TakeAnswer();
    void WaitAnswer();

    const TLogID FLogID;
    TLink& FLink;
    TCircularBuffer& FToolsBuffer;
    mutable std::mutex FLock; // serialises the steps; guards the fields below
    std::uint8_t FAmount = 0;
    std::uint64_t FRequestTime = 0;
    std::string FBlock;
    std::atomic<std::int32_t> FState = Idle;
    std::atomic<bool> FSerialNumberKnown = false;
};
