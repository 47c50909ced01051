#include "net/HostLookup.h"

#include "base/ChildProcess.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <string_view>
#include <system_error>

namespace {

// The longest host name that DNS can carry, in its dotted text form, and its
// longest label.
constexpr std::size_t MaxHostNameLength = 253;
constexpr std::size_t MaxLabelLength = 63;
// nslookup gives up on a silent name server after about 15 s by itself; a
// lookup that runs on past this limit (a resolver that keeps it waiting) is
// ended, so that no command waits for ever.
constexpr std::chrono::milliseconds LookupLimit{30000};
// Addresses of the local resolver, which nslookup prints besides the answers.
constexpr std::string_view LocalResolverPrefix = "127.0.0.";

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

std::vector<std::string> ParseNslookupOutput(const std::string& output) {
    std::vector<std::string> addresses;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.find("Address") == std::string::npos)
            continue;
        const auto digit = std::find_if(line.begin(), line.end(), IsDecimalDigit);
        if (digit == line.end())
            continue;
        std::string address(digit, line.end());
        address.erase(address.find_last_not_of(" \t\r") + 1);
        // Only an IPv4 answer names a device; this also drops the resolver's
        // "address#port" line and the digits inside an IPv6 answer. Answers in
        // 127.0.0.x are the local resolver's own; 10.127.0.0 may be a device's.
        if (IsIPv4AddressText(address) && address.rfind(LocalResolverPrefix, 0) != 0)
            addresses.push_back(address);
    }
    return addresses;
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
                                                      std::string& error, std::stop_token stop) {
    error.clear();
    if (hostName.size() > MaxHostNameLength) {
        error = "Error: host name longer than " + std::to_string(MaxHostNameLength) + " characters";
        return std::nullopt;
    }
    if (!IsValidHostText(hostName)) {
        error = "Error: invalid host name " + hostName;
        return std::nullopt;
    }
    const TChildProcessResult lookup =
        RunChildProcess("nslookup", {hostName}, std::move(stop), LookupLimit);
    if (lookup.Stopped) {
        error = "Error: lookup stopped";
        return std::nullopt;
    }
    if (lookup.TimedOut) {
        error = "Error: no answer to the lookup of " + hostName + " within " +
                std::to_string(LookupLimit.count() / 1000) + " s";
        return std::nullopt;
    }
    if (!lookup.Started) {
        error = lookup.StartError == ENOENT
                    ? "Error: executable nslookup not found"
                    : "Error: nslookup could not be started: " +
                          std::generic_category().message(lookup.StartError);
        return std::nullopt;
    }
    return ParseNslookupOutput(lookup.Output);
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
