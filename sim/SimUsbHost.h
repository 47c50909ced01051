#pragma once
// Hosts emulated USB devices for an unmodified program: the devices are
// plugged on this process's umockdev testbed, and the program runs as a child
// whose libusb sees them through umockdev's preload library, which forwards
// every request on a device node to this process.

#include "sim/usb/SimUsbDescriptors.h"

#include <string>
#include <vector>

// The identity of an emulated ColdFire or ESP bulk-stream device.
TSimUsbDeviceSpec SimUsbHostSpec(bool esp, const std::string& serialNumber);

// The LD_PRELOAD of the child: umockdev's preload library after the libraries
// the simulator was given (so that a sanitizer runtime stays first).
std::string SimUsbChildPreload(const char* inherited);

// Plugs `devices`, starts `program` (looked up in PATH unless it holds a "/")
// with `arguments`, waits for it and returns its exit code (128 + the signal
// that ended it). On a failure to start, returns -1 and sets `error`.
int RunWithSimUsbDevices(const std::vector<TSimUsbDeviceSpec>& devices, const std::string& program,
                         const std::vector<std::string>& arguments, std::string& error);
