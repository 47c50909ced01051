/*
 * Answers one request per TCP connection by handing its fields to the simulated device, writing
 * back the device's answer and then closing or opening the user's data connection as that answer
 * asks. A data connection runs the other way: a thread per user connects out to the tool and sends
 * stream bytes at an interval until it is stopped, a write fails or a fault option ends it. FLock
 * guards the map of these links, and each link's own lock guards its stop flag. Threads are joined
 * only after FLock is released.
 */
#include "sim/SimNetworkPort.h"

#include "net/TCPClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <vector>

namespace {

constexpr std::uint32_t RequestReadMs = 2000;
constexpr std::uint32_t BlockReadMs = 10000;
constexpr std::uint32_t ConnectMs = 2000;

// Builds the value from the highest byte down: 10 27 00 00 gives 0x2710, which is 10000. Four
// bytes must exist from `pos`; Serve makes sure of that by asking for all 8 first.
std::uint32_t LittleEndianWord(const std::string& bytes, std::size_t pos) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[pos + static_cast<std::size_t>(i)]);
    return value;
}

TSimEndpoint EndpointOf(const std::string& bytes) {
    TSimEndpoint endpoint;
    if (bytes.size() < 7 || bytes[4] != ':')
        return endpoint;
    for (std::size_t i = 0; i < 4; ++i)
        endpoint.Address[i] = static_cast<std::uint8_t>(bytes[i]);
    endpoint.Port = static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[5]) << 8) |
                                               static_cast<std::uint8_t>(bytes[6]));
    return endpoint;
}

std::string AddressText(const TSimEndpoint& endpoint) {
    const std::string text = endpoint.Text();
    return text.substr(0, text.find(':'));
}

} // namespace

struct TSimNetworkPort::TDataLink {
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Wake;
    bool StopRequested = false; // guarded by Lock
    // Atomic because DataConnections reads it without taking this link's Lock.
    std::atomic<bool> Up = false;
};

TSimNetworkPort::TSimNetworkPort(TSimDevice& device, std::uint32_t streamIntervalMs)
    : FDevice(device), FIntervalMs(streamIntervalMs),
      FServer({[](TTCPConnection&) {}, [this](TTCPConnection& c) { Serve(c); },
               [](TTCPConnection&) {}}) {}

TSimNetworkPort::~TSimNetworkPort() {
    Stop();
}

bool TSimNetworkPort::Start(std::string& error, std::uint16_t port) {
    return FServer.Activate(FDevice.Options().Address, port, error);
}

// The server goes first, because a request served after the drop could add a link whose thread
// nobody joins, and destroying a joinable thread ends the process.
void TSimNetworkPort::Stop() {
    FServer.Deactivate();
    DropDataConnections();
}

// Counts by the flag and not by map size: a link that is still connecting, failed to connect or
// has ended stays in the map until CloseData removes it.
std::size_t TSimNetworkPort::DataConnections() const {
    std::lock_guard<std::mutex> guard(FLock);
    std::size_t count = 0;
    for (const auto& [user, link] : FLinks)
        count += link->Up ? 1 : 0;
    return count;
}

