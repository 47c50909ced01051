#include "net/HostLookup.h"

#include "base/ChildProcess.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <thread>

namespace {

// The longest host name that DNS can carry, in its dotted text form, and its
// longest label.
constexpr std::size_t MaxHostNameLength = 253;
constexpr std::size_t MaxLabelLength = 63;

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLabelCharacter(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool IsValidLabel(std::string_view label) {
    return !label.empty() && label.size() <= MaxLabelLength && label.front() != '-' &&
           label.back() != '-' && std::all_of(label.begin(), label.end(), IsLabelCharacter);
}

std::string LimitText(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

// One run of the system resolver (getaddrinfo: /etc/hosts, DNS, whatever
// nsswitch.conf names), shared between the thread that runs it and the one
// that waits for it.
class TLookup {
public:
    enum class EOutcome { Done, Stopped, TimedOut };

    ~TLookup() {
        if (FAnswers != nullptr)
            freeaddrinfo(FAnswers);
    }

    void Run(const std::string& hostName) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* answers = nullptr;
        const int result = getaddrinfo(hostName.c_str(), nullptr, &hints, &answers);
        const std::lock_guard guard(FLock);
        FResult = result;
        FAnswers = answers;
        FDone = true;
        FDoneEvent.notify_all();
    }

    EOutcome Wait(std::stop_token stop, std::chrono::milliseconds limit) {
        std::unique_lock lock(FLock);
        const bool done = FDoneEvent.wait_for(lock, stop, limit, [this] { return FDone; });
        if (done)
            return EOutcome::Done;
        return stop.stop_requested() ? EOutcome::Stopped : EOutcome::TimedOut;
    }

    // After Done: the IPv4 addresses in the resolver's order, each once; an
    // empty list for a name that is not known, none for a lookup that failed.
    std::optional<std::vector<std::string>> Answer(const std::string& hostName,
                                                   std::string& error) const {
        const std::lock_guard guard(FLock);
        if (FResult == EAI_NONAME || FResult == EAI_NODATA)
            return std::vector<std::string>{};
        if (FResult != 0) {
            error = "Error: lookup of " + hostName + " failed: " + gai_strerror(FResult);
            return std::nullopt;
        }
        std::vector<std::string> addresses;
        for (const addrinfo* answer = FAnswers; answer != nullptr; answer = answer->ai_next) {
            if (answer->ai_family != AF_INET || answer->ai_addr == nullptr)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr)
                continue;
            if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
                addresses.emplace_back(text);
        }
        return addresses;
    }

private:
    mutable std::mutex FLock;
    std::condition_variable_any FDoneEvent;
    bool FDone = false;
    int FResult = 0;
    addrinfo* FAnswers = nullptr;
};

} // namespace

bool IsIPv4AddressText(const std::string& text) {
    // inet_pton takes exactly four decimal numbers without leading zeros.
    in_addr address{};
    return text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool IsValidHostName(const std::string& name) {
    std::string_view rest(name);
    if (!rest.empty() && rest.back() == '.')
        rest.remove_suffix(1); // the root
    if (rest.empty() || rest.size() > MaxHostNameLength)
        return false;
    std::string_view label;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        label = rest.substr(0, dot);
        if (!IsValidLabel(label))
            return false;
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        if (dot != std::string_view::npos && rest.empty())
            return false; // a dot at the end of a dot: an empty label
    }
    return !std::all_of(label.begin(), label.end(), IsDecimalDigit);
}

bool IsValidHostText(const std::string& host) {
    return IsIPv4AddressText(host) || IsValidHostName(host);
}

std::vector<std::string> PingArguments(const std::string& address, std::uint32_t timeoutMs) {
    std::uint32_t seconds = timeoutMs / 1000;
    const std::uint32_t rest = timeoutMs % 1000;
    if (rest > 500 || (rest == 500 && seconds % 2 == 1))
        ++seconds;
    seconds = std::max<std::uint32_t>(seconds, 1);
    return {"-c 1", "-W " + std::to_string(seconds), address};
}

bool PingOutputShowsReply(const std::string& output) {
    const std::size_t firstEnd = output.find('\n');
    if (firstEnd == std::string::npos)
        return false;
    const std::size_t secondStart = firstEnd + 1;
    return secondStart < output.size() && output[secondStart] != '\n';
}

std::optional<std::vector<std::string>> GetIPFromHost(const std::string& hostName,
                                                      std::string& error, std::stop_token stop,
                                                      std::chrono::milliseconds limit) {
    error.clear();
    if (hostName.size() > MaxHostNameLength) {
        error = "Error: host name longer than " + std::to_string(MaxHostNameLength) + " characters";
        return std::nullopt;
    }
    if (!IsValidHostText(hostName)) {
        error = "Error: invalid host name " + hostName;
        return std::nullopt;
    }
    // The resolver may block far beyond the limit (a silent name server): it
    // runs on a thread of its own, which is left to end by itself when the
    // limit or a stop comes first.
    const auto lookup = std::make_shared<TLookup>();
    std::thread([lookup, hostName] { lookup->Run(hostName); }).detach();
    const TLookup::EOutcome outcome = lookup->Wait(stop, limit);
    if (outcome == TLookup::EOutcome::Stopped) {
        error = "Error: lookup stopped";
        return std::nullopt;
    }
    if (outcome == TLookup::EOutcome::TimedOut) {
        error = "Error: no answer to the lookup of " + hostName + " within " + LimitText(limit);
        return std::nullopt;
    }
    return lookup->Answer(hostName, error);
}

std::string GetSingleIPFromHost(const std::string& hostName, std::stop_token stop) {
    std::string error;
    const auto addresses = GetIPFromHost(hostName, error, std::move(stop));
    if (!addresses || addresses->size() != 1)
        return {};
    return addresses->front();
}

bool Ping(const std::string& address, std::uint32_t timeoutMs, std::string& message) {
    message.clear();
    if (!IsValidHostText(address))
        return false;
    const TChildProcessResult ping = RunChildProcess("ping", PingArguments(address, timeoutMs));
    return ping.Started && PingOutputShowsReply(ping.Output);
}
