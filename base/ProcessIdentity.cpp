#include "base/ProcessIdentity.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

std::int64_t ProcessStartTicks(std::int64_t pid) {
    if (pid <= 0)
        return -1;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return -1;
    // The command name (field 2) may hold spaces and parentheses: the fields
    // after it start behind its last ')'. The start time is field 22.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int number = 3; number < 22; ++number)
        if (!(fields >> field))
            return -1;
    std::int64_t ticks = -1;
    if (!(fields >> ticks))
        return -1;
    return ticks;
}

TProcessIdentity OwnProcess() {
    const std::int64_t pid = ::getpid();
    return {pid, ProcessStartTicks(pid)};
}

bool ProcessIsRunning(const TProcessIdentity& identity) {
    const std::int64_t ticks = ProcessStartTicks(identity.Pid);
    return ticks >= 0 && ticks == identity.StartTicks;
}

std::string OwnNetworkNamespace() {
    char link[PATH_MAX];
    const ssize_t length = readlink("/proc/self/ns/net", link, sizeof link - 1);
    if (length <= 0)
        return {};
    return std::string(link, static_cast<std::size_t>(length));
}

bool NetworkNamespaceInUse(const std::string& networkSpace) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char link[PATH_MAX];
        const std::string path = entry.path().string() + "/ns/net";
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length > 0 && networkSpace == std::string(link, static_cast<std::size_t>(length)))
            return true;
    }
    return false;
}
