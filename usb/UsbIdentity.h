#pragma once
// What discovery learns about one attached device, and what follows from it:
// peer type, bootloader, friendly name, the label in the device list, the base
// serial number and its numeric value.
//
// Identity across two discovery runs: the device path is empty on Linux, so a
// device is the same device when interface kind, vendor ID, product ID and the
// serial-number string are equal. The serial number survives a reset and a
// re-plug (the bus address does not), and two attached devices with the same
// serial number cannot be opened apart anyway.

#include "base/LogUnit.h"
#include "device/PramixEnums.h"

#include <cstdint>
#include <string>

struct TPramix_UsbIdentity {
    TPramix_InterfaceKind InterfaceKind = TPramix_InterfaceKind::Pramix_CDC;
    std::string DevicePath; // empty: the Linux discovery has no device path
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::string SerialNumber;
    std::string ProductName;
    std::string Manufacturer;

    TPramix_PeerType PeerType() const;
    // ESP devices share their connection between several device objects.
    bool MultiUSB() const;
    // 100 ms for ESP devices, else the base device's 200 ms.
    std::uint32_t ReadTimeoutMs() const;
    bool IsBootloaderDevice() const;
    // The text after the first underscore of the serial number, when that
    // underscore is at position 2 or later; else empty.
    std::string FriendlyName() const;
    // The friendly name, else "USB: " + serial number, else "USB: " + path,
    // with " (" + product + ")" for bootloaders.
    std::string GetDeviceLabel() const;
    // The serial number up to its first underscore (at position 2 or later).
    std::string GetBaseSerialNumber() const;
    // The base serial number read as hexadecimal; -1 for "V1.0", for one that
    // contains "PLV2", and (with an error line in `logID`) for one that is not
    // a hexadecimal number.
    std::int32_t SerialNumberValue(TLogID logID) const;
    // The identity key (see above).
    bool IsSameDevice(const TPramix_UsbIdentity& other) const;
};

// `deviceLabel` (GetDeviceLabel) with one "USB: " in front, as device lists
// and device labels show it: a label that names the serial number or the path
// carries the prefix already.
std::string UsbListLabel(const std::string& deviceLabel);

bool IsESPDevice(std::uint16_t vendorID, std::uint16_t productID);
bool IsBootloaderDevice(std::uint16_t productID, const std::string& productName);
