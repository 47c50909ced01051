#pragma once
// Host-name lookup through the system resolver (getaddrinfo, so /etc/hosts,
// DNS or whatever the system is set up for) and reachability through the
// system's ping program, run as a child process with its output captured.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// A lookup that has no answer within this limit (a resolver kept waiting by
// a silent name server) is given up, so that no command waits for ever.
constexpr std::chrono::milliseconds HostLookupLimit{30000};

// The IPv4 addresses of the host in the resolver's order, each once,
// loopback addresses included; an empty list when the host is not known. No
// value when the lookup failed, the host text is refused (see
// IsValidHostText), `stop` was requested ("Error: lookup stopped") or
// `limit` passed without an answer ("Error: no answer to the lookup of HOST
// within 30 s"); `error` then says why.
std::optional<std::vector<std::string>>
GetIPFromHost(const std::string& hostName, std::string& error, std::stop_token stop = {},
              std::chrono::milliseconds limit = HostLookupLimit);

// The address when the lookup yields exactly one, otherwise empty (also when
// it was stopped).
std::string GetSingleIPFromHost(const std::string& hostName, std::stop_token stop = {});

// True when the address answered one ping within timeoutMs (rounded to whole
// seconds, at least one). A refused address text (see IsValidHostText) or a
// missing ping program counts as no answer. `message` is always returned empty.
bool Ping(const std::string& address, std::uint32_t timeoutMs, std::string& message);

// Building blocks of the functions above, pure and without side effects.

// True for a text that may be looked up or handed to ping as a host: an IPv4
// address (IsIPv4AddressText) or a host name (IsValidHostName). Neither can
// start with "-", which they would read as an option.
bool IsValidHostText(const std::string& host);

// Exactly an IPv4 address in dotted decimal ("10.0.0.5"): four numbers from 0
// to 255 without leading zeros, nothing before or after; the form that the
// connections and ping read the same way.
bool IsIPv4AddressText(const std::string& text);

// A host name: labels of 1 to 63 letters, digits and hyphens, neither starting
// nor ending with a hyphen, joined by single dots (one dot may end the name),
// at most 253 characters, the last label not all digits (so that it cannot be
// taken for an address).
bool IsValidHostName(const std::string& name);

// The argument vector for one ping of the address: "-c 1", "-W <seconds>".
// The seconds are timeoutMs / 1000 rounded half to even, at least 1.
std::vector<std::string> PingArguments(const std::string& address, std::uint32_t timeoutMs);

// True when ping's output reports a reply: its second line is not empty.
bool PingOutputShowsReply(const std::string& output);
