#pragma once
// The sliced read of the stored channel data ("FHR" data): four requests, one
// per slice of six channels, each answered by a 7902 report whose decoding
// requests the next slice through the command sender remembered from the first
// request. Runs on the user-interface thread only.

#include "base/LogUnit.h"
#include "device/CommandDelay.h"
#include "device/CommandSender.h"
#include "device/PramixEnums.h"
#include "device/StoredChannelData.h"

#include <cstdint>
#include <string>

class TPramix_StoredDataRead {
public:
    // What the read needs of its device: the delay before the next command,
    // which an answer ends.
    class TLink {
    public:
        virtual std::int32_t GetDelayNextCmdMs() = 0;
        virtual void SetDelayNextCmdMs(std::int32_t ms) = 0;

    protected:
        ~TLink() = default;
    };

    // An answer without stored data: with this hardware feature the data live
    // in FRAM, which may not be filled yet, so the slice is asked for again.
    static constexpr std::uint8_t NothingStored = 255;
    static constexpr std::uint16_t StoredDataInFRAM = 0x4000; // HardFeature bit 14

    struct TAnswer {
        std::string Text;         // replaces the report; empty while more slices follow
        bool RequestNext = false; // the device is to request slice ReadCount() + 1
    };

    TPramix_StoredDataRead(TLogID logID, TLink& link);
    TPramix_StoredDataRead(const TPramix_StoredDataRead&) = delete;
    TPramix_StoredDataRead& operator=(const TPramix_StoredDataRead&) = delete;

    // Requests slice ReadCount() + 1 in the form of `peer` through `sender`,
    // which is remembered for the following slices; true when it was sent or queued.
    bool Request(TPramix_CommandSender* sender, TPramix_PeerType peer);
    // Decodes the payload of a 7902 report of a device with `hardFeature`.
    TAnswer Check7902Report(const std::string& data, std::uint16_t hardFeature);
    // Forgets `sender` if it is the remembered one (it is going away).
    void Forget(const TPramix_CommandSender* sender);

    TPramix_CommandSender* Sender() const { return FSender; }
    std::int32_t ReadCount() const { return FReadCount; }
    void SetReadCount(std::int32_t count) { FReadCount = count; }
    std::int32_t LastRead() const { return FLastRead; }
    const TPramix_StoredChannelData& Data() const { return FData; }

private:
    // Ends the read: counters reset, sender forgotten.
    void Finish();
    TAnswer Empty(const char* logText);

    const TLogID FLogID;
    TLink& FLink;
    TPramix_CommandSender* FSender = nullptr; // not owned
    std::int32_t FReadCount = 0;
    std::int32_t FLastRead = -1;
    TPramix_StoredChannelData FData;
};
