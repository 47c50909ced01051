/*
 * Keeps one libusb context for the process, created on first use, and turns negative libusb
 * results into exceptions. A device list runs a matcher over the attached devices and holds a
 * reference to those that pass; a handle opens one of them, and an interface claims part of the
 * open device. The handle must outlive the interface, which keeps only the raw handle pointer.
 * String lookups try sysfs first, so matching by serial number need not open a device whose text
 * is found there.
 */
#include "usb/LibUsb.h"

#include "usb/SysfsDeviceString.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>

namespace {

// A string descriptor has a one-byte length, so it never exceeds 255 bytes and its ASCII form fits
// here.
constexpr int StringBufferSize = 256;

// libusb_exit runs when static objects are destroyed, so handles and device references must be
// gone by then.
struct TContextHolder {
    std::mutex Lock;
    libusb_context* Context = nullptr;
    ~TContextHolder() {
        if (Context != nullptr)
            libusb_exit(Context);
    }
};

TContextHolder& Holder() {
    static TContextHolder holder;
    return holder;
}

struct TConfigDescriptor {
    libusb_config_descriptor* Descriptor = nullptr;
    ~TConfigDescriptor() { libusb_free_config_descriptor(Descriptor); }
};

} // namespace

ELibUsb::ELibUsb(const std::string& operation, int code)
    : std::runtime_error(operation + ": " + libusb_error_name(code)), FCode(code) {}

int LibUsbCheck(int result, const char* operation) {
    if (result < 0)
        throw ELibUsb(operation, result);
    return result;
}

// The lock covers both the test and libusb_init, so two threads cannot create two contexts. The
// version line comes from the call that creates the context; if LibUsbContext did so earlier,
// nothing is logged.
libusb_context* CreateLibUsbContext(TLogID logID, const std::string& caller) {
    TContextHolder& holder = Holder();
    std::lock_guard guard(holder.Lock);
    if (holder.Context == nullptr) {
        LibUsbCheck(libusb_init(&holder.Context), "Init");
        const libusb_version* version = libusb_get_version();
        Log(logID, caller + " LibUsb version: " + std::to_string(version->major) + "." +
                       std::to_string(version->minor) + "." + std::to_string(version->micro) + "." +
                       std::to_string(version->nano));
    }
    return holder.Context;
}

libusb_context* LibUsbContext() {
    TContextHolder& holder = Holder();
    std::lock_guard guard(holder.Lock);
    if (holder.Context == nullptr)
        LibUsbCheck(libusb_init(&holder.Context), "Init");
    return holder.Context;
}

bool LibUsbHasHotplug() {
    return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
}

TLibUsbDeviceMatchVidPid::TLibUsbDeviceMatchVidPid(std::uint16_t vendorID, std::uint16_t productID)
    : FVendorID(vendorID), FProductID(productID) {}

bool TLibUsbDeviceMatchVidPid::Matches(libusb_device* device) const {
    const libusb_device_descriptor descriptor = DeviceDescriptor(device);
    return descriptor.idVendor == FVendorID && descriptor.idProduct == FProductID;
}

TLibUsbDeviceMatchVidPidSerial::TLibUsbDeviceMatchVidPidSerial(std::uint16_t vendorID,
                                                               std::uint16_t productID,
                                                               std::string serialNumber)
    : TLibUsbDeviceMatchVidPid(vendorID, productID), FSerialNumber(std::move(serialNumber)) {}

// The IDs are compared first because reading the serial number may open the device; devices with
// other IDs are never opened here.
bool TLibUsbDeviceMatchVidPidSerial::Matches(libusb_device* device) const {
    return TLibUsbDeviceMatchVidPid::Matches(device) &&
           ReadDeviceString(device, TUsbString::SerialNumber) == FSerialNumber;
}

TLibUsbDeviceList::TLibUsbDeviceList(const TLibUsbDeviceMatcher& matcher) {
    libusb_device** all = nullptr;
    const ssize_t count = libusb_get_device_list(LibUsbContext(), &all);
    LibUsbCheck(static_cast<int>(count), "GetDeviceList");
    try {
        for (ssize_t i = 0; i < count; ++i)
            if (matcher.Matches(all[i]))
                FDevices.push_back(libusb_ref_device(all[i]));
    } catch (...) {
        // Matches can raise, for instance when a device cannot be opened for its serial number. No
        // destructor runs for an object whose constructor throws, so the references taken so far
        // are dropped here.
        libusb_free_device_list(all, 1);
        for (libusb_device* device : FDevices)
            libusb_unref_device(device);
        throw;
    }
    // The 1 drops libusb's own reference to each listed device; the extra reference taken above
    // keeps the matches valid.
    libusb_free_device_list(all, 1);
}

TLibUsbDeviceList::~TLibUsbDeviceList() {
    for (libusb_device* device : FDevices)
        libusb_unref_device(device);
}

TLibUsbHandle::TLibUsbHandle(libusb_device* device) {
    LibUsbCheck(libusb_open(device, &FHandle), "Open");
}

TLibUsbHandle::~TLibUsbHandle() {
    libusb_close(FHandle);
}

