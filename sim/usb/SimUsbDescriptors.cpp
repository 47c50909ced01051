/*
 * Builds the descriptor bytes of an emulated device from its profile. The device descriptor comes
 * first, then the configuration header, whose total length depends on the interface block, so that
 * block is built separately and appended afterwards. String indexes in the device descriptor and
 * the lookup of string descriptors share the same three constants, which keeps the two in step.
 */
#include "sim/usb/SimUsbDescriptors.h"

namespace {

constexpr std::uint8_t StringManufacturer = 1;
constexpr std::uint8_t StringProduct = 2;
constexpr std::uint8_t StringSerialNumber = 3;

// USB sends words with the low byte first, so 0x0612 becomes 12 06.
void AppendWord(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendEndpoint(std::vector<std::uint8_t>& bytes, std::uint8_t address, std::uint8_t type,
                    std::uint16_t maxPacket, std::uint8_t interval) {
    // The leading 7 is the length of the whole endpoint descriptor and 5 is its type.
    bytes.insert(bytes.end(), {7, 5, address, type});
    AppendWord(bytes, maxPacket);
    bytes.push_back(interval);
}

void AppendInterface(std::vector<std::uint8_t>& bytes, std::uint8_t number, std::uint8_t endpoints,
                     std::uint8_t interfaceClass, std::uint8_t subClass, std::uint8_t protocol) {
    // The zero after the number is the alternate setting, and the last zero means that the
    // interface has no name string.
    bytes.insert(bytes.end(), {9, 4, number, 0, endpoints, interfaceClass, subClass, protocol, 0});
}

std::vector<std::uint8_t> Interfaces(const TSimUsbDeviceProfile& profile) {
    constexpr std::uint8_t Bulk = 2;
    constexpr std::uint8_t Interrupt = 3;
    std::vector<std::uint8_t> bytes;
    if (profile.HID) {
        AppendInterface(bytes, 0, 1, 0x03, 0, 0);
        // HID class descriptor: version 1.11, one report descriptor of 34 bytes.
        bytes.insert(bytes.end(), {9, 0x21, 0x11, 0x01, 0, 1, 0x22, 34, 0});
        AppendEndpoint(bytes, SimInterruptInEndpoint, Interrupt, SimMaxPacket, 1);
        return bytes;
    }
    // Communication class with the abstract control model; its data travels over the data
    // interface that follows.
    AppendInterface(bytes, 0, 1, 0x02, 0x02, 0x01);
    AppendEndpoint(bytes, 0x81, Interrupt, 8, 16);
    AppendInterface(bytes, 1, 2, 0x0A, 0, 0);
    AppendEndpoint(bytes, SimBulkInEndpoint, Bulk, SimMaxPacket, 0);
    AppendEndpoint(bytes, profile.OutEndpoint(), Bulk, SimMaxPacket, 0);
    return bytes;
}

// Index 0 tells the host that there is no string to ask for.
std::uint8_t IndexOf(const std::string& text, std::uint8_t index) {
    return text.empty() ? 0 : index;
}

} // namespace

std::uint8_t TSimUsbDeviceProfile::OutEndpoint() const {
    return ProductID == 0x0612 || ProductID == 0x4001 ? 0x02 : 0x03;
}

std::vector<std::uint8_t> SimUsbDescriptors(const TSimUsbDeviceProfile& profile) {
    // Descriptor length 18, type 1, USB 2.00. The class bytes are 0 because each interface states
    // its own class.
    std::vector<std::uint8_t> bytes = {18, 1, 0x00, 0x02, 0, 0, 0, SimMaxPacket};
    AppendWord(bytes, profile.VendorID);
    AppendWord(bytes, profile.ProductID);
    AppendWord(bytes, 0x0100);
    bytes.push_back(IndexOf(profile.Manufacturer, StringManufacturer));
    bytes.push_back(IndexOf(profile.Product, StringProduct));
    bytes.push_back(IndexOf(profile.SerialNumber, StringSerialNumber));
    bytes.push_back(1);

    const std::vector<std::uint8_t> interfaces = Interfaces(profile);
    bytes.insert(bytes.end(), {9, 2});
    // The total includes the 9 bytes of this header: 9 + 25 = 34 for HID and 9 + 39 = 48 for CDC.
    AppendWord(bytes, static_cast<std::uint16_t>(9 + interfaces.size()));
    // Interface count, configuration value 1, no name string, bus powered, and 50 units of 2 mA,
    // which is 100 mA.
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(profile.HID ? 1 : 2), 1, 0, 0x80, 50});
    bytes.insert(bytes.end(), interfaces.begin(), interfaces.end());
    return bytes;
}

std::vector<std::uint8_t> SimUsbStringDescriptor(const TSimUsbDeviceProfile& profile,
                                                 std::uint8_t index) {
    if (index == 0)
        return {4, 3, 0x09, 0x04}; // English (United States)
    const std::string* text = nullptr;
    switch (index) {
    case StringManufacturer:
        text = &profile.Manufacturer;
        break;
    case StringProduct:
        text = &profile.Product;
        break;
    case StringSerialNumber:
        text = &profile.SerialNumber;
        break;
    default:
        return {};
    }
    if (text->empty())
        return {};
    // The length is a single byte, so a text may have at most 126 characters. "AB" gives 6, 3, 41
    // 00, 42 00 (the characters in hex).
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(2 + 2 * text->size()), 3};
    // The cast stops a negative char from filling the high byte: E9 becomes E9 00, not E9 FF.
    for (const char c : *text)
        AppendWord(bytes, static_cast<std::uint8_t>(c));
    return bytes;
}