// One request per connection: read it, answer it, close.
void TSimNetworkPort::Serve(TTCPConnection& connection) {
    std::string head;
    if (connection.ReadBytes(head, 8, RequestReadMs) != TTCPReadResult::Done ||
        !FDevice.Answering()) {
        connection.Disconnect();
        return;
    }
    const std::string keyword = head.substr(0, 3);
    if (keyword == "CMD" || keyword == "BLK" || keyword == "BLO") {
        // The endpoint (7 bytes) is present unless a blank follows at once.
        std::string rest;
        if (connection.ReadBytes(rest, 1, RequestReadMs) != TTCPReadResult::Done) {
            connection.Disconnect();
            return;
        }
        std::string endpointBytes;
        // The byte just read is either the blank or the first endpoint byte. In the second case 7
        // more are read: the other 6 of the endpoint and the separator after it, which is cut off.
        if (rest != " ") {
            std::string more;
            connection.ReadBytes(more, 7, RequestReadMs);
            endpointBytes = rest + more.substr(0, 6);
        }
        const TSimEndpoint endpoint = EndpointOf(endpointBytes);
        if (keyword == "CMD") {
            std::string length, command;
            connection.ReadBytes(length, 1, RequestReadMs);
            if (!length.empty())
                connection.ReadBytes(command, static_cast<std::uint8_t>(length[0]), RequestReadMs);
            const TSimAnswer answer = FDevice.Command(endpoint, command);
            // The answer goes out before Apply, which may have to wait for an old data thread to
            // end.
            connection.Write(answer.Bytes);
            Apply(answer);
        } else {
            std::string numbers;
            connection.ReadBytes(numbers, 8, RequestReadMs);
            if (numbers.size() == 8) {
                const std::uint32_t length = LittleEndianWord(numbers, 0);
                const std::string answer =
                    FDevice.BlockStart(length, LittleEndianWord(numbers, 4), keyword == "BLO");
                connection.Write(answer);
                // Block data follows on the same connection only after this exact answer; with any
                // other the connection just closes.
                if (answer == "ok\r\n")
                    ReceiveBlock(connection, length);
            }
        }
    } else {
        // CONNECT, DISCONN, TRYBABY: keyword, user digit, endpoint or nothing, CR LF.
        const char digit = head[7];
        const int userDigit = digit >= '0' && digit <= '3' ? digit - '0' : -1;
        std::string tail;
        // Two bytes tell the forms apart: CR LF means no endpoint, anything else is its start.
        // Then 7 more complete the endpoint's 7 bytes and the CR LF.
        connection.ReadBytes(tail, 2, RequestReadMs);
        if (tail != "\r\n") {
            std::string more;
            connection.ReadBytes(more, 7, RequestReadMs);
            tail += more;
        }
        const TSimEndpoint endpoint = EndpointOf(tail);
        const std::string word = head.substr(0, 7);
        const TSimAnswer answer = word == "CONNECT"   ? FDevice.Connect(userDigit, endpoint)
                                  : word == "DISCONN" ? FDevice.Disconnect(userDigit, endpoint)
                                  : word == "TRYBABY" ? FDevice.Try(userDigit, endpoint)
                                                      : TSimAnswer{"??\r\n", false, false, 0, {}};
        connection.Write(answer.Bytes);
        Apply(answer);
    }
    connection.Disconnect();
}

// The data of a block and the final answer; with the fault switch the device
// resets the connection instead after so many bytes.
void TSimNetworkPort::ReceiveBlock(TTCPConnection& connection, std::uint32_t length) {
    const std::int64_t resetAfter = FDevice.Options().BlockResetAfter;
    std::string data;
    std::uint32_t received = 0;
    while (received < length &&
           connection.ReadAvailable(data, BlockReadMs) == TTCPReadResult::Done) {
        // A negative limit turns the fault off. With a limit of 1000, 600 bytes received and 512
        // just read, 1112 passes the limit, so only the first 400 are kept. `received` stays below
        // a positive limit here, so the subtraction cannot go negative.
        if (resetAfter >= 0 && received + data.size() >= static_cast<std::uint64_t>(resetAfter)) {
            data.resize(static_cast<std::size_t>(resetAfter - received));
            FDevice.BlockData(data);
            FDevice.BlockReset(static_cast<std::uint32_t>(resetAfter));
            // Data that arrives after the shutdown makes the system answer with a reset.
            connection.Disconnect();
            return;
        }
        received += static_cast<std::uint32_t>(data.size());
        FDevice.BlockData(data);
    }
    // Also reached when a read fails or times out before `length` bytes came; the device then
    // words the answer from what it was given.
    connection.Write(FDevice.BlockStop());
}

// Closing comes before opening, so an answer that asks for both for one user ends with the new
// connection in place.
void TSimNetworkPort::Apply(const TSimAnswer& answer) {
    if (answer.CloseData)
        CloseData(answer.User);
    if (answer.OpenData)
        OpenData(answer.User, answer.Data);
}

