#pragma once
// Discovery of the maker's devices attached by USB: the three HID and the
// three bulk-stream (CDC) vendor/product pairs, each device read only for its
// three string descriptors. Runs on the caller's thread and does not wait for
// the devices beyond libusb's control-transfer timeout of a string read.

#include "base/LogUnit.h"
#include "usb/UsbIdentity.h"

#include <memory>
#include <string>
#include <vector>

// The discovered devices; the list owns them.
class TPramix_LocalDeviceList {
public:
    std::size_t Count() const { return FItems.size(); }
    TPramix_UsbIdentity& GetItem(std::size_t index) const { return *FItems.at(index); }
    // The first position whose item is the same device as `device`, or -1.
    int IndexOf(const TPramix_UsbIdentity* device) const;
    void Add(std::unique_ptr<TPramix_UsbIdentity> device);
    // Moves every item of `other`, in order, to the end of this list.
    void TakeAll(TPramix_LocalDeviceList& other);

private:
    std::vector<std::unique_ptr<TPramix_UsbIdentity>> FItems;
};

// All devices, HID first, then CDC. Never raises except when the libusb
// context cannot be created; `errorText` collects what went wrong.
std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumUsbDevices_Linux(TLogID logID,
                                                                     std::string& errorText);
std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumHIDDevices(TLogID logID,
                                                               std::string& errorText);
std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumCDCDevices(TLogID logID,
                                                               std::string& errorText);
std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumHIDDevices_Linux(TLogID logID,
                                                                     std::string& errorText);
std::unique_ptr<TPramix_LocalDeviceList> Pramix_EnumCDCDevices_Linux(TLogID logID,
                                                                     std::string& errorText);

// The user-facing text for a failed CDC discovery step: libusb's "access
// denied" gets the hint about the group, anything else names the exception.
std::string CDCDiscoveryErrorText(const std::exception& e);
