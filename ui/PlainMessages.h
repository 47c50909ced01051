#pragma once
// What the window shows for a message whose wording is the system's own log
// text: the same fact in words that say what to do. The log keeps the
// original text. Plain text, no Qt.

#include <cstdint>
#include <string>

// `address`: where the current network device is looked for (empty when
// none); `port` its request port. A text without a plainer form comes back
// as it is.
std::string PlainMessage(const std::string& text, const std::string& address, std::uint16_t port);