void TSimNetworkPort::OpenData(std::uint8_t user, const TSimEndpoint& endpoint) {
    // Must run before FLock is taken, since CloseData locks the same non-recursive mutex.
    CloseData(user);
    std::lock_guard<std::mutex> guard(FLock);
    auto link = std::make_unique<TDataLink>();
    // The thread keeps this plain pointer. It stays valid when the unique_ptr moves into the map,
    // and CloseData joins the thread before the link is destroyed.
    TDataLink* raw = link.get();
    link->Thread = std::thread([this, raw, user, endpoint] { RunData(*raw, user, endpoint); });
    FLinks[user] = std::move(link);
}

// The users are copied first because CloseData takes FLock itself and erases from the map being
// walked.
void TSimNetworkPort::DropDataConnections() {
    std::vector<std::uint8_t> users;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (const auto& [user, link] : FLinks)
            users.push_back(user);
    }
    for (const std::uint8_t user : users)
        CloseData(user);
}

// Takes the link out of the map under FLock but joins without it, so a thread busy connecting or
// writing does not block the other users' links. An unknown user is ignored.
void TSimNetworkPort::CloseData(std::uint8_t user) {
    std::unique_ptr<TDataLink> link;
    {
        std::lock_guard<std::mutex> guard(FLock);
        const auto it = FLinks.find(user);
        if (it == FLinks.end())
            return;
        link = std::move(it->second);
        FLinks.erase(it);
    }
    {
        // Setting the flag under the lock keeps the wake-up from falling between the thread's
        // check and its wait, which would cost a whole interval.
        std::lock_guard<std::mutex> guard(link->Lock);
        link->StopRequested = true;
    }
    link->Wake.notify_all();
    link->Thread.join();
}

// The body of a link's thread. It holds link.Lock except during the wait at the end of each round,
// so a stop request takes effect there. The early returns leave Up false.
void TSimNetworkPort::RunData(TDataLink& link, std::uint8_t user, TSimEndpoint endpoint) {
    // A simulated device connects to loopback servers only, whatever a
    // request names.
    if (endpoint.Address[0] != 127)
        return;
    TTCPClient client(AddressText(endpoint), endpoint.Port);
    client.SetBindAddress(FDevice.Options().Address);
    if (!client.Connect(ConnectMs))
        return;
    link.Up = true;
    const TSimOptions& options = FDevice.Options();
    std::int64_t sent = 0;
    bool forgotten = false;
    std::unique_lock<std::mutex> lock(link.Lock);
    while (!link.StopRequested && client.Connected()) {
        // Past this limit the connection stays open but carries nothing more, and the device
        // forgets the user once. Limits are checked between writes, so the last write may
        // overshoot them.
        const bool lost = options.SilenceAfter >= 0 && sent >= options.SilenceAfter;
        if (lost && !forgotten) {
            FDevice.ForgetUser(user);
            forgotten = true;
        }
        if (!lost && !FDevice.Silent()) {
            const std::string bytes = FDevice.NextStreamBytes(user);
            if (!client.Write(bytes, 2000))
                break;
            sent += static_cast<std::int64_t>(bytes.size());
            if (options.DropDataAfter >= 0 && sent >= options.DropDataAfter)
                break;
            // The exchange comes last in the condition, so the flag is used up only by a
            // connection that reached the limit; later connections of this port then go on
            // undisturbed.
            if (options.DropFirstDataAfter >= 0 && sent >= options.DropFirstDataAfter &&
                !FFirstDataDropped.exchange(true))
                break;
        }
        link.Wake.wait_for(lock, std::chrono::milliseconds(FIntervalMs),
                           [&] { return link.StopRequested; });
    }
    lock.unlock();
    client.Disconnect();
    // The device is told before Up is cleared, so whoever sees the count fall finds the loss
    // already reported.
    FDevice.DataConnectionLost(user);
    link.Up = false;
}
