/*
 * Answers the usbdevfs requests that umockdev passes to HandleIoctl, playing a USB device from
 * state kept under FLock. A submitted URB either finishes at once or waits in FWaitingIn or
 * FWaitingOut; Finish stores its result and appends it to FDone, from where a reap hands it to the
 * client recorded in FOwners. FillInTransfers joins queued data with waiting IN transfers, so it
 * runs after either side has grown. The script methods change the same state from other threads,
 * and those that queue data or end transfers also wake a paused reap.
 */
#include "sim/usb/SimUsbDevice.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t SetupSize = 8;
// How long an empty reap waits for data when the bus pauses (see
// TSimUsbIdlePoll) before it answers "nothing yet".
constexpr auto EmptyReapHold = std::chrono::milliseconds(1);

usbdevfs_urb* Urb(UMockdevIoctlData* urbData) {
    return reinterpret_cast<usbdevfs_urb*>(urbData->data);
}

// Usable once Submit has resolved the URB's buffer: from then on the pointer in the URB leads to
// umockdev's local copy, not to an address in the client.
std::uint8_t* UrbBuffer(UMockdevIoctlData* urbData) {
    return static_cast<std::uint8_t*>(Urb(urbData)->buffer);
}

// Bit 7 of an endpoint address gives the direction: 0x81 is IN endpoint 1, 0x01 is OUT endpoint 1.
bool IsIn(const usbdevfs_urb* urb) {
    return (urb->endpoint & 0x80) != 0;
}

} // namespace

TSimUsbDevice::TSimUsbDevice(TSimUsbDeviceProfile profile, std::shared_ptr<TSimUsbIdlePoll> idle)
    : FProfile(std::move(profile)), FIdle(std::move(idle)) {
    FConstructed.store(true, std::memory_order_release);
}

// A transfer not yet reaped sits in exactly one of the three lists, which holds its reference, and
// has one entry in FOwners, which holds a reference to its client. Both are released here.
TSimUsbDevice::~TSimUsbDevice() {
    { // the last request has ended (umockdev detached the handler before)
        std::lock_guard guard(FLock);
    }
    for (auto* list : {&FWaitingIn, &FWaitingOut, &FDone})
        for (UMockdevIoctlData* data : *list)
            umockdev_ioctl_data_unref(data);
    for (const auto& [data, client] : FOwners)
        g_object_unref(client);
}

void TSimUsbDevice::QueueIn(const std::string& bytes) {
    std::lock_guard guard(FLock);
    FInQueue.push_back(bytes);
    FillInTransfers(); // a waiting IN transfer completes now: the node becomes ready
    FIdle->Wake();
}

void TSimUsbDevice::SetResponder(TResponder responder) {
    std::lock_guard guard(FLock);
    FResponder = std::move(responder);
}

// Turning the stall off affects later transfers only; those already in FWaitingOut stay there
// until they are discarded or the device is unplugged.
void TSimUsbDevice::SetStallOut(bool value) {
    std::lock_guard guard(FLock);
    FStallOut = value;
}

void TSimUsbDevice::SetLostCompletions(std::function<bool(const std::string&)> lost) {
    std::lock_guard guard(FLock);
    FLostCompletions = std::move(lost);
}

// Replaces what is left of an earlier count rather than adding to it. IN transfers already waiting
// are not touched, since Submit does the counting.
void TSimUsbDevice::FailNextTransfers(int count) {
    std::lock_guard guard(FLock);
    FFailCount = count;
}

void TSimUsbDevice::HaltIn() {
    std::lock_guard guard(FLock);
    FInHalted = true;
    // Packets that a waiting transfer already holds are not reported: its actual length becomes 0.
    // Data still in FInQueue stay queued and go out once the halt is cleared.
    for (UMockdevIoctlData* urbData : FWaitingIn)
        Finish(urbData, -EPIPE, 0);
    FWaitingIn.clear();
    FIdle->Wake();
}

void TSimUsbDevice::SetUnplugged() {
    std::lock_guard guard(FLock);
    FUnplugged = true;
    // As the kernel does on a disconnect: the transfers in flight end with
    // "shut down", and the host may still reap them.
    for (auto* list : {&FWaitingIn, &FWaitingOut}) {
        for (UMockdevIoctlData* urbData : *list)
            Finish(urbData, -ESHUTDOWN, 0);
        list->clear();
    }
    if (FReadiness)
        FReadiness->Set(true); // every look answers "no such device" from now on
    // A reap may be pausing without the lock; woken, it takes the lock again and sees the
    // transfers ended above.
    FIdle->Wake();
}

