#pragma once
// Hosts emulated USB devices for an unmodified program: the devices are
// plugged on this process's umockdev testbed, and the program runs as a child
// whose libusb sees them through umockdev's preload library, which forwards
// every request on a device node to this process.

#include "sim/SimDevice.h"
#include "sim/usb/SimUsbDescriptors.h"

#include <string>
#include <vector>

// One device to host: its identity, the serial number it comes back under
// after a port reset (empty: it stays as it is), and the options of the
// device behind it (its kind and serial number follow from the identity).
struct TSimUsbHostDevice {
    TSimUsbDeviceProfile Profile;
    std::string SerialAfterReset;
    TSimOptions Device;
    // Faults of the port (TSimUsbPort::TSettings): the reset command's write
    // never confirmed; a cable glitch after so many commands (0: none).
    bool ResetWriteUnconfirmed = false;
    std::uint32_t GlitchAfterCommands = 0;
    std::uint32_t GlitchMs = 500;
};

enum class TSimUsbHostKind { ColdFire, ESP, Bootloader };

// The identity of an emulated ColdFire or ESP bulk-stream device, or of an
// HID bootloader.
TSimUsbDeviceProfile SimUsbHostProfile(TSimUsbHostKind kind, const std::string& serialNumber);

// The LD_PRELOAD of the host and of the child: umockdev's preload library
// after the libraries the simulator was given (so that a sanitizer runtime
// stays first), unless the list already holds it.
std::string SimUsbPreload(const char* inherited);

// The host runs with umockdev's preload library too: it resolves the devices'
// sysfs paths when the bus announces a plug or an unplug, without which the
// program would never learn of a device that leaves or comes back. Without it,
// restarts this program (`argv`) with it; returns only when that failed.
void SimUsbHostRestartWithPreload(char** argv, std::string& error);

// Plugs `devices`, starts `program` (looked up in PATH unless it holds a "/")
// with `arguments`, waits for it and returns its exit code (128 + the signal
// that ended it). On a failure to start, returns -1 and sets `error`.
int RunWithSimUsbDevices(const std::vector<TSimUsbHostDevice>& devices, const std::string& program,
                         const std::vector<std::string>& arguments, std::string& error);