std::string TLibUsbHandle::GetString(std::uint8_t index) const {
    if (index == 0)
        return {};
    unsigned char buffer[StringBufferSize];
    const int length = LibUsbCheck(
        libusb_get_string_descriptor_ascii(FHandle, index, buffer, sizeof buffer), "GetString");
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

int TLibUsbHandle::GetConfiguration() const {
    int configuration = 0;
    LibUsbCheck(libusb_get_configuration(FHandle, &configuration), "GetConfiguration");
    return configuration;
}

void TLibUsbHandle::SetConfiguration(int configuration) const {
    LibUsbCheck(libusb_set_configuration(FHandle, configuration), "SetConfiguration");
}

void TLibUsbHandle::ResetDevice() const {
    LibUsbCheck(libusb_reset_device(FHandle), "Reset");
}

std::string ReadDeviceString(libusb_device* device, TUsbString which) {
    const libusb_device_descriptor descriptor = DeviceDescriptor(device);
    const auto [index, attribute] = [&]() -> std::pair<std::uint8_t, const char*> {
        switch (which) {
        case TUsbString::Manufacturer:
            return {descriptor.iManufacturer, "manufacturer"};
        case TUsbString::Product:
            return {descriptor.iProduct, "product"};
        case TUsbString::SerialNumber:
            break;
        }
        return {descriptor.iSerialNumber, "serial"};
    }();
    if (index == 0)
        return {};
    // The sysfs text avoids opening the device, which needs access rights to its node; a failure
    // of the open below reaches the caller as ELibUsb.
    if (std::optional<std::string> text = SysfsDeviceString(device, attribute))
        return std::move(*text);
    const TLibUsbHandle handle(device);
    return handle.GetString(index);
}

// Both numbers are padded to three digits: bus 1, address 12 gives /dev/bus/usb/001/012. They are
// single bytes, so the text has 20 characters and fits the buffer.
std::string DeviceNodePath(libusb_device* device) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    return path;
}

// errno is tested in the same condition, before another call can change it. A missing node gives
// ENOENT and passes without an exception.
void RequireDeviceAccess(libusb_device* device) {
    if (access(DeviceNodePath(device).c_str(), R_OK | W_OK) != 0 &&
        (errno == EACCES || errno == EPERM))
        throw ELibUsb("Open", LIBUSB_ERROR_ACCESS);
}

libusb_device_descriptor DeviceDescriptor(libusb_device* device) {
    libusb_device_descriptor descriptor{};
    LibUsbCheck(libusb_get_device_descriptor(device, &descriptor), "GetDeviceDescriptor");
    return descriptor;
}

// The number is used as a position in the configuration's interface array: with three interfaces,
// 0 to 2 pass and 3 raises. The alternate setting is only checked to exist; it is not selected
// here.
TLibUsbInterface::TLibUsbInterface(const TLibUsbHandle& handle, int number, int alternateSetting)
    : FHandle(handle.Get()), FNumber(number) {
    TConfigDescriptor config;
    LibUsbCheck(libusb_get_active_config_descriptor(handle.Device(), &config.Descriptor),
                "GetActiveConfigDescriptor");
    const bool found = number < config.Descriptor->bNumInterfaces &&
                       alternateSetting < config.Descriptor->interface[number].num_altsetting;
    if (!found)
        throw ELibUsb("FindInterface", LIBUSB_ERROR_NOT_FOUND);
    // Any failed claim leads to the detach attempt, whatever its code. If the detach fails, its
    // error is raised, not that of the first claim.
    if (libusb_claim_interface(FHandle, number) < 0) {
        std::cout << "Detaching kernel driver" << std::endl;
        LibUsbCheck(libusb_detach_kernel_driver(FHandle, number), "DetachKernelDriver");
        LibUsbCheck(libusb_claim_interface(FHandle, number), "2nd Claim");
    }
    FClaimed = true;
}

TLibUsbInterface::~TLibUsbInterface() {
    if (FClaimed)
        libusb_release_interface(FHandle, FNumber);
}

void TLibUsbInterface::Release() {
    if (!FClaimed)
        return;
    // Cleared before the call, so that a failed release raises once and is not repeated by the
    // destructor.
    FClaimed = false;
    const int result = libusb_release_interface(FHandle, FNumber);
    if (result != LIBUSB_ERROR_NOT_FOUND)
        LibUsbCheck(result, "ReleaseInterface");
}

// The search covers every alternate setting of the interface, not just the active one. The address
// includes the direction bit, so 0x82 and 0x02 are different endpoints.
void TLibUsbInterface::RequireEndpoint(std::uint8_t address) const {
    TConfigDescriptor config;
    LibUsbCheck(libusb_get_active_config_descriptor(libusb_get_device(FHandle), &config.Descriptor),
                "GetActiveConfigDescriptor");
    const libusb_interface& interface = config.Descriptor->interface[FNumber];
    for (int s = 0; s < interface.num_altsetting; ++s)
        for (int e = 0; e < interface.altsetting[s].bNumEndpoints; ++e)
            if (interface.altsetting[s].endpoint[e].bEndpointAddress == address)
                return;
    throw ELibUsb("FindEndpoint", LIBUSB_ERROR_NOT_FOUND);
}
