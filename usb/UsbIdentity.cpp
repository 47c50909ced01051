/*
 * Derives what the program needs to know of a device from the identifying fields alone, without
 * talking to the device. The vendor and product pair decides the peer type, which in turn decides
 * sharing and the read timeout. The serial number is split at its first underscore, and the label,
 * the base number and the numeric value build on the two parts. The methods change no field, so
 * they can be called in any order.
 */
#include "usb/UsbIdentity.h"

#include "base/StrToInt.h"
#include "device/BaseDevice.h"

namespace {

constexpr std::uint32_t ESPReadTimeoutMs = 100;

// Position of the first underscore when it is at position 2 or later (counted
// from 1), else npos.
std::size_t FriendlySeparator(const std::string& serialNumber) {
    // Only the first underscore counts: "12_Lab" gives index 2, while "_AB_C" gives npos although
    // a second underscore follows.
    const std::size_t underscore = serialNumber.find('_');
    return underscore != std::string::npos && underscore >= 1 ? underscore : std::string::npos;
}

} // namespace

bool IsESPDevice(std::uint16_t vendorID, std::uint16_t productID) {
    return (vendorID == 0x303A && productID == 0x4001) ||
           (vendorID == 0x16D0 && productID == 0x0612);
}

bool IsBootloaderDevice(std::uint16_t productID, const std::string& productName) {
    // Product 0x0004 is enough by itself; 0x0611 also needs the product name, and that match is
    // case-sensitive.
    return productID == 0x0004 ||
           (productID == 0x0611 && productName.find("Bootloader") != std::string::npos);
}

TPramix_PeerType TPramix_UsbIdentity::PeerType() const {
    return IsESPDevice(VendorID, ProductID) ? TPramix_PeerType::ptESP
                                            : TPramix_PeerType::ptColdfire;
}

bool TPramix_UsbIdentity::MultiUSB() const {
    return PeerType() == TPramix_PeerType::ptESP;
}

std::uint32_t TPramix_UsbIdentity::ReadTimeoutMs() const {
    return MultiUSB() ? ESPReadTimeoutMs : TPramix_BaseDevice::DefaultReadTimeoutMs;
}

bool TPramix_UsbIdentity::IsBootloaderDevice() const {
    // The leading :: selects the free function; without it the name would find this member, which
    // takes no arguments.
    return ::IsBootloaderDevice(ProductID, ProductName);
}

std::string TPramix_UsbIdentity::FriendlyName() const {
    const std::size_t separator = FriendlySeparator(SerialNumber);
    // A serial number that ends in its underscore gives an empty name, so the label falls back to
    // the full serial number.
    return separator == std::string::npos ? std::string() : SerialNumber.substr(separator + 1);
}

std::string TPramix_UsbIdentity::GetDeviceLabel() const {
    std::string label = FriendlyName();
    if (label.empty()) {
        if (!SerialNumber.empty()) {
            label = "USB: " + SerialNumber;
        } else {
            const std::string prefix = "\\\\.\\";
            const bool prefixed = DevicePath.compare(0, prefix.size(), prefix) == 0;
            label = "USB: " + (prefixed ? DevicePath.substr(prefix.size()) : DevicePath);
        }
    }
    if (IsBootloaderDevice())
        label += " (" + ProductName + ")";
    return label;
}

std::string UsbListLabel(const std::string& deviceLabel) {
    const std::string prefix = "USB: ";
    return deviceLabel.compare(0, prefix.size(), prefix) == 0 ? deviceLabel : prefix + deviceLabel;
}

std::string TPramix_UsbIdentity::GetBaseSerialNumber() const {
    // With npos as its length, substr returns the whole string, so a serial number without a
    // separator needs no branch.
    return SerialNumber.substr(0, FriendlySeparator(SerialNumber));
}

std::int32_t TPramix_UsbIdentity::SerialNumberValue(TLogID logID) const {
    const std::string base = GetBaseSerialNumber();
    if (base == "V1.0" || base.find("PLV2") != std::string::npos)
        return -1;
    // A 32-bit word: hexadecimal serial numbers above 7FFFFFFF wrap to negative values.
    const std::optional<std::int64_t> value = TryStrToInt64("$" + base);
    // The 64-bit value allows the range check before narrowing: "80000000" passes and becomes
    // -2147483648, while nine significant digits are rejected.
    if (!value || *value < 0 || *value > 0xFFFFFFFF) {
        LogError(logID, "UsbDevice.GetSerialNumberValue: not a LongWord: " + base);
        return -1;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

bool TPramix_UsbIdentity::IsSameDevice(const TPramix_UsbIdentity& other) const {
    return InterfaceKind == other.InterfaceKind && VendorID == other.VendorID &&
           ProductID == other.ProductID && SerialNumber == other.SerialNumber &&
           DevicePath == other.DevicePath;
}
