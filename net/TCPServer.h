#pragma once
// A TCP server: listens on a given or system-chosen port and runs each
// accepted connection on a thread of its own, calling the connect handler
// once, the execute handler again and again while the connection lasts (the
// handler waits for data itself, with a timeout), and the disconnect handler
// once at the end.

#include "net/TCPConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class TTCPServer {
public:
    using THandler = std::function<void(TTCPConnection&)>;
    struct THandlers {
        THandler OnConnect;
        THandler OnExecute;
        THandler OnDisconnect;
    };

    explicit TTCPServer(THandlers handlers);
    ~TTCPServer();
    TTCPServer(const TTCPServer&) = delete;
    TTCPServer& operator=(const TTCPServer&) = delete;

    // Listens on address:port (port 0: the system chooses). False with a text
    // in `error` when the socket cannot be bound.
    bool Activate(const std::string& address, std::uint16_t port, std::string& error);
    // Stops listening, drops every connection and waits for their threads,
    // except the calling one when a handler deactivates its own server: no
    // handler of this server runs once it returns.
    void Deactivate();
    bool Active() const;
    std::uint16_t Port() const;
    std::size_t ConnectionCount() const;
    // Drops every connection; their threads end by themselves.
    void DropConnections();

private:
    struct TShared;
    void AcceptLoop();

    THandlers FHandlers;
    std::shared_ptr<TShared> FShared;
    std::thread FAcceptThread;
};
