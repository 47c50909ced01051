#pragma once
// What the device texts of a pramix-fw command name: a USB device by its
// serial number, a network device by its address. A command that names one
// device twice would run two sessions on it at once, and is refused before
// any device is opened.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TPramix_LocalDeviceList;

// The first device of `list` that `text` names: its serial number as listed,
// or the same number spelled otherwise (hexadecimal digits in any case, with
// or without leading zeros, without the name after "_").
std::optional<std::size_t> FindUsbDevice(const TPramix_LocalDeviceList& list,
                                         const std::string& text);

// Throws TFwUserError naming the first two of `texts` that name the same
// device: the same address (a host name by the address `addressOf` gives,
// empty when it does not resolve) or the same USB device of `usb` (none: USB
// devices cannot be listed). A text that names nothing is left to the run.
void RefuseDeviceGivenTwice(const std::vector<std::string>& texts,
                            const TPramix_LocalDeviceList* usb,
                            const std::function<std::string(const std::string&)>& addressOf);
