#pragma once
// The block transfer of a firmware image to a network device: a BLK (plain)
// or BLO (encrypted) header on a fresh connection to the request port, the
// raw data in chunks on the same connection, and the device's final answer.
// Failures leave their reason in the device's error text and last error.

#include "net/TCPClient.h"

#include <cstdint>
#include <memory>
#include <string>

class TPramix_NetworkDevice;

class TPramix_NetBlockTransfer {
public:
    static constexpr std::int32_t MaxBlockLength = 0x100000;
    static constexpr std::int32_t ChunkDelayMs = 20;

    explicit TPramix_NetBlockTransfer(TPramix_NetworkDevice& device) : FDevice(device) {}

    bool Start(std::int32_t length, std::int32_t offset, bool encrypted);
    bool Continue(const std::string& data);
    bool Stop();
    // Drops the connection of a transfer under way without waiting for an answer.
    void Abort();
    // Bytes sent by Continue since the last Start.
    std::int32_t Total() const { return FTotal; }
    // The request header; `endpoint` is the server endpoint (may be empty).
    static std::string Header(bool encrypted, const std::string& endpoint, std::int32_t length,
                              std::int32_t offset);

private:
    bool Connected() const { return FClient && FClient->Connected(); }

    TPramix_NetworkDevice& FDevice;
    std::unique_ptr<TTCPClient> FClient;
    std::int32_t FTotal = 0;
    // The length the header announced.
    std::int32_t FLength = 0;
};
