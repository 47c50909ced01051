#pragma once
// The program's list of registrations on network devices that could not be
// removed ("UserID=2Port=1F90"), each kept for the device that holds it (its
// IPv4 address): the next CONNECT to that device refused for the same user
// number repeats the DISCONN with the old port. Several devices may be open
// side by side, and their user numbers overlap. Thread-safe.

#include <cstdint>
#include <string>
#include <vector>

class TPramix_MissingDisconnects {
public:
    // "UserID=" + user + "Port=" + 4 hex digits of the port.
    static std::string Entry(std::uint8_t user, std::uint16_t port);
    // The server port named by the last four characters of an entry.
    static std::uint16_t PortOf(const std::string& entry);

    static void Add(const std::string& device, const std::string& entry);
    static bool Empty(const std::string& device);
    // Removes the entries of `device` for `user` and returns them, in list
    // order.
    static std::vector<std::string> TakeForUser(const std::string& device, std::uint8_t user);
};
