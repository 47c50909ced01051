#pragma once
// What an emulated USB device looks like to the host: its identity and the
// descriptor bytes of the maker's two layouts.
//
// Bulk-stream (CDC) devices: configuration 1 with a communication interface 0
// (interrupt IN 0x81) and a data interface 1 with bulk IN 0x82 and bulk OUT
// 0x02 (ESP product IDs 0x0612 and 0x4001) or 0x03 (all others).
// HID devices: configuration 1 with interface 0, interrupt IN 0x81 of 64 bytes;
// output reports travel by control transfer.

#include <cstdint>
#include <string>
#include <vector>

struct TSimUsbDeviceProfile {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    bool HID = false;
    // An empty text gets the descriptor index 0 (no string).
    std::string Manufacturer;
    std::string Product;
    std::string SerialNumber;
    // The configuration that is active when the device appears (0 = unconfigured).
    std::uint8_t ActiveConfiguration = 1;
    // The device stalls every string request (its descriptor still names them).
    bool StringsFail = false;

    // The bulk OUT endpoint of a CDC device, chosen by product ID.
    std::uint8_t OutEndpoint() const;
};

constexpr std::uint8_t SimBulkInEndpoint = 0x82;
constexpr std::uint8_t SimInterruptInEndpoint = 0x81;
constexpr std::uint16_t SimMaxPacket = 64;

// The device descriptor followed by the configuration descriptor with its
// interfaces and endpoints, as sysfs offers them in "descriptors".
std::vector<std::uint8_t> SimUsbDescriptors(const TSimUsbDeviceProfile& profile);
// String descriptor `index` (1 manufacturer, 2 product, 3 serial number; 0 the
// language list); empty when the device has no such string.
std::vector<std::uint8_t> SimUsbStringDescriptor(const TSimUsbDeviceProfile& profile,
                                                 std::uint8_t index);
