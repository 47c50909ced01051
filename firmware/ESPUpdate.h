#pragma once
// The steps of an ESP firmware update on an opened device: the transfer of
// the image (over USB as 85 26 chunks of 128 bytes, followed for an encrypted
// image by the decrypt command and the wait for ready; over the network as
// one block transfer in pieces of 1440 bytes, whose stop request always
// closes it), then the programming command with the image length, the wait
// for ready and the switch to the new partition. Every failing step sends its
// message and ends the update; nothing after a failed step is sent.

#include "firmware/ESPImage.h"
#include "firmware/ESPUpdateSession.h"

#include <cstdint>
#include <string>

class TPramix_NetworkDevice;

class TPramixESPUpdate {
public:
    static constexpr std::size_t UsbChunk = 128;
    static constexpr std::size_t NetworkChunk = 1440;

    TPramixESPUpdate(TPramixESPUpdateSession& session, TPramix_BaseDevice& device);

    // The transfer of the file (with the decrypt step on USB): a result code.
    std::int32_t Transmit(const std::string& fileName);
    // The transfer of an image read and checked before.
    std::int32_t Transmit(const TPramixESPImage& image);
    // Transfer, programming, wait for ready, partition switch: 0 when the
    // device restarts into the new image.
    std::int32_t Run(const TPramixESPImage& image);

private:
    std::int32_t SendChunks(const std::string& bytes);
    std::int32_t SendBlock(TPramix_NetworkDevice& network, const TPramixESPImage& image);
    std::int32_t Decrypt();
    // Drops the reports queued before a command whose ready signal is waited
    // for, so that the wait's passes are spent waiting, not reading old news.
    void DropQueuedReports();
    // Moves the transferred count and the progress on by `count` bytes.
    void Advance(std::size_t count);
    void TransmitFailed(const std::string& text);

    TPramixESPUpdateSession& FSession;
    TPramix_BaseDevice& FDevice;
    const TLogID FLog;
    std::uint32_t FBytes = 0;
};
