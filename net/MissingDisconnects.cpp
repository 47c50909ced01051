/*
 * Holds one process-wide list of entries that belong to devices, with a mutex around each access.
 * Add appends to it, and TakeForUser moves the entries of one device and user out, so they are
 * gone unless the caller adds them again. The entry text is the whole record: Entry writes user
 * and port into it, PortOf reads the port back.
 */
#include "net/MissingDisconnects.h"

#include "base/HexText.h"

#include <algorithm>
#include <mutex>

namespace {

struct TMissing {
    std::string Device;
    std::string Entry;
};

// Not recursive: code that holds it must not call Add, Empty or TakeForUser.
std::mutex ListLock;
std::vector<TMissing>& List() {
    static std::vector<TMissing> list; // created on first use, never emptied by a close
    return list;
}

} // namespace

std::string TPramix_MissingDisconnects::Entry(std::uint8_t user, std::uint16_t port) {
    return "UserID=" + std::to_string(user) + "Port=" + IntToHex(port, 4);
}

std::uint16_t TPramix_MissingDisconnects::PortOf(const std::string& entry) {
    if (entry.size() < 4)
        return 0;
    // "UserID=2Port=1F90" gives 0x1F90 = 8080. std::stoul throws when the four characters do not
    // begin with a hex number.
    return static_cast<std::uint16_t>(std::stoul(entry.substr(entry.size() - 4), nullptr, 16));
}

void TPramix_MissingDisconnects::Add(const std::string& device, const std::string& entry) {
    std::lock_guard<std::mutex> guard(ListLock);
    List().push_back({device, entry});
}

bool TPramix_MissingDisconnects::Empty(const std::string& device) {
    std::lock_guard<std::mutex> guard(ListLock);
    const std::vector<TMissing>& list = List();
    return std::none_of(list.begin(), list.end(),
                        [&](const TMissing& missing) { return missing.Device == device; });
}

std::vector<std::string> TPramix_MissingDisconnects::TakeForUser(const std::string& device,
                                                                 std::uint8_t user) {
    // "Port=" closes the number, so user 2 does not match an entry of user 21.
    const std::string prefix = "UserID=" + std::to_string(user) + "Port=";
    std::lock_guard<std::mutex> guard(ListLock);
    std::vector<std::string> taken;
    std::vector<TMissing>& list = List();
    for (auto it = list.begin(); it != list.end();) {
        if (it->Device == device && it->Entry.rfind(prefix, 0) == 0) {
            taken.push_back(it->Entry);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}
