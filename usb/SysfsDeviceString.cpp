/*
 * Looks up a USB device's strings in sysfs. DeviceFolder builds the folder name from the bus and
 * port numbers, ReadAttribute reads one file in it, and SysfsDeviceString accepts the text only
 * after the device number there matches the libusb device.
 */
#include "usb/SysfsDeviceString.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

namespace {

constexpr int MaxPortDepth = 7; // USB 3: at most seven tiers below the root hub

std::optional<std::string> ReadAttribute(const std::string& folder, const char* attribute) {
    std::ifstream file(folder + "/" + attribute, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return std::nullopt;
    // Only one line end is removed; an empty attribute gives an empty string, not nullopt.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// "/sys/bus/usb/devices/<bus>-<port>.<port>…" of a device below a root hub.
std::optional<std::string> DeviceFolder(libusb_device* device) {
    std::array<std::uint8_t, MaxPortDepth> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), MaxPortDepth);
    // A root hub has no port path and gives 0; a path longer than the array gives a negative code.
    if (depth <= 0)
        return std::nullopt;
    std::string folder =
        "/sys/bus/usb/devices/" + std::to_string(libusb_get_bus_number(device)) + "-";
    // Bus 1 with ports 2 and 4 ends in "1-2.4".
    for (int i = 0; i < depth; ++i)
        folder += (i == 0 ? "" : ".") + std::to_string(ports[static_cast<std::size_t>(i)]);
    return folder;
}

} // namespace

std::optional<std::string> SysfsDeviceString(libusb_device* device, const char* attribute) {
    const std::optional<std::string> folder = DeviceFolder(device);
    if (!folder)
        return std::nullopt;
    // A device plugged in since libusb listed it may sit on the same port.
    const std::optional<std::string> address = ReadAttribute(*folder, "devnum");
    if (!address || *address != std::to_string(libusb_get_device_address(device)))
        return std::nullopt;
    std::optional<std::string> text = ReadAttribute(*folder, attribute);
    // The cast matters where char is signed: bytes above 0x7F would be negative there and pass the
    // comparison.
    if (text && std::any_of(text->begin(), text->end(),
                            [](char c) { return static_cast<unsigned char>(c) > 0x7F; }))
        return std::nullopt;
    return text;
}
