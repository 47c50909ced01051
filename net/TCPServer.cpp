/*
 * Accepts connections on one thread and serves each on another. The accept thread sleeps in poll
 * on the listening socket and a pipe, through which Deactivate wakes it. Each connection has an
 * entry in the shared list; its thread marks the entry finished, and the accept thread or
 * Deactivate joins it, since a thread cannot join itself. Lock guards the list and the state that
 * callers query.
 */
#include "net/TCPServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

// What the accept thread and the connection threads share; a connection
// thread keeps it alive, so that it may finish after the server has gone.
struct TTCPServer::TShared {
    struct TEntry {
        std::shared_ptr<TTCPConnection> Connection;
        std::thread Thread;
        // Set by the connection's own thread as its last step under Lock; the entry stays until
        // another thread has joined it.
        bool Finished = false;
    };
    mutable std::mutex Lock;
    std::vector<TEntry> Entries;
    int ListenFd = -1;
    int WakePipe[2] = {-1, -1};
    std::uint16_t Port = 0;
    bool Active = false;
};

TTCPServer::TTCPServer(THandlers handlers)
    : FHandlers(std::move(handlers)), FShared(std::make_shared<TShared>()) {}

TTCPServer::~TTCPServer() {
    Deactivate();
}

bool TTCPServer::Activate(const std::string& address, std::uint16_t port, std::string& error) {
    Deactivate();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        error = "invalid address " + address;
        return false;
    }
    // Non-blocking, so that accept4 returns instead of hanging when a client vanishes between poll
    // and accept.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int one = 1;
    // Allows binding the port again soon after a stop, while old connections still linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // getsockname overwrites sa with the bound address, which is how the real port becomes known
    // when port 0 was asked for.
    socklen_t len = sizeof(sa);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        pipe2(FShared->WakePipe, O_CLOEXEC) != 0) {
        error = "Could not bind socket " + address + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
        close(fd);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(FShared->Lock);
        FShared->ListenFd = fd;
        FShared->Port = ntohs(sa.sin_port);
        FShared->Active = true;
    }
    // Started last, because AcceptLoop reads the descriptors without the lock. They stay fixed
    // until Deactivate has joined this thread.
    FAcceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void TTCPServer::AcceptLoop() {
    const std::shared_ptr<TShared> shared = FShared;
    for (;;) {
        pollfd p[2] = {{shared->ListenFd, POLLIN, 0}, {shared->WakePipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before the listening socket, so a stop wins over a client that is waiting. The
        // byte need not be read, as the pipe is closed afterwards.
        if (p[1].revents != 0)
            return;
        const int fd = accept4(shared->ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto connection = std::make_shared<TTCPConnection>(fd);
        std::lock_guard<std::mutex> guard(shared->Lock);
        // Threads that have finished are joined here, so the list stays short.
        for (auto it = shared->Entries.begin(); it != shared->Entries.end();) {
            if (it->Finished) {
                // Joining under Lock cannot deadlock: Finished is set under the same lock, so a
                // thread seen as finished no longer needs it.
                it->Thread.join();
                it = shared->Entries.erase(it);
            } else {
                ++it;
            }
        }
        // Lock is held until the entry has its thread. A connection that ends at once waits for it
        // and so finds its entry to mark.
        shared->Entries.push_back({connection, {}, false});
        // The thread gets copies of the handlers and pointers, not `this`, so it can outlive the
        // server object.
        shared->Entries.back().Thread = std::thread([handlers = FHandlers, shared, connection] {
            handlers.OnConnect(*connection);
            while (connection->Connected())
                handlers.OnExecute(*connection);
            handlers.OnDisconnect(*connection);
            std::lock_guard<std::mutex> guard(shared->Lock);
            for (TShared::TEntry& entry : shared->Entries)
                if (entry.Connection == connection)
                    entry.Finished = true;
        });
    }
}

void TTCPServer::Deactivate() {
    {
        std::lock_guard<std::mutex> guard(FShared->Lock);
        // Makes a repeated call harmless, as when the destructor follows an explicit stop or
        // Activate starts afresh.
        if (!FShared->Active)
            return;
        FShared->Active = false;
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(FShared->WakePipe[1], &wake, 1);
    }
    // Joined without Lock, which the accept thread may need to register a last connection; after
    // this no entry can be added.
    FAcceptThread.join();
    std::vector<TShared::TEntry> entries;
    {
        std::lock_guard<std::mutex> guard(FShared->Lock);
        close(FShared->ListenFd);
        close(FShared->WakePipe[0]);
        close(FShared->WakePipe[1]);
        FShared->ListenFd = FShared->WakePipe[0] = FShared->WakePipe[1] = -1;
        // Taking the entries out lets the threads lock and finish while they are joined below;
        // they simply no longer find their entry.
        entries.swap(FShared->Entries);
    }
    // All connections are dropped before the first join, so the threads wind down together rather
    // than one after another.
    for (TShared::TEntry& entry : entries)
        entry.Connection->Disconnect();
    for (TShared::TEntry& entry : entries) {
        if (entry.Thread.get_id() == std::this_thread::get_id())
            entry.Thread.detach(); // a handler stopping its own server
        else
            entry.Thread.join();
    }
}

bool TTCPServer::Active() const {
    std::lock_guard<std::mutex> guard(FShared->Lock);
    return FShared->Active;
}

std::uint16_t TTCPServer::Port() const {
    std::lock_guard<std::mutex> guard(FShared->Lock);
    return FShared->Port;
}

std::size_t TTCPServer::ConnectionCount() const {
    std::lock_guard<std::mutex> guard(FShared->Lock);
    // Finished entries may wait in the list until the next accept, so they are left out of the
    // count.
    return static_cast<std::size_t>(
        std::count_if(FShared->Entries.begin(), FShared->Entries.end(),
                      [](const TShared::TEntry& e) { return !e.Finished; }));
}

void TTCPServer::DropConnections() {
    std::lock_guard<std::mutex> guard(FShared->Lock);
    for (TShared::TEntry& entry : FShared->Entries)
        entry.Connection->Disconnect();
}
