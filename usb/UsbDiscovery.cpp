/*
 * Finds attached devices by fixed vendor/product pairs and returns their identities in a list that
 * owns them. EnumPairs does the work for both kinds: it searches one pair at a time, reads each
 * match through ReadIdentity and turns most failures into log lines and error text, so one bad
 * device does not end the pass. The HID and CDC functions only choose the table, the kind and the
 * name used in messages. Pramix_EnumUsbDevices_Linux runs both passes, then merges their lists and
 * their error texts.
 */
#include "usb/UsbDiscovery.h"

#include "base/ExceptionName.h"
#include "usb/LibUsb.h"

#include <array>

namespace {

// One row of a search table. Rows are searched in table order, which therefore also sets the order
// of the resulting list. Family is printed only by the CDC pass, when a pair has no match.
struct TPramix_UsbPair {
    std::uint16_t VendorID;
    std::uint16_t ProductID;
    const char* Family; // name in log lines
};

constexpr std::array<TPramix_UsbPair, 3> HIDPairs = {{
    {0xC1CA, 0x0003, ""},
    {0xC1CA, 0x0004, ""},
    {0x16D0, 0x0611, ""},
}};

constexpr std::array<TPramix_UsbPair, 3> CDCPairs = {{
    {0x16D0, 0x0610, "Coldfire"},
    {0x16D0, 0x0612, "ESP"},
    {0x303A, 0x4001, "Espressif"},
}};

const std::string AccessDeniedText =
    "Access to USB device denied. Please check membership in group root";

// Joins messages with "; " and puts no separator before the first: "A" followed by "B" gives "A;
// B".
void AppendError(std::string& errorText, const std::string& text) {
    if (!errorText.empty())
        errorText += "; ";
    errorText += text;
}

// The IDs come from the pair the search matched, not from the device. If a read throws, the
// half-filled identity is freed and nothing reaches the list.
std::unique_ptr<TPramix_UsbIdentity> ReadIdentity(libusb_device* device, TPramix_InterfaceKind kind,
                                                  const TPramix_UsbPair& pair) {
    // Runs ahead of the string reads, because EnumPairs drops a failed string read with only a log
    // line and no error text.
    RequireDeviceAccess(device);
    auto identity = std::make_unique<TPramix_UsbIdentity>();
    identity->InterfaceKind = kind;
    identity->VendorID = pair.VendorID;
    identity->ProductID = pair.ProductID;
    identity->SerialNumber = ReadDeviceString(device, TUsbString::SerialNumber);
    identity->ProductName = ReadDeviceString(device, TUsbString::Product);
    identity->Manufacturer = ReadDeviceString(device, TUsbString::Manufacturer);
    return identity;
}

// One pass over the pairs of one kind. The two kinds differ only in the texts
// and in how a failed search is reported.
template <std::size_t N>
std::unique_ptr<TPramix_LocalDeviceList>
EnumPairs(TLogID logID, std::string& errorText, const std::array<TPramix_UsbPair, N>& pairs,
          TPramix_InterfaceKind kind, const std::string& name) {
    auto list = std::make_unique<TPramix_LocalDeviceList>();
    errorText.clear();
    // Stands outside the try blocks below, so a failure here leaves the function instead of
    // becoming error text.
    CreateLibUsbContext(logID, name);
    const bool cdc = kind == TPramix_InterfaceKind::Pramix_CDC;
    for (const TPramix_UsbPair& pair : pairs) {
        // Declared outside the try because the device loop below still uses the pointers it hands
        // out.
        std::unique_ptr<TLibUsbDeviceList> found;
        try {
            found = std::make_unique<TLibUsbDeviceList>(
                TLibUsbDeviceMatchVidPid(pair.VendorID, pair.ProductID));
        } catch (const std::exception& e) {
            // CDC keeps the earlier messages and appends, while HID replaces the text.
            if (cdc)
                AppendError(errorText, name + " FindDevices failed");
            else
                errorText = name + " FindDevices failed";
            LogException(logID, errorText, e);
            continue;
        }
        if (found->Devices().empty()) {
            if (cdc)
                Log(logID, name + ": no " + pair.Family + " CDC devices found");
            continue;
        }
        for (libusb_device* device : found->Devices()) {
            try {
                list->Add(ReadIdentity(device, kind, pair));
            } catch (const ELibUsb& e) {
                const std::string message = e.what();
                // A failed string read is recognised by the wording of the exception message, so
                // this test depends on "GetString" staying in that text. Such a device is left out
                // of the list and errorText does not change.
                if (message.find("GetString") != std::string::npos) {
                    LogError(logID, name + " ignore ELibUsb: " + message);
                    continue;
                }
                const std::string text =
                    cdc ? CDCDiscoveryErrorText(e)
                        : name + " Exception(" + ExceptionClassName(e) + ") " + message;
                LogError(logID, text);
                AppendError(errorText, text);
            } catch (const std::exception& e) {
                const std::string text =
                    name + " Exception(" + ExceptionClassName(e) + ") " + e.what();
                LogError(logID, text);
                AppendError(errorText, text);
            }
        }
    }
    return list;
}

} // namespace

