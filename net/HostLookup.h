#pragma once
// Host-name lookup and reachability through the system's nslookup and ping
// programs, run as child processes with their output captured.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The addresses that nslookup reports for the host, in output order, without
// the local resolver's. No value when the lookup could not be run; `error`
// then says why.
std::optional<std::vector<std::string>> GetIPFromHost(const std::string& hostName,
                                                      std::string& error);

// The address when the lookup yields exactly one, otherwise empty.
std::string GetSingleIPFromHost(const std::string& hostName);

// GetSingleIPFromHost for every host, the lookups running concurrently;
// the results in the order of the hosts.
std::vector<std::string> GetSingleIPFromHosts(const std::vector<std::string>& hostNames);

// True when the address answered one ping within timeoutMs (rounded to whole
// seconds, at least one). `message` is always returned empty.
bool Ping(const std::string& address, std::uint32_t timeoutMs, std::string& message);
