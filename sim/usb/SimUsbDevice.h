#pragma once
// The device side of one emulated USB device: answers the usbdevfs requests
// that libusb sends to the device node (umockdev's ioctl handler) and can be
// scripted by a test: data queued for the host, a responder that answers each
// OUT transfer, OUT transfers that never complete (the host times out), the
// next N data transfers failing, and unplugging. Its node is ready for poll
// while a finished transfer waits to be reaped, as a kernel's node is.
//
// Threads: the requests arrive on umockdev's worker thread; the script and the
// observations may be used from any thread. One lock guards the state; the
// responder runs under it and must not call back into the device.

#include "sim/usb/SimUsbDescriptors.h"
#include "sim/usb/SimUsbIdlePoll.h"
#include "sim/usb/SimUsbNodeReadiness.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

// One transfer from the host to the device.
struct TSimUsbOut {
    std::uint8_t Endpoint; // 0 for an output report sent by control transfer
    std::string Bytes;
};

class TSimUsbDevice {
public:
    // The packets the device sends back after the host wrote `out` (a bulk
    // transfer, or an output report without its report ID).
    using TResponder = std::function<std::vector<std::string>(const std::string& out)>;

    // `idle` is shared by the devices of one bus.
    TSimUsbDevice(TSimUsbDeviceProfile profile, std::shared_ptr<TSimUsbIdlePoll> idle);
    ~TSimUsbDevice();
    TSimUsbDevice(const TSimUsbDevice&) = delete;
    TSimUsbDevice& operator=(const TSimUsbDevice&) = delete;

    const TSimUsbDeviceProfile& Profile() const { return FProfile; }

    // Data (bulk) or a report (interrupt) for the host. They leave as a
    // device sends them: in packets of at most SimMaxPacket bytes, each IN
    // transfer completing with a short packet or when its buffer is full, so
    // data that end on a full packet leave the transfer waiting for more (no
    // zero-length packet follows). A port reset drops what was not yet sent.
    void QueueIn(const std::string& bytes);
    void SetResponder(TResponder responder);
    // OUT transfers stay pending until the host gives up on them.
    void SetStallOut(bool value);
    // The next `count` bulk or interrupt transfers end with an I/O error.
    void FailNextTransfers(int count);
    // A bulk OUT transfer whose bytes `lost` picks reaches the device (its
    // responder sees it) but does not complete: it stays pending until the
    // host gives up on it or the device leaves the bus. Empty: none.
    void SetLostCompletions(std::function<bool(const std::string& out)> lost);
    // The bulk or interrupt IN endpoint halts: the waiting and every following
    // IN transfer end with a stall (EPIPE) until the host clears the halt or
    // resets the port.
    void HaltIn();
    // Every request from now on fails with "no such device".
    void SetUnplugged();
    // After the next port reset the device leaves the bus and comes back under
    // `serialNumber` (a new device on the bus).
    void SetSerialAfterReset(const std::string& serialNumber);

    // Packets queued for the host and not yet sent.
    std::size_t PendingIn() const;
    std::vector<TSimUsbOut> Out() const;
    int SetConfigurationRequests() const;
    int ResetRequests() const;
    int ClaimRequests() const;
    // String descriptors asked for (the language list included).
    int StringRequests() const;
    // Called by the bus when the host sets a configuration.
    void SetOnConfiguration(std::function<void(std::uint8_t)> onConfiguration);
    // Called by the bus after a port reset of a device that comes back under
    // another serial number, with that number; runs without the device's lock.
    void SetOnReenumerate(std::function<void(const std::string&)> onReenumerate);

    // The device node's readiness for poll, kept from now on.
    void SetNodeReadiness(std::unique_ptr<TSimUsbNodeReadiness> readiness);

    // umockdev's handle-ioctl signal (worker thread).
    bool HandleIoctl(UMockdevIoctlClient* client);

private:
    void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void SubmitControl(UMockdevIoctlData* urbData);
    void SubmitOut(UMockdevIoctlData* urbData);
    // Hands the client its first completed transfer; false when it has none.
    bool Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    std::deque<UMockdevIoctlData*>::iterator FirstDone(UMockdevIoctlClient* client);
    bool HasDone(UMockdevIoctlClient* client);
    void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    // Moves queued IN data into waiting IN transfers (lock held).
    void FillInTransfers();
    void Finish(UMockdevIoctlData* urbData, int status, int actualLength);
    // Bytes a waiting IN transfer holds already.
    int Filled(UMockdevIoctlData* urbData) const;

    const TSimUsbDeviceProfile FProfile;
    const std::shared_ptr<TSimUsbIdlePoll> FIdle;
    // Set last by the constructor and read first by each request: the device
    // reaches umockdev's worker through GLib, whose locks ThreadSanitizer
    // cannot see, so the handover is made visible here.
    std::atomic<bool> FConstructed = false;
    mutable std::mutex FLock;
    std::deque<std::string> FInQueue;
    std::deque<UMockdevIoctlData*> FWaitingIn;   // submitted IN transfers, referenced
    std::deque<UMockdevIoctlData*> FWaitingOut;  // stalled OUT transfers, referenced
    std::deque<UMockdevIoctlData*> FDone;        // completed, to be reaped, referenced
    std::map<UMockdevIoctlData*, int> FInFilled; // waiting IN transfers with packets in them
    // The client (device handle) that submitted each transfer, referenced:
    // only it reaps the transfer, also when several handles are open.
    std::map<UMockdevIoctlData*, UMockdevIoctlClient*> FOwners;
    std::unique_ptr<TSimUsbNodeReadiness> FReadiness; // ready while FDone holds a transfer
    std::vector<TSimUsbOut> FOut;
    TResponder FResponder;
    std::function<void(std::uint8_t)> FOnConfiguration;
    std::function<void(const std::string&)> FOnReenumerate;
    std::string FSerialAfterReset;
    bool FStallOut = false;
    std::function<bool(const std::string&)> FLostCompletions;
    bool FInHalted = false;
    int FFailCount = 0;
    bool FUnplugged = false;
    int FSetConfigurationRequests = 0;
    int FResetRequests = 0;
    int FStringRequests = 0;
    int FClaimRequests = 0;
};
