#include "firmware/SessionEnvironment.h"

#include "base/ThreadIdle.h"
#include "base/TickCount.h"
#include "net/HostLookup.h"

#include <cstdlib>

std::uint64_t TPramixSystemEnvironment::TickCount() {
    return GetTickCount64();
}

void TPramixSystemEnvironment::Sleep(std::uint32_t ms) {
    IdleSleep(ms);
}

bool TPramixSystemEnvironment::Ping(const std::string& address, std::uint32_t timeoutMs,
                                    std::string& message) {
    // The leading :: picks the free function; without it the method would call itself without end.
    if (::Ping(address, timeoutMs, message))
        return true;
    if (message.empty())
        message = " no answer from " + address;
    return false;
}

std::optional<std::vector<std::string>>
TPramixSystemEnvironment::LookupHost(const std::string& host, std::string& error) {
    return GetIPFromHost(host, error);
}

std::optional<std::string> TPramixSystemEnvironment::Variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable set to an empty text still counts as set and gives an empty string, not nullopt.
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}