std::size_t TSimUsbDevice::PendingIn() const {
    std::lock_guard guard(FLock);
    // Counts queue entries, not bus packets: a long entry counts as one until its last byte has
    // moved into a transfer.
    return FInQueue.size();
}

std::vector<TSimUsbOut> TSimUsbDevice::Out() const {
    std::lock_guard guard(FLock);
    return FOut;
}

int TSimUsbDevice::SetConfigurationRequests() const {
    std::lock_guard guard(FLock);
    return FSetConfigurationRequests;
}

int TSimUsbDevice::ResetRequests() const {
    std::lock_guard guard(FLock);
    return FResetRequests;
}

int TSimUsbDevice::ClaimRequests() const {
    std::lock_guard guard(FLock);
    return FClaimRequests;
}

int TSimUsbDevice::StringRequests() const {
    std::lock_guard guard(FLock);
    return FStringRequests;
}

void TSimUsbDevice::SetOnConfiguration(std::function<void(std::uint8_t)> onConfiguration) {
    std::lock_guard guard(FLock);
    FOnConfiguration = std::move(onConfiguration);
}

void TSimUsbDevice::SetOnReenumerate(std::function<void(const std::string&)> onReenumerate) {
    std::lock_guard guard(FLock);
    FOnReenumerate = std::move(onReenumerate);
}

void TSimUsbDevice::SetSerialAfterReset(const std::string& serialNumber) {
    std::lock_guard guard(FLock);
    FSerialAfterReset = serialNumber;
}

void TSimUsbDevice::SetNodeReadiness(std::unique_ptr<TSimUsbNodeReadiness> readiness) {
    std::lock_guard guard(FLock);
    FReadiness = std::move(readiness);
    // Transfers may have finished, or the device may have been unplugged, before the node got its
    // readiness, so the current state is applied at once.
    FReadiness->Set(FUnplugged || !FDone.empty());
}

bool TSimUsbDevice::HandleIoctl(UMockdevIoctlClient* client) {
    if (!FConstructed.load(std::memory_order_acquire))
        return false;
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::unique_lock lock(FLock);
    // Finished transfers are still handed out after an unplug, as the REAP_AFTER_DISCONNECT
    // capability below promises; ENODEV follows once this client has none left.
    if (FUnplugged && request == USBDEVFS_REAPURBNDELAY && Reap(client, arg))
        return true;
    if (FUnplugged) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        g_autoptr(UMockdevIoctlData) caps = umockdev_ioctl_data_resolve(arg, 0, 4, nullptr);
        const std::uint32_t value = USBDEVFS_CAP_BULK_CONTINUATION |
                                    USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_ZERO_PACKET |
                                    USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(caps->data, &value, sizeof value);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_SETCONFIGURATION: {
        g_autoptr(UMockdevIoctlData) number =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
        const auto value =
            static_cast<std::uint8_t>(*reinterpret_cast<unsigned int*>(number->data));
        ++FSetConfigurationRequests;
        // Runs with FLock held, so the callback must not call a method of this device that locks.
        // It comes before the answer, so its effects are in place when the host sees success.
        if (FOnConfiguration)
            FOnConfiguration(value);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_CLAIMINTERFACE:
        ++FClaimRequests;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_RESET:
        ++FResetRequests;
        FInQueue.clear(); // a reset empties the device's send FIFO
        FInHalted = false;
        umockdev_ioctl_client_complete(client, 0, 0);
        // The callback is copied and the serial number taken while the lock is held, because
        // neither may be read after the unlock. The exchange empties the number, so one
        // SetSerialAfterReset leads to one re-enumeration and later resets are plain ones.
        if (!FSerialAfterReset.empty() && FOnReenumerate) {
            const auto reenumerate = FOnReenumerate;
            const std::string serialNumber = std::exchange(FSerialAfterReset, {});
            // FLock is not recursive: unplugging goes through SetUnplugged, which would block for
            // ever if the lock were still held.
            lock.unlock(); // the bus unplugs this device
            reenumerate(serialNumber);
        }
        return true;
    case USBDEVFS_CLEAR_HALT:
        FInHalted = false;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_RESETEP:
    case USBDEVFS_SETINTERFACE:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        umockdev_ioctl_client_complete(client, -1, ENODATA); // no kernel driver bound
        return true;
    case USBDEVFS_SUBMITURB:
        Submit(client, arg);
        return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        FillInTransfers();
        std::uint64_t ticket = 0;
        // The ticket is drawn under the lock, so a Wake that comes between the unlock and the
        // Pause still ends the pause instead of being missed.
        if (!HasDone(client) && FIdle->Empty(client, ticket)) {
            lock.unlock(); // the port may queue data meanwhile
            FIdle->Pause(ticket, EmptyReapHold);
            lock.lock();
            FillInTransfers();
        }
        // The state may have changed during the pause: a transfer that ended meanwhile is handed
        // over first, and with none the error depends on whether the device was unplugged.
        if (!Reap(client, arg))
            umockdev_ioctl_client_complete(client, -1, FUnplugged ? ENODEV : EAGAIN);
        return true;
    }
    case USBDEVFS_DISCARDURB:
        Discard(client, arg);
        return true;
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
}

