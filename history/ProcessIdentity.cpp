#include "history/ProcessIdentity.h"

#include <fstream>
#include <sstream>
#include <string>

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
