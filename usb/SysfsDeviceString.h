#pragma once
// The strings of an attached USB device as the kernel read them when it
// enumerated the device, from sysfs. Reading them there sends no request to
// the device, which may be busy with another program or another of our own
// sessions.

#include <libusb-1.0/libusb.h>

#include <optional>
#include <string>

// The sysfs attribute `attribute` ("manufacturer", "product", "serial") of
// `device`, without its line end. Empty when sysfs does not hold it, when the
// folder found for the device now holds another one, or when the text is not
// plain ASCII (the device's own descriptor gives libusb's ASCII form of it).
std::optional<std::string> SysfsDeviceString(libusb_device* device, const char* attribute);
