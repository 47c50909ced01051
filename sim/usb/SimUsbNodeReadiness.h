#pragma once
// The readiness of an emulated device node as poll sees it, like the kernel's
// usbfs node: ready (writable) while a finished transfer waits to be reaped,
// else not. umockdev's node is a plain file, always ready, so libusb looked
// for finished transfers in a tight loop whenever it waited: with ten devices
// that took most of both cores. Here the node becomes a pipe, kept full (not
// writable) while nothing is finished. The device sets it under its own lock.

#include <string>

class TSimUsbNodeReadiness {
public:
    // Replaces the node at `path` (in the testbed's folder) by the pipe, not
    // ready; raises std::runtime_error when that fails.
    explicit TSimUsbNodeReadiness(const std::string& path);
    ~TSimUsbNodeReadiness();
    TSimUsbNodeReadiness(const TSimUsbNodeReadiness&) = delete;
    TSimUsbNodeReadiness& operator=(const TSimUsbNodeReadiness&) = delete;

    void Set(bool ready);

private:
    int FPipe = -1; // both ends of the pipe
    bool FReady = true;
};
