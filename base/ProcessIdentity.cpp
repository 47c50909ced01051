#include "base/ProcessIdentity.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unistd.h>

std::uint64_t ProcessStartTime(pid_t pid) {
    if (pid <= 0)
        return 0;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks and parentheses itself:
    // the fields after it are counted from the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int number = 3; number <= 22; ++number)
        if (!(fields >> field))
            return 0;
    try {
        return std::stoull(field);
    } catch (const std::exception&) {
        return 0;
    }
}

TProcessIdentity OwnProcess() {
    const pid_t pid = getpid();
    return {pid, ProcessStartTime(pid)};
}

bool ProcessRuns(const TProcessIdentity& process) {
    const std::uint64_t start = ProcessStartTime(process.Pid);
    return start != 0 && start == process.StartTime;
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