void TSimUsbDevice::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // This reference is not released here: it travels with the URB through the waiting lists and
    // FDone until Reap or the destructor drops it.
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    usbdevfs_urb* urb = Urb(urbData);
    g_autoptr(UMockdevIoctlData) buffer = umockdev_ioctl_data_resolve(
        urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer), urb->buffer_length, nullptr);
    // Must be set before anything can finish the transfer, since FirstDone finds a client's
    // transfers through this map.
    FOwners[urbData] = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    // The submission itself succeeds even when the transfer then fails; the host learns the
    // outcome from the URB's status when it reaps it.
    umockdev_ioctl_client_complete(client, 0, 0);
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        SubmitControl(urbData);
    } else if (FFailCount > 0) {
        // After FailNextTransfers(2), the next two bulk or interrupt submissions end with EPROTO
        // and the third is handled normally. Control transfers are sorted out before this test and
        // use up no count.
        --FFailCount;
        Finish(urbData, -EPROTO, 0);
    } else if (IsIn(urb) && FInHalted) {
        Finish(urbData, -EPIPE, 0);
    } else if (IsIn(urb)) {
        FWaitingIn.push_back(urbData);
        FillInTransfers();
    } else {
        SubmitOut(urbData);
    }
}

void TSimUsbDevice::SubmitControl(UMockdevIoctlData* urbData) {
    usbdevfs_urb* urb = Urb(urbData);
    std::uint8_t* bytes = UrbBuffer(urbData);
    const std::uint8_t requestType = bytes[0];
    const std::uint8_t request = bytes[1];
    // The setup packet is little-endian: bytes 2 and 3 holding 0x02 and 0x03 give 0x0302, which is
    // descriptor type 3 (string), index 2.
    const std::uint16_t value = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    const std::uint16_t length = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    constexpr std::uint8_t GetDescriptor = 6;
    constexpr std::uint8_t StringDescriptor = 3;
    constexpr std::uint8_t SetReport = 9;
    if (requestType == 0x80 && request == GetDescriptor && (value >> 8) == StringDescriptor) {
        ++FStringRequests;
        const std::vector<std::uint8_t> descriptor =
            SimUsbStringDescriptor(FProfile, static_cast<std::uint8_t>(value & 0xFF));
        // Index 0, the language list, is still answered when StringsFail is set; the strings
        // themselves stall.
        if (descriptor.empty() || (FProfile.StringsFail && (value & 0xFF) != 0)) {
            Finish(urbData, -EPIPE, 0);
            return;
        }
        // The host often asks for more than there is: with a request for 255 bytes and a
        // descriptor of 20, 20 are sent. The data follow the 8 setup bytes in the buffer, and the
        // reported length leaves those out.
        const std::size_t count = std::min<std::size_t>(
            {descriptor.size(), length, static_cast<std::size_t>(urb->buffer_length) - SetupSize});
        std::memcpy(bytes + SetupSize, descriptor.data(), count);
        Finish(urbData, 0, static_cast<int>(count));
        return;
    }
    if (requestType == 0x21 && request == SetReport) {
        const std::string report(reinterpret_cast<const char*>(bytes + SetupSize), length);
        FOut.push_back({0, report});
        // Finished before the responder's packets are moved, so the host reaps the report's
        // completion ahead of the answer to it.
        Finish(urbData, 0, length);
        if (FResponder)
            for (std::string& packet : FResponder(report))
                FInQueue.push_back(std::move(packet));
        FillInTransfers();
        return;
    }
    Finish(urbData, -EPIPE, 0); // anything else stalls
}

