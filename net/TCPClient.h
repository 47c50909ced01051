#pragma once
// A TCP client: connects to a host and port with a timeout; reads and writes
// are those of TTCPConnection.

#include "net/TCPConnection.h"

#include <cstdint>
#include <string>

class TTCPClient : public TTCPConnection {
public:
    TTCPClient(std::string host, std::uint16_t port);

    // Connects (a connection left over is dropped first). On failure
    // LastErrno holds the error number (ETIMEDOUT when the time ran out).
    bool Connect(std::uint32_t timeoutMs);
    // Before Connect: the connection leaves from this local address.
    void SetBindAddress(const std::string& address) { FBindAddress = address; }

    const std::string& Host() const { return FHost; }
    std::uint16_t Port() const { return FPort; }

private:
    std::string FHost;
    std::uint16_t FPort;
    std::string FBindAddress;
};