// Null gives -1. An item of this very list may yield a smaller position than its own if an earlier
// item counts as the same device.
int TPramix_LocalDeviceList::IndexOf(const TPramix_UsbIdentity* device) const {
    if (device == nullptr)
        return -1;
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == device || FItems[i]->IsSameDevice(*device))
            return static_cast<int>(i);
    return -1;
}

void TPramix_LocalDeviceList::Add(std::unique_ptr<TPramix_UsbIdentity> device) {
    FItems.push_back(std::move(device));
}

// `other` must be a different list, since appending to the vector being iterated would invalidate
// the loop. The moved-from entries are null, so they are cleared away.
void TPramix_LocalDeviceList::TakeAll(TPramix_LocalDeviceList& other) {
    for (auto& item : other.FItems)
        FItems.push_back(std::move(item));
    other.FItems.clear();
}

std::string CDCDiscoveryErrorText(const std::exception& e) {
    // Exceptions that are not ELibUsb give null here and fall through to the general text.
    const auto* libUsb = dynamic_cast<const ELibUsb*>(&e);
    if (libUsb != nullptr && libUsb->Code() == LIBUSB_ERROR_ACCESS)
        return AccessDeniedText;
    return "Pramix_EnumCDCDevices_Linux Exception(" + ExceptionClassName(e) + ") " + e.what();
}

std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumHIDDevices_Linux(TLogID logID,
                                                                     std::string& errorText) {
    return EnumPairs(logID, errorText, HIDPairs, TPramix_InterfaceKind::Pramix_HID,
                     "Pramix_EnumHIDDevices_Linux");
}

std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumCDCDevices_Linux(TLogID logID,
                                                                     std::string& errorText) {
    return EnumPairs(logID, errorText, CDCPairs, TPramix_InterfaceKind::Pramix_CDC,
                     "Pramix_EnumCDCDevices_Linux");
}

std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumHIDDevices(TLogID logID,
                                                               std::string& errorText) {
    errorText.clear();
    return Pramix_EnumHIDDevices_Linux(logID, errorText);
}

std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumCDCDevices(TLogID logID,
                                                               std::string& errorText) {
    errorText.clear();
    return Pramix_EnumCDCDevices_Linux(logID, errorText);
}

std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumUsbDevices_Linux(TLogID logID,
                                                                     std::string& errorText) {
    // A failure here reaches the caller, whereas the same call inside either pass is caught below
    // and becomes error text.
    CreateLibUsbContext(logID, "Pramix_EnumUsbDevices_Linux");
    errorText.clear();
    std::unique_ptr<TPramix_LocalDeviceList> list;
    try {
        list = Pramix_EnumHIDDevices(logID, errorText);
    } catch (const std::exception& e) {
        LogException(logID, "Pramix_EnumHIDDevices failed", e);
        // An empty list stands in for the failed pass, because TakeAll below dereferences both
        // pointers.
        list = std::make_unique<TPramix_LocalDeviceList>();
        errorText = e.what();
    }
    if (!errorText.empty())
        errorText = "HID: " + errorText;

    // The CDC pass clears the string it is given, so it needs its own or the HID errors would be
    // lost.
    std::string cdcErrorText;
    std::unique_ptr<TPramix_LocalDeviceList> cdcList;
    try {
        cdcList = Pramix_EnumCDCDevices(logID, cdcErrorText);
    } catch (const std::exception& e) {
        LogException(logID, "Pramix_EnumCDCDevices failed", e);
        cdcList = std::make_unique<TPramix_LocalDeviceList>();
        cdcErrorText = e.what();
    }
    // With HID error "a" and CDC error "b" the result is "HID: a; CDC: b". A CDC error alone is
    // passed on without a prefix.
    if (errorText.empty())
        errorText = cdcErrorText;
    else if (!cdcErrorText.empty())
        errorText += "; CDC: " + cdcErrorText;

    list->TakeAll(*cdcList);
    return list;
}
