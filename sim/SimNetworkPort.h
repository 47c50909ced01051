#pragma once
// The network front end of a simulated device: the request port (1024) on
// the device's address, and one data connection per registered user back to
// the tool's data server, over which the device streams its data.

#include "net/TCPServer.h"
#include "sim/SimDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TSimNetworkPort {
public:
    static constexpr std::uint16_t RequestPort = 1024;

    TSimNetworkPort(TSimDevice& device, std::uint32_t streamIntervalMs = 100);
    ~TSimNetworkPort();
    TSimNetworkPort(const TSimNetworkPort&) = delete;
    TSimNetworkPort& operator=(const TSimNetworkPort&) = delete;

    // Listens on the device's address; false with a text in `error`.
    bool Start(std::string& error, std::uint16_t port = RequestPort);
    void Stop();
    // Data connections that are up.
    std::size_t DataConnections() const;
    // Closes every data connection now, as a device that drops them does.
    void DropDataConnections();

private:
    struct TDataLink;
    void Serve(TTCPConnection& connection);
    void ReceiveBlock(TTCPConnection& connection, std::uint32_t length);
    void Apply(const TSimAnswer& answer);
    void OpenData(std::uint8_t user, const TSimEndpoint& endpoint);
    void CloseData(std::uint8_t user);
    void RunData(TDataLink& link, std::uint8_t user, TSimEndpoint endpoint);

    TSimDevice& FDevice;
    const std::uint32_t FIntervalMs;
    // A data connection was closed by the DropFirstDataAfter switch.
    std::atomic<bool> FFirstDataDropped = false;
    TTCPServer FServer;
    mutable std::mutex FLock;
    std::map<std::uint8_t, std::unique_ptr<TDataLink>> FLinks;
};
