/*
 * Keeps a list of the connections in use and a stop flag that is never reset, both changed under
 * one lock. A request is therefore either in the list when Stop walks it or finds the flag set
 * when it registers.
 */
#include "net/RequestStop.h"

#include "net/TCPConnection.h"

#include <algorithm>

void TPramix_RequestStop::Stop() {
    std::lock_guard<std::mutex> guard(FLock);
    FStopped = true;
    for (TTCPConnection* connection : FConnections)
        connection->Disconnect();
}

TPramix_RequestStop::TScope::TScope(TPramix_RequestStop& stop, TTCPConnection& connection)
    : FStop(stop), FConnection(connection) {
    std::lock_guard<std::mutex> guard(FStop.FLock);
    if (FStop.FStopped)
        FConnection.Disconnect();
    FStop.FConnections.push_back(&FConnection);
}

TPramix_RequestStop::TScope::~TScope() {
    std::lock_guard<std::mutex> guard(FStop.FLock);
    auto& connections = FStop.FConnections;
    connections.erase(std::remove(connections.begin(), connections.end(), &FConnection),
                      connections.end());
}
