#include "net/MissingDisconnects.h"

#include "base/HexText.h"

#include <mutex>

namespace {

std::mutex ListLock;
std::vector<std::string>& List() {
    static std::vector<std::string> list; // created on first use, never emptied by a close
    return list;
}

} // namespace

std::string TPramix_MissingDisconnects::Entry(std::uint8_t user, std::uint16_t port) {
    return "UserID=" + std::to_string(user) + "Port=" + IntToHex(port, 4);
}

std::uint16_t TPramix_MissingDisconnects::PortOf(const std::string& entry) {
    if (entry.size() < 4)
        return 0;
    return static_cast<std::uint16_t>(std::stoul(entry.substr(entry.size() - 4), nullptr, 16));
}

void TPramix_MissingDisconnects::Add(const std::string& entry) {
    std::lock_guard<std::mutex> guard(ListLock);
    List().push_back(entry);
}

bool TPramix_MissingDisconnects::Empty() {
    std::lock_guard<std::mutex> guard(ListLock);
    return List().empty();
}

std::vector<std::string> TPramix_MissingDisconnects::Entries() {
    std::lock_guard<std::mutex> guard(ListLock);
    return List();
}

std::vector<std::string> TPramix_MissingDisconnects::TakeForUser(std::uint8_t user) {
    const std::string prefix = "UserID=" + std::to_string(user) + "Port=";
    std::lock_guard<std::mutex> guard(ListLock);
    std::vector<std::string> taken;
    std::vector<std::string>& list = List();
    for (auto it = list.begin(); it != list.end();) {
        if (it->rfind(prefix, 0) == 0) {
            taken.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}
