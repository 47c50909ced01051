/*
 * Presents emulated devices to libusb through a umockdev testbed. Plug joins three things for each
 * device: a handler that passes ioctls on the node to the device object, a sysfs entry with the
 * descriptors, and callbacks that bring configuration changes and re-enumeration back to the bus.
 * Unplugging takes the entry away but moves the slot to a retired list, which keeps the device and
 * its handler alive until the bus is destroyed. The lock guards the slots, and the bus may take a
 * device's lock while holding its own.
 */
#include "sim/usb/SimUsbBus.h"

#include <umockdev.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// The return value tells umockdev whether the device took care of the request.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer device) {
    return static_cast<TSimUsbDevice*>(device)->HandleIoctl(client) ? TRUE : FALSE;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Room for two hex digits and the terminating null.
    char digits[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

// The string attributes that the kernel writes into sysfs when it enumerates a
// device: one per string it could read, none for a device that stalls them.
std::string StringAttributes(const TSimUsbDeviceProfile& profile) {
    if (profile.StringsFail)
        return {};
    std::string lines;
    const std::pair<const char*, const std::string*> strings[] = {
        {"manufacturer", &profile.Manufacturer},
        {"product", &profile.Product},
        {"serial", &profile.SerialNumber}};
    // Each line carries an escaped newline as the end of the attribute's value and a real newline
    // as the end of the line.
    for (const auto& [name, text] : strings)
        if (!text->empty())
            lines += std::string("A: ") + name + "=" + *text + "\\n\n";
    return lines;
}

// Bus device nodes have three digits with leading zeros, so address 7 becomes "007".
std::string Number3(int value) {
    char text[4];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
}

} // namespace

TSimUsbBus& TSimUsbBus::Instance() {
    static TSimUsbBus bus;
    return bus;
}

bool TSimUsbBus::Available() {
    // umockdev_in_mock_environment() would cache a "no" given before the
    // testbed exists, so look at the preload list instead.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

TSimUsbBus::TSimUsbBus()
    : FTestbed(umockdev_testbed_new()), FIdle(std::make_shared<TSimUsbIdlePoll>()) {
    if (FTestbed == nullptr)
        throw std::runtime_error("umockdev testbed could not be created");
}

TSimUsbBus::~TSimUsbBus() {
    // Unplugging first moves the remaining slots to the retired list, so the loop below detaches
    // their handlers too. The testbed goes last because detaching needs it.
    UnplugAll();
    for (TSlot& slot : FRetired) {
        umockdev_testbed_detach_ioctl(FTestbed, slot.DevNode.c_str(), nullptr);
        g_object_unref(slot.Handler);
    }
    g_object_unref(FTestbed);
}

std::shared_ptr<TSimUsbDevice> TSimUsbBus::Plug(const TSimUsbDeviceProfile& profile) {
    std::lock_guard guard(FLock);
    // The address is used up even if a later step throws, so a retry gets a new one.
    const int address = FNextAddress++;
    TSlot slot;
    slot.Device = std::make_shared<TSimUsbDevice>(profile, FIdle);
    slot.DevNode = "/dev/bus/usb/001/" + Number3(address);
    const std::string name = "1-" + std::to_string(address);
    slot.SysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + name;

    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    // The handler holds a bare pointer to the device. The slot's shared pointer keeps that device
    // alive for as long as the handler is attached.
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), slot.Device.get());
    slot.Handler = handler;
    GError* error = nullptr;
    // The handler is attached before the device appears, so a host that opens the node at once
    // gets an answer.
    if (!umockdev_testbed_attach_ioctl(FTestbed, slot.DevNode.c_str(), handler, &error)) {
        const std::string message = error != nullptr ? error->message : "attach failed";
        g_clear_error(&error);
        g_object_unref(handler);
        throw std::runtime_error("umockdev: " + message);
    }

    // The path here lacks the "/sys" prefix that SysPath has; both must name the same device.
    const std::string description =
        "P: /devices/pci0000:00/0000:00:14.0/usb1/" + name + "\n" + "N: bus/usb/001/" +
        Number3(address) + "\n" + "E: SUBSYSTEM=usb\n" + "E: DEVTYPE=usb_device\n" +
        "E: DEVNAME=/dev/bus/usb/001/" + Number3(address) + "\n" + "E: BUSNUM=001\n" +
        "E: DEVNUM=" + Number3(address) + "\n" + "A: busnum=1\\n\n" +
        "A: devnum=" + std::to_string(address) + "\\n\n" + "A: speed=12\\n\n" +
        "A: bConfigurationValue=" + std::to_string(profile.ActiveConfiguration) + "\\n\n" +
        StringAttributes(profile) + "H: descriptors=" + HexOf(SimUsbDescriptors(profile)) + "\n";
    if (!umockdev_testbed_add_from_string(FTestbed, description.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "add failed";
        g_clear_error(&error);
        umockdev_testbed_detach_ioctl(FTestbed, slot.DevNode.c_str(), nullptr);
        g_object_unref(handler);
        throw std::runtime_error("umockdev: " + message);
    }
    // The node really lies below the testbed's root directory, and the readiness object is given
    // that real path.
    gchar* root = umockdev_testbed_get_root_dir(FTestbed);
    const std::string node = root + slot.DevNode;
    g_free(root);
    try {
        slot.Device->SetNodeReadiness(std::make_unique<TSimUsbNodeReadiness>(node));
    } catch (const std::exception&) {
        // Undoes the two earlier steps in reverse order, so a failed Plug leaves no device behind.
        umockdev_testbed_remove_device(FTestbed, slot.SysPath.c_str());
        umockdev_testbed_detach_ioctl(FTestbed, slot.DevNode.c_str(), nullptr);
        g_object_unref(handler);
        throw;
    }
    // The host's set-configuration shows in sysfs, where libusb reads it.
    UMockdevTestbed* testbed = FTestbed;
    const std::string sysPath = slot.SysPath;
    // The testbed and path are captured by value because the slot is a local variable. The device
    // calls this with its lock held, so it must not call back into the device.
    slot.Device->SetOnConfiguration([testbed, sysPath](std::uint8_t value) {
        umockdev_testbed_set_attribute(testbed, sysPath.c_str(), "bConfigurationValue",
                                       (std::to_string(value) + "\n").c_str());
    });
    // A bare pointer avoids a cycle: a shared pointer stored in the device's own callback would
    // keep the device alive forever.
    const TSimUsbDevice* device = slot.Device.get();
    slot.Device->SetOnReenumerate(
        [this, device](const std::string& serialNumber) { Reenumerate(device, serialNumber); });
    FSlots.push_back(slot);
    return slot.Device;
}

