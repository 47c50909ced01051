#pragma once
// The program-wide list of registrations on network devices that could not
// be removed ("UserID=2Port=1F90"): the next CONNECT refused for the same user
// number repeats the DISCONN with the old port. Thread-safe.

#include <cstdint>
#include <string>
#include <vector>

class TPramix_MissingDisconnects {
public:
    // "UserID=" + user + "Port=" + 4 hex digits of the port.
    static std::string Entry(std::uint8_t user, std::uint16_t port);
    // The server port named by the last four characters of an entry.
    static std::uint16_t PortOf(const std::string& entry);

    static void Add(const std::string& entry);
    static bool Empty();
    static std::vector<std::string> Entries();
    // Removes the entries for `user` and returns them, in list order.
    static std::vector<std::string> TakeForUser(std::uint8_t user);
};
