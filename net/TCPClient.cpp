/*
 * Opens a TCP connection without blocking longer than the wait in poll allows. Connect drops the
 * old socket, starts a non-blocking connect, lets FinishConnect wait for the outcome, and hands
 * the socket to the base class only on success.
 */
#include "net/TCPClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

bool MakeAddress(const std::string& host, std::uint16_t port, sockaddr_in& sa) {
    sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Accepts dotted IPv4 text only; a host name is not looked up and gives false.
    return inet_pton(AF_INET, host.c_str(), &sa.sin_addr) == 1;
}

// Waits for a non-blocking connect to finish; the error number or 0.
int FinishConnect(int fd, std::uint32_t timeoutMs) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(timeoutMs));
        if (ready == 0)
            return ETIMEDOUT;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded
        // (0) or why it failed.
        int error = 0;
        socklen_t len = sizeof(error);
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        return error;
    }
}

} // namespace

TTCPClient::TTCPClient(std::string host, std::uint16_t port)
    : FHost(std::move(host)), FPort(port) {}

bool TTCPClient::Connect(std::uint32_t timeoutMs) {
    Release();
    sockaddr_in sa{};
    if (!MakeAddress(FHost, FPort, sa)) {
        SetError(EINVAL);
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        SetError(errno);
        return false;
    }
    int error = 0;
    sockaddr_in local{};
    // Local port 0 lets the system pick the port, so only the address is fixed.
    if (!FBindAddress.empty() &&
        (!MakeAddress(FBindAddress, 0, local) ||
         bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0))
        error = errno != 0 ? errno : EINVAL;
    if (error == 0 && connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0)
        error = errno == EINPROGRESS ? FinishConnect(fd, timeoutMs) : errno;
    if (error != 0) {
        // Attach has not taken the socket yet, so each failure after its creation must close it
        // here.
        close(fd);
        SetError(error);
        return false;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    SetError(0);
    Attach(fd);
    return true;
}