void TSimUsbBus::Reenumerate(const TSimUsbDevice* device, const std::string& serialNumber) {
    std::shared_ptr<TSimUsbDevice> leaving;
    {
        // The lock is held for the search alone, since Unplug and Plug each take it and the mutex
        // is not recursive. The shared pointer keeps the device valid in between.
        std::lock_guard guard(FLock);
        for (const TSlot& slot : FSlots)
            if (slot.Device.get() == device)
                leaving = slot.Device;
    }
    if (leaving == nullptr)
        return;
    TSimUsbDeviceProfile profile = leaving->Profile();
    profile.SerialNumber = serialNumber;
    Unplug(leaving);
    Plug(profile);
}

void TSimUsbBus::Unplug(const std::shared_ptr<TSimUsbDevice>& device) {
    std::lock_guard guard(FLock);
    const auto slot = std::find_if(FSlots.begin(), FSlots.end(),
                                   [&device](const TSlot& s) { return s.Device == device; });
    // A device that is already unplugged is not found, so a second call does nothing.
    if (slot == FSlots.end())
        return;
    Remove(*slot);
    // The slot is copied before the erase, which invalidates the iterator.
    FRetired.push_back(*slot);
    FSlots.erase(slot);
}

void TSimUsbBus::UnplugAll() {
    std::lock_guard guard(FLock);
    for (TSlot& slot : FSlots) {
        Remove(slot);
        FRetired.push_back(slot);
    }
    FSlots.clear();
}

void TSimUsbBus::Remove(TSlot& slot) {
    // The device stops answering before the host hears of the removal, and the event is sent while
    // the testbed still knows the device.
    slot.Device->SetUnplugged();
    umockdev_testbed_uevent(FTestbed, slot.SysPath.c_str(), "remove");
    umockdev_testbed_remove_device(FTestbed, slot.SysPath.c_str());
}
