#pragma once
// Lets the owner of a network device end the requests that its jobs (the
// TRYBABY probe, the hardware-feature read) are waiting on: a connected
// request registers for the time of its request; Stop drops every registered
// connection, which wakes a read waiting on it, and every request that
// registers afterwards is dropped at once. Thread-safe.

#include <atomic>
#include <mutex>
#include <vector>

class TTCPConnection;

class TPramix_RequestStop {
public:
    void Stop();
    bool Stopped() const { return FStopped; }

    // Registers a connected request until the scope ends.
    class TScope {
    public:
        TScope(TPramix_RequestStop& stop, TTCPConnection& connection);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TPramix_RequestStop& FStop;
        TTCPConnection& FConnection;
    };

private:
    std::mutex FLock;
    std::atomic<bool> FStopped = false;
    std::vector<TTCPConnection*> FConnections; // guarded by FLock
};
