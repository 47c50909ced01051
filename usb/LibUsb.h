#pragma once
// The thin object layer over libusb-1.0 that the USB transport uses: the one
// libusb context of the program, failing calls raised as ELibUsb, device
// matchers, the list of matching devices and an open device handle.
// Every call that can block takes a timeout from its caller.

#include "base/LogUnit.h"

#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A failing libusb call: "<operation>: <libusb error name>", with libusb's code.
class ELibUsb : public std::runtime_error {
public:
    ELibUsb(const std::string& operation, int code);
    int Code() const { return FCode; }

private:
    int FCode;
};

// The program's own USB failures ("LibUsb: Pramix_USB device not found.").
class EPramixUsb : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises ELibUsb(operation, result) when `result` is a libusb error code.
int LibUsbCheck(int result, const char* operation);

// The program's libusb context, created on first use and kept to the end.
// `CreateLibUsbContext` is the discovery's form: the first call writes
// "<caller> LibUsb version: a.b.c.d" to `logID`.
libusb_context* CreateLibUsbContext(TLogID logID, const std::string& caller);
libusb_context* LibUsbContext();
// Whether libusb reports the hot-plug capability.
bool LibUsbHasHotplug();

// Decides whether an attached device is one that is looked for.
class TLibUsbDeviceMatcher {
public:
    virtual ~TLibUsbDeviceMatcher() = default;
    virtual bool Matches(libusb_device* device) const = 0;
};

// Descriptor vendor and product ID equal.
class TLibUsbDeviceMatchVidPid : public TLibUsbDeviceMatcher {
public:
    TLibUsbDeviceMatchVidPid(std::uint16_t vendorID, std::uint16_t productID);
    bool Matches(libusb_device* device) const override;

private:
    std::uint16_t FVendorID;
    std::uint16_t FProductID;
};

// The same, and the serial-number string (ReadDeviceString) equal to the
// wanted text, case-sensitive.
class TLibUsbDeviceMatchVidPidSerial : public TLibUsbDeviceMatchVidPid {
public:
    TLibUsbDeviceMatchVidPidSerial(std::uint16_t vendorID, std::uint16_t productID,
                                   std::string serialNumber);
    bool Matches(libusb_device* device) const override;

private:
    std::string FSerialNumber;
};

// The attached devices that pass a matcher, in libusb's order; one pass over
// libusb's device list, no waiting. Holds a reference to each device.
class TLibUsbDeviceList {
public:
    explicit TLibUsbDeviceList(const TLibUsbDeviceMatcher& matcher);
    ~TLibUsbDeviceList();
    TLibUsbDeviceList(const TLibUsbDeviceList&) = delete;
    TLibUsbDeviceList& operator=(const TLibUsbDeviceList&) = delete;

    const std::vector<libusb_device*>& Devices() const { return FDevices; }

private:
    std::vector<libusb_device*> FDevices;
};

// An open device; closed when the object goes.
class TLibUsbHandle {
public:
    explicit TLibUsbHandle(libusb_device* device);
    ~TLibUsbHandle();
    TLibUsbHandle(const TLibUsbHandle&) = delete;
    TLibUsbHandle& operator=(const TLibUsbHandle&) = delete;

    libusb_device_handle* Get() const { return FHandle; }
    libusb_device* Device() const { return libusb_get_device(FHandle); }
    // String descriptor `index` read as ASCII; index 0 gives "" without a request.
    std::string GetString(std::uint8_t index) const;
    int GetConfiguration() const;
    void SetConfiguration(int configuration) const;
    void ResetDevice() const;

private:
    libusb_device_handle* FHandle = nullptr;
};

// The three strings that a device descriptor names.
enum class TUsbString { Manufacturer, Product, SerialNumber };

// One string of `device` as ASCII: "" when the descriptor names none, else the
// kernel's copy from sysfs, else the string descriptor read by opening the
// device for a moment.
std::string ReadDeviceString(libusb_device* device, TUsbString which);
libusb_device_descriptor DeviceDescriptor(libusb_device* device);
// The device's usbfs node that libusb opens, "/dev/bus/usb/BBB/DDD".
std::string DeviceNodePath(libusb_device* device);
// Raises ELibUsb("Open", LIBUSB_ERROR_ACCESS) when this program may not open
// the device node for reading and writing, as libusb's open would, without
// opening it. Any other failure of the check is left to a real open.
void RequireDeviceAccess(libusb_device* device);

// The interface of an open device, claimed while the object lives. When the
// first claim fails, the kernel driver that holds it is detached and the claim
// repeated; a failure of either raises.
class TLibUsbInterface {
public:
    // Raises when the active configuration has no such interface and setting.
    TLibUsbInterface(const TLibUsbHandle& handle, int number, int alternateSetting);
    ~TLibUsbInterface();
    TLibUsbInterface(const TLibUsbInterface&) = delete;
    TLibUsbInterface& operator=(const TLibUsbInterface&) = delete;

    int Number() const { return FNumber; }
    // Releases the claim now; libusb's "not found" counts as released.
    void Release();
    // Raises when the active configuration has no endpoint `address` on this interface.
    void RequireEndpoint(std::uint8_t address) const;

private:
    libusb_device_handle* FHandle;
    int FNumber;
    bool FClaimed = false;
};
