#pragma once
// The fixture of the tests that run the real libusb against devices emulated
// with umockdev (sim/usb). The test binary runs with umockdev's preload
// library; without it the tests are skipped. Every device a test plugs is
// unplugged when it ends.

#include "sim/usb/SimUsbBus.h"
#include "usb/LibUsb.h"
#include "usb/UsbIdentity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// The maker's six devices as the emulation presents them.
inline TSimUsbDeviceProfile CDCProfile(std::uint16_t vendorID, std::uint16_t productID,
                                       const std::string& serialNumber) {
    return {vendorID, productID, false, "Pramix", "Pramix Logger", serialNumber, 1, false};
}

inline TSimUsbDeviceProfile HIDProfile(std::uint16_t vendorID, std::uint16_t productID,
                                       const std::string& serialNumber,
                                       const std::string& product = "Pramix HID") {
    return {vendorID, productID, true, "Pramix", product, serialNumber, 1, false};
}

// The identity that discovery reads from an emulated device.
inline TPramix_UsbIdentity IdentityOf(const TSimUsbDeviceProfile& profile) {
    TPramix_UsbIdentity identity;
    identity.InterfaceKind =
        profile.HID ? TPramix_InterfaceKind::Pramix_HID : TPramix_InterfaceKind::Pramix_CDC;
    identity.VendorID = profile.VendorID;
    identity.ProductID = profile.ProductID;
    identity.SerialNumber = profile.SerialNumber;
    identity.ProductName = profile.Product;
    return identity;
}

class UsbTestbed : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TSimUsbBus::Available())
            GTEST_SKIP() << "needs LD_PRELOAD=libumockdev-preload.so.0";
        TSimUsbBus::Instance(); // the testbed exists before libusb starts
        LibUsbContext();
    }

    void TearDown() override {
        if (!TSimUsbBus::Available())
            return;
        for (const auto& device : FPlugged)
            Gone(device);
        FPlugged.clear();
    }

    // Plugs a device and waits until libusb lists it.
    std::shared_ptr<TSimUsbDevice> Plug(const TSimUsbDeviceProfile& profile) {
        const std::size_t before = Listed(profile.VendorID, profile.ProductID);
        auto device = TSimUsbBus::Instance().Plug(profile);
        FPlugged.push_back(device);
        EXPECT_TRUE(WaitListed(profile.VendorID, profile.ProductID, before + 1));
        return device;
    }

    // Starts a hosted device's port (anything with Start) whose device has
    // `profile`, and waits until libusb lists it.
    template <class TPort> void StartListed(TPort& port, const TSimUsbDeviceProfile& profile) {
        const std::size_t before = Listed(profile.VendorID, profile.ProductID);
        port.Start();
        ASSERT_TRUE(WaitListed(profile.VendorID, profile.ProductID, before + 1));
    }

    // Unplugs a device and waits until libusb has dropped it.
    void Unplug(const std::shared_ptr<TSimUsbDevice>& device) { Gone(device); }

    // Number of attached devices with these identifiers, as libusb sees them.
    static std::size_t Listed(std::uint16_t vendorID, std::uint16_t productID) {
        return TLibUsbDeviceList(TLibUsbDeviceMatchVidPid(vendorID, productID)).Devices().size();
    }

private:
    static bool WaitListed(std::uint16_t vendorID, std::uint16_t productID, std::size_t count) {
        // libusb learns of the change through umockdev's fake hot-plug events.
        for (int i = 0; i < 2000; ++i) {
            if (Listed(vendorID, productID) == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void Gone(const std::shared_ptr<TSimUsbDevice>& device) {
        const TSimUsbDeviceProfile& profile = device->Profile();
        const std::size_t before = Listed(profile.VendorID, profile.ProductID);
        TSimUsbBus::Instance().Unplug(device);
        if (before > 0)
            WaitListed(profile.VendorID, profile.ProductID, before - 1);
    }

    std::vector<std::shared_ptr<TSimUsbDevice>> FPlugged;
};