void TSimUsbDevice::SubmitOut(UMockdevIoctlData* urbData) {
    usbdevfs_urb* urb = Urb(urbData);
    // A HID device takes an OUT transfer on whatever endpoint it names; other devices stall all
    // but their own OUT endpoint.
    if (!FProfile.HID && urb->endpoint != FProfile.OutEndpoint()) {
        Finish(urbData, -EPIPE, 0);
        return;
    }
    // A stalled transfer never reaches the device: it is not recorded in FOut and the responder
    // does not see it, unlike one with a lost completion below.
    if (FStallOut) {
        FWaitingOut.push_back(urbData);
        return;
    }
    const std::string bytes(reinterpret_cast<const char*>(UrbBuffer(urbData)),
                            static_cast<std::size_t>(urb->buffer_length));
    FOut.push_back({urb->endpoint, bytes});
    if (FLostCompletions && FLostCompletions(bytes))
        FWaitingOut.push_back(urbData);
    else
        Finish(urbData, 0, urb->buffer_length);
    if (FResponder)
        for (std::string& packet : FResponder(bytes))
            FInQueue.push_back(std::move(packet));
    FillInTransfers();
}

void TSimUsbDevice::FillInTransfers() {
    // Each turn moves one packet. An entry of SimMaxPacket + 10 bytes goes out as a full packet
    // and one of 10; the short one ends the transfer with SimMaxPacket + 10 bytes, if its buffer
    // has that much room. An empty entry counts as a zero-length packet and ends the transfer too.
    while (!FWaitingIn.empty() && !FInQueue.empty()) {
        UMockdevIoctlData* urbData = FWaitingIn.front();
        const auto length = static_cast<std::size_t>(Urb(urbData)->buffer_length);
        const auto filled = static_cast<std::size_t>(Filled(urbData));
        std::string& data = FInQueue.front();
        const std::size_t count =
            std::min({data.size(), static_cast<std::size_t>(SimMaxPacket), length - filled});
        std::memcpy(UrbBuffer(urbData) + filled, data.data(), count);
        data.erase(0, count);
        if (data.empty())
            FInQueue.pop_front();
        // The fill level is kept between calls, so a transfer left waiting after a full packet
        // continues behind the bytes it already has.
        FInFilled[urbData] = static_cast<int>(filled + count);
        if (count < SimMaxPacket || filled + count == length) {
            FWaitingIn.pop_front();
            Finish(urbData, 0, static_cast<int>(filled + count));
        }
    }
}

// The caller takes the transfer out of its waiting list; this only adds it to FDone. It also
// forgets the fill level, so a caller that reports it must read it before the call.
void TSimUsbDevice::Finish(UMockdevIoctlData* urbData, int status, int actualLength) {
    usbdevfs_urb* urb = Urb(urbData);
    urb->status = status;
    urb->actual_length = actualLength;
    FInFilled.erase(urbData);
    FDone.push_back(urbData);
    if (FReadiness)
        FReadiness->Set(true);
}

int TSimUsbDevice::Filled(UMockdevIoctlData* urbData) const {
    const auto entry = FInFilled.find(urbData);
    return entry != FInFilled.end() ? entry->second : 0;
}

std::deque<UMockdevIoctlData*>::iterator TSimUsbDevice::FirstDone(UMockdevIoctlClient* client) {
    // FDone is in order of completion, so the first match is the client's oldest finished
    // transfer, even with other clients' transfers in between.
    return std::find_if(FDone.begin(), FDone.end(), [this, client](UMockdevIoctlData* data) {
        return FOwners[data] == client;
    });
}

bool TSimUsbDevice::HasDone(UMockdevIoctlClient* client) {
    return FirstDone(client) != FDone.end();
}

bool TSimUsbDevice::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const auto done = FirstDone(client);
    if (done == FDone.end())
        return false;
    FIdle->Found();
    UMockdevIoctlData* urbData = *done;
    FDone.erase(done);
    // Other transfers may remain, also for other clients, and an unplugged node stays ready for
    // good.
    if (FReadiness)
        FReadiness->Set(FUnplugged || !FDone.empty());
    g_autoptr(UMockdevIoctlData) pointer =
        umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
    // The host gets back the address of the URB it submitted, by which it recognises the transfer.
    umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
    umockdev_ioctl_data_unref(urbData);
    // After the unref above the pointer serves merely as a map key; it is not followed again.
    g_object_unref(FOwners[urbData]);
    FOwners.erase(urbData);
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

void TSimUsbDevice::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // The argument is the URB's address in the client, so it is compared with client_addr and
    // never followed.
    const auto address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
    for (auto* list : {&FWaitingIn, &FWaitingOut}) {
        const auto held = std::find_if(list->begin(), list->end(), [address](auto* data) {
            return data->client_addr == address;
        });
        if (held != list->end()) {
            UMockdevIoctlData* urbData = *held;
            list->erase(held);
            // As the kernel does: the packets that arrived are handed back.
            Finish(urbData, -ENOENT, Filled(urbData));
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    // A transfer that has already finished is in FDone and not found here: the host gets EINVAL
    // and reaps the transfer as usual.
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}
