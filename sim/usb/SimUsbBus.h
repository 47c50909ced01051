#pragma once
// The emulated USB bus of a test process: one umockdev testbed for the whole
// process (libusb keeps watching the testbed it saw first), on which devices
// are plugged and unplugged. The process must run with umockdev's preload
// library (LD_PRELOAD=libumockdev-preload.so.0).

#include "sim/usb/SimUsbDevice.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

class TSimUsbBus {
public:
    // The process's bus; created on first use, before the program's libusb
    // context should be created.
    static TSimUsbBus& Instance();
    // True when the process runs with umockdev's preload library.
    static bool Available();

    // A new device on the bus, under an address never used before.
    std::shared_ptr<TSimUsbDevice> Plug(const TSimUsbDeviceProfile& profile);
    // The device stops answering and leaves the bus.
    void Unplug(const std::shared_ptr<TSimUsbDevice>& device);
    // Unplugs every device (between tests).
    void UnplugAll();

private:
    struct TSlot {
        std::shared_ptr<TSimUsbDevice> Device;
        std::string SysPath;
        std::string DevNode;
        UMockdevIoctlBase* Handler;
    };

    TSimUsbBus();
    ~TSimUsbBus();
    void Remove(TSlot& slot);
    // The device leaves the bus and comes back under `serialNumber`.
    void Reenumerate(const TSimUsbDevice* device, const std::string& serialNumber);

    std::mutex FLock;
    UMockdevTestbed* FTestbed;
    // The devices pause together while the host finds nothing on any of them.
    const std::shared_ptr<TSimUsbIdlePoll> FIdle;
    std::vector<TSlot> FSlots;
    // Unplugged devices keep their handler until the bus goes: a handle that
    // is still open keeps sending requests to the node.
    std::vector<TSlot> FRetired;
    int FNextAddress = 2;
};
