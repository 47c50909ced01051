#include "ui/PlainMessages.h"

#include <cerrno>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The number of "NetworkDevice.SocketError(<n>)" in the text; -1 without it.
int SocketErrorNumber(const std::string& text) {
    const std::string mark = "NetworkDevice.SocketError(";
    const std::size_t at = text.find(mark);
    if (at == std::string::npos)
        return -1;
    int number = 0;
    std::size_t i = at + mark.size();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        number = number * 10 + (text[i] - '0');
    return i < text.size() && text[i] == ')' ? number : -1;
}

} // namespace

std::string PlainMessage(const std::string& text, const std::string& address, std::uint16_t port) {
    if (address.empty())
        return text;
    const std::string where = address + ", port " + std::to_string(port);
    const int socketError = SocketErrorNumber(text);
    if (socketError == ECONNREFUSED || socketError == ETIMEDOUT ||
        Contains(text, "No connection to network device"))
        return "No device answers at " + where +
               ". Check the address and that the device is switched on and connected.";
    if (socketError == ENETUNREACH || Contains(text, "No connection to network"))
        return "This computer has no network route to " + address +
               ". Check its network connection and the address.";
    if (socketError >= 0)
        return "The connection to " + where + " failed (" +
               text.substr(text.find("): ") == std::string::npos ? text.size()
                                                                 : text.find("): ") + 3) +
               "). Check the address and the network.";
    return text;
}
