#pragma once
// One TCP connection over a POSIX socket: writes and reads that wait with
// poll and never longer than their timeout. A connection may be dropped from
// another thread (Disconnect), which wakes a read that is waiting on it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// How a read ended.
enum class TTCPReadResult {
    Done,    // the wanted bytes or line arrived
    Timeout, // not all of them within the time
    Closed,  // the peer closed the connection (or it was dropped)
    Failed,  // a socket error; LastErrno and LastErrorText say which
};

class TTCPConnection {
public:
    // Takes ownership of a connected socket (-1: not connected).
    explicit TTCPConnection(int fd = -1);
    virtual ~TTCPConnection();
    TTCPConnection(const TTCPConnection&) = delete;
    TTCPConnection& operator=(const TTCPConnection&) = delete;

    bool Connected() const { return FConnected; }
    // Shuts the connection down in both directions; the socket is released
    // by the destructor or the next connect. Safe from any thread.
    void Disconnect();

    // Writes all bytes, waiting at most timeoutMs for room each time.
    bool Write(const std::string& bytes, std::uint32_t timeoutMs = 10000);
    // Exactly n bytes into `out` (what arrived stays in `out` on a timeout).
    TTCPReadResult ReadBytes(std::string& out, std::size_t n, std::uint32_t timeoutMs);
    // One line up to LF, without its CR LF; at most maxLength bytes are taken.
    TTCPReadResult ReadLn(std::string& line, std::uint32_t timeoutMs, std::size_t maxLength = 4096);
    // Whatever arrives within timeoutMs, at most maxLength bytes; Done when
    // there was anything, else Timeout.
    TTCPReadResult ReadAvailable(std::string& out, std::uint32_t timeoutMs,
                                 std::size_t maxLength = 65536);

    // Address and port of each end; empty and 0 when there is no socket.
    std::string LocalAddress() const;
    std::uint16_t LocalPort() const;
    std::string PeerAddress() const;
    std::uint16_t PeerPort() const;

    // Read timeout kept for the user of a server connection.
    std::uint32_t ReadTimeoutMs() const { return FReadTimeoutMs; }
    void SetReadTimeoutMs(std::uint32_t ms) { FReadTimeoutMs = ms; }

    int LastErrno() const { return FLastErrno; }
    std::string LastErrorText() const;

protected:
    // Replaces the socket (closing an old one) and marks it connected.
    void Attach(int fd);
    void Release();
    void SetError(int number);

private:
    // Address and port of one end of the socket.
    std::pair<std::string, std::uint16_t> EndName(bool peer) const;
    // Reads what is there after waiting up to timeoutMs; appends to `out`.
    TTCPReadResult ReadOnce(std::string& out, std::size_t maxLength, std::uint32_t timeoutMs);

    int FFd;
    std::atomic<bool> FConnected;
    std::atomic<std::uint32_t> FReadTimeoutMs = 1000;
    std::atomic<int> FLastErrno = 0;
    std::string FPending; // bytes read past the end of a line
};
