#include "app/FwDeviceTexts.h"

#include "app/FwDeviceRun.h"
#include "base/HexText.h"
#include "net/HostLookup.h"
#include "usb/UsbDiscovery.h"

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The serial number of a text (up to its "_" name) as a number: 1 to 8
// hexadecimal digits after any leading zeros.
std::optional<std::uint32_t> SerialNumberOf(const std::string& text) {
    TPramix_UsbIdentity identity;
    identity.SerialNumber = text;
    std::string digits = identity.GetBaseSerialNumber();
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (!IsHexDigit(c))
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// What `text` names as a comparable text; empty when it names nothing known.
std::string TargetOf(const std::string& text, const TPramix_LocalDeviceList* usb,
                     const std::function<std::string(const std::string&)>& addressOf) {
    if (IsIPv4AddressText(text))
        return "address " + text;
    if (usb != nullptr) {
        if (const std::optional<std::size_t> item = FindUsbDevice(*usb, text)) {
            const TPramix_UsbIdentity& device = usb->GetItem(*item);
            const std::optional<std::uint32_t> serial = SerialNumberOf(device.SerialNumber);
            return "USB serial number " +
                   (serial ? IntToHex(*serial, 8) : device.SerialNumber + " " + device.DevicePath);
        }
    }
    if (!IsValidHostText(text))
        return "";
    const std::string address = addressOf(text);
    return address.empty() ? "" : "address " + address;
}

} // namespace

std::optional<std::size_t> FindUsbDevice(const TPramix_LocalDeviceList& list,
                                         const std::string& text) {
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (list.GetItem(i).SerialNumber == text)
            return i;
    const std::optional<std::uint32_t> serial = SerialNumberOf(text);
    if (!serial)
        return std::nullopt;
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (SerialNumberOf(list.GetItem(i).SerialNumber) == serial)
            return i;
    return std::nullopt;
}

void RefuseDeviceGivenTwice(const std::vector<std::string>& texts,
                            const TPramix_LocalDeviceList* usb,
                            const std::function<std::string(const std::string&)>& addressOf) {
    std::vector<std::string> targets;
    for (const std::string& text : texts)
        targets.push_back(TargetOf(text, usb, addressOf));
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (!targets[i].empty() && targets[i] == targets[j])
                throw TFwUserError(texts[i] + " and " + texts[j] + " name the same device (" +
                                   targets[i] + "); give each device once");
}
