/*
 * Moves bytes over one socket, with poll doing the waiting and a start tick turning the timeout
 * into one budget for a whole call. The public reads go through ReadOnce, which serves FPending
 * before the socket; ReadLn fills FPending with what followed its line. Disconnect only shuts the
 * socket down, while Release closes the descriptor, so a thread still in poll does not lose it.
 */
#include "net/TCPConnection.h"

#include "base/TickCount.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Milliseconds left of `timeoutMs` since `start`; 0 when it has passed.
int RemainingMs(std::uint64_t start, std::uint32_t timeoutMs) {
    // With a timeout of 1000, 300 ms elapsed leave 700 and 1000 or more leave 0, which makes poll
    // return at once. Comparing before subtracting keeps the unsigned difference from wrapping.
    const std::uint64_t elapsed = GetTickCount64() - start;
    return elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
}

bool SocketName(int fd, bool peer, std::string& address, std::uint16_t& port) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // Only IPv4 names are reported; on failure the caller's address and port stay untouched.
    if (rc != 0 || sa.sin_family != AF_INET)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text));
    address = text;
    port = ntohs(sa.sin_port);
    return true;
}

} // namespace

TTCPConnection::TTCPConnection(int fd) : FFd(fd), FConnected(fd >= 0) {}

TTCPConnection::~TTCPConnection() {
    Release();
}

void TTCPConnection::Attach(int fd) {
    Release();
    FFd = fd;
    // Bytes left over from the old connection must not be read as the start of the new one.
    FPending.clear();
    FConnected = fd >= 0;
}

void TTCPConnection::Release() {
    FConnected = false;
    if (FFd >= 0)
        close(FFd);
    // The -1 keeps a second Release, such as the one in the destructor, from closing a descriptor
    // number that may by then belong to another socket.
    FFd = -1;
}

// The exchange lets only one caller reach shutdown; a connection already marked as ended is left
// alone.
void TTCPConnection::Disconnect() {
    // shutdown, not close: another thread may be waiting in poll on the socket.
    if (FConnected.exchange(false) && FFd >= 0)
        shutdown(FFd, SHUT_RDWR);
}

void TTCPConnection::SetError(int number) {
    FLastErrno = number;
}

std::string TTCPConnection::LastErrorText() const {
    const int number = FLastErrno;
    return number == 0 ? std::string() : std::string(std::strerror(number));
}

// The timeout covers the whole write, however many rounds it takes. After a failure some bytes may
// already have been sent, and the count is not reported; a timeout leaves the connection marked
// connected. Empty input succeeds without looking at the socket.
bool TTCPConnection::Write(const std::string& bytes, std::uint32_t timeoutMs) {
    std::size_t sent = 0;
    const std::uint64_t start = GetTickCount64();
    while (sent < bytes.size()) {
        if (!FConnected) {
            SetError(ENOTCONN);
            return false;
        }
        pollfd p{FFd, POLLOUT, 0};
        const int ready = poll(&p, 1, RemainingMs(start, timeoutMs));
        if (ready == 0) {
            SetError(ETIMEDOUT);
            return false;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            SetError(errno);
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal that
        // would end the process.
        const ssize_t n = send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            SetError(errno);
            FConnected = false;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

TTCPReadResult TTCPConnection::ReadOnce(std::string& out, std::size_t maxLength,
                                        std::uint32_t timeoutMs) {
    // Kept bytes are handed out without waiting, even when the connection has since ended.
    if (!FPending.empty()) {
        const std::size_t take = std::min(maxLength, FPending.size());
        out.append(FPending, 0, take);
        FPending.erase(0, take);
        return TTCPReadResult::Done;
    }
    if (!FConnected)
        return TTCPReadResult::Closed;
    const std::uint64_t start = GetTickCount64();
    for (;;) {
        pollfd p{FFd, POLLIN, 0};
        const int ready = poll(&p, 1, RemainingMs(start, timeoutMs));
        if (ready == 0)
            return TTCPReadResult::Timeout;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            SetError(errno);
            return TTCPReadResult::Failed;
        }
        char buffer[65536];
        // The limit keeps ReadBytes from taking bytes beyond its count. ReadBytes and ReadLn never
        // ask for 0 bytes, which recv would answer with 0 as if the peer had closed.
        const ssize_t n = recv(FFd, buffer, std::min(maxLength, sizeof(buffer)), 0);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            return TTCPReadResult::Done;
        }
        // A shutdown by Disconnect also ends up here: it wakes poll, and recv then returns 0.
        if (n == 0) {
            FConnected = false;
            return TTCPReadResult::Closed;
        }
        if (errno == EINTR || errno == EAGAIN)
            continue;
        SetError(errno);
        FConnected = false;
        return TTCPReadResult::Failed;
    }
}

TTCPReadResult TTCPConnection::ReadBytes(std::string& out, std::size_t n, std::uint32_t timeoutMs) {
    out.clear();
    const std::uint64_t start = GetTickCount64();
    while (out.size() < n) {
        // Each round gets only what is left of the time, so a peer sending single bytes cannot
        // stretch the call.
        const int left = RemainingMs(start, timeoutMs);
        const TTCPReadResult result =
            ReadOnce(out, n - out.size(), static_cast<std::uint32_t>(left));
        if (result != TTCPReadResult::Done)
            return result;
    }
    return TTCPReadResult::Done;
}

TTCPReadResult TTCPConnection::ReadLn(std::string& line, std::uint32_t timeoutMs,
                                      std::size_t maxLength) {
    line.clear();
    const std::uint64_t start = GetTickCount64();
    for (;;) {
        const std::size_t end = line.find('\n');
        if (end != std::string::npos) {
            // If "AB\r\nCD" arrives at once, the line is "AB" and "CD" goes to FPending. It goes
            // in at the front because FPending may still hold later bytes that maxLength kept out
            // of this read.
            FPending.insert(0, line.substr(end + 1));
            line.erase(end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return TTCPReadResult::Done;
        }
        // A line that reaches maxLength without LF is returned as Done, unfinished; its remainder
        // comes with the next read.
        if (line.size() >= maxLength)
            return TTCPReadResult::Done;
        const int left = RemainingMs(start, timeoutMs);
        const TTCPReadResult result =
            ReadOnce(line, maxLength - line.size(), static_cast<std::uint32_t>(left));
        // On a timeout the partial line stays in `line` and is not put back into FPending.
        if (result != TTCPReadResult::Done)
            return result;
    }
}

TTCPReadResult TTCPConnection::ReadAvailable(std::string& out, std::uint32_t timeoutMs,
                                             std::size_t maxLength) {
    out.clear();
    return ReadOnce(out, maxLength, timeoutMs);
}

std::string TTCPConnection::LocalAddress() const {
    return EndName(false).first;
}

std::uint16_t TTCPConnection::LocalPort() const {
    return EndName(false).second;
}

std::string TTCPConnection::PeerAddress() const {
    return EndName(true).first;
}

std::uint16_t TTCPConnection::PeerPort() const {
    return EndName(true).second;
}

std::pair<std::string, std::uint16_t> TTCPConnection::EndName(bool peer) const {
    std::pair<std::string, std::uint16_t> name{"", 0};
    if (FFd < 0 || !SocketName(FFd, peer, name.first, name.second))
        return {"", 0};
    return name;
}
