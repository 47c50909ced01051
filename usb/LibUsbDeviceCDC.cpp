/*
 * Runs one reusable asynchronous bulk IN transfer for reads and blocking bulk transfers for
 * writes. Read hands out leftover bytes first; otherwise it submits the transfer if none is
 * pending and handles libusb events until the callback reports completion, the caller's flag is
 * set or the deadline passes. FInFlight and FInCompleted carry the transfer's state from the
 * callback to the reader, also when the completion happens during a write. What a transfer brings
 * beyond the request stays in FArrived.
 */
#include "usb/LibUsbDeviceCDC.h"

#include "base/HexText.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Used when libusb cannot tell the endpoint's packet size; 64 bytes is the largest bulk packet at
// full speed.
constexpr int FullSpeedPacket = 64;

// Writes the creation line before the device is opened; returns `logID`.
TLogID LogCreation(TLogID logID, std::uint16_t vendorID, std::uint16_t productID,
                   const std::string& serialNumber) {
    Log(logID, "TPramix_LibUsbDeviceCDC.Create: VID=" + IntToHex(vendorID, 4) +
                   ", PID=" + IntToHex(productID, 4) + ", Serialnumber=" + serialNumber);
    return logID;
}

} // namespace

TPramix_LibUsbDeviceCDC::TPramix_LibUsbDeviceCDC(TLogID logID, std::uint16_t vendorID,
                                                 std::uint16_t productID,
                                                 const std::string& serialNumber)
    : TPramix_LibUsbDevice(LogCreation(logID, vendorID, productID, serialNumber), vendorID,
                           productID, serialNumber),
      FOutEndpoint(OutEndpointOf(productID)) {
    // This must come before the interface is claimed, as the configuration cannot be changed under
    // a claim. Setting the active one again would make the device reset lightly, hence the
    // comparison.
    if (Handle().GetConfiguration() != Configuration)
        Handle().SetConfiguration(Configuration);
    FInterface = std::make_unique<TLibUsbInterface>(Handle(), DataInterface, 0);
    FInterface->RequireEndpoint(InEndpoint);
    FInterface->RequireEndpoint(FOutEndpoint);
    FInTransfer = libusb_alloc_transfer(0);
    if (FInTransfer == nullptr)
        throw ELibUsb("AllocTransfer", LIBUSB_ERROR_NO_MEM);
    // One packet per transfer; no transfer timeout: each read bounds its own wait.
    const int packet = libusb_get_max_packet_size(libusb_get_device(Handle().Get()), InEndpoint);
    FPacketLength = packet > 0 ? std::min(packet, InBufferSize) : FullSpeedPacket;
    // Filled once and submitted again for each new transfer; Read changes only the length. libusb
    // keeps this object's address and its buffer while a transfer is under way.
    libusb_fill_bulk_transfer(FInTransfer, Handle().Get(), InEndpoint, FInBuffer, FPacketLength,
                              &OnInTransfer, this, 0);
    SetDefaultTimeouts();
    Log(logID, "LTPramix_LibUsbDeviceCDC.Created: Serialnumber=" + serialNumber);
}

TPramix_LibUsbDeviceCDC::~TPramix_LibUsbDeviceCDC() {
    LogDestroy("Pramix_CDC");
    // The waiting IN transfer ends first; it must be back before it is freed.
    CancelTransfer(FInTransfer, FInFlight);
    try {
        ResetDevice();
        Log(LogID(), "LibUsb Destroy -> reset");
    } catch (const std::exception& e) {
        LogException(LogID(), "LibUsb Destroy reset failed", e);
    }
    ReleaseInterface(FInterface, "Pramix_CDC");
    // After the bounded wait the transfer may still belong to libusb; it is then left unfreed.
    if (!FInFlight)
        libusb_free_transfer(FInTransfer);
    CloseHandle();
}

std::uint8_t TPramix_LibUsbDeviceCDC::OutEndpointOf(std::uint16_t productID) {
    return productID == 0x0612 || productID == 0x4001 ? 0x02 : 0x03;
}

bool TPramix_LibUsbDeviceCDC::Read(std::uint8_t* buffer, std::uint32_t requested,
                                   std::uint32_t& received, const std::atomic<bool>* stopWaiting,
                                   TTransfer transfer) {
    received = TakeArrived(buffer, requested);
    if (received > 0) {
        SetLastError(0, "");
        return true;
    }
    // A transfer may also complete while a write handles events.
    if (!FInFlight && !FInCompleted) {
        // Rounds the request up to whole packets: 100 bytes at 64 per packet give (100 + 63) / 64
        // = 2 packets, a length of 128. A request of 0 still asks for one packet.
        const auto packets = (static_cast<int>(std::min<std::uint32_t>(requested, InBufferSize)) +
                              FPacketLength - 1) /
                             FPacketLength;
        FInTransfer->length = transfer == TTransfer::WholeRequest
                                  ? std::min(std::max(packets, 1) * FPacketLength, InBufferSize)
                                  : FPacketLength;
        // Set before the submission, since the completion can run on another thread before the
        // submit call returns; set afterwards, it would overwrite the callback's false.
        FInFlight = true;
        const int submitted = libusb_submit_transfer(FInTransfer);
        if (submitted < 0) {
            // No callback follows a failed submission, so the flag is taken back here.
            FInFlight = false;
            SetLastError(submitted, "LibUsbDeviceCDC.READ: ");
            return false;
        }
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadTimeoutFor(requested));
    while (!FInCompleted && (stopWaiting == nullptr || !*stopWaiting)) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval wait{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
        libusb_handle_events_timeout_completed(Context(), &wait, nullptr);
    }
    if (!FInCompleted) { // nothing yet: the transfer keeps waiting
        ClearLastErrorText();
        return true;
    }
    // Taken before the status is judged, so that after an error the next read submits a new
    // transfer.
    FInCompleted = false;
    switch (FInTransfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        FArrived.append(reinterpret_cast<const char*>(FInBuffer),
                        static_cast<std::size_t>(FInTransfer->actual_length));
        received = TakeArrived(buffer, requested);
        SetLastError(0, "");
        return true;
    case LIBUSB_TRANSFER_NO_DEVICE:
        SetLastError(LIBUSB_ERROR_NO_DEVICE, "LibUsbDeviceCDC.READ: ");
        return false;
    case LIBUSB_TRANSFER_STALL:
        SetLastError(LIBUSB_ERROR_PIPE, "LibUsbDeviceCDC.READ: ");
        return false;
    case LIBUSB_TRANSFER_OVERFLOW:
        SetLastError(LIBUSB_ERROR_OVERFLOW, "LibUsbDeviceCDC.READ: ");
        return false;
    default:
        SetLastError(LIBUSB_ERROR_IO, "LibUsbDeviceCDC.READ: ");
        return false;
    }
}

// The caller sets its stop flag first; otherwise the woken read finds it unset and waits on.
void TPramix_LibUsbDeviceCDC::Interrupt() {
    libusb_interrupt_event_handler(LibUsbContext());
}

void LIBUSB_CALL TPramix_LibUsbDeviceCDC::OnInTransfer(libusb_transfer* transfer) {
    auto* channel = static_cast<TPramix_LibUsbDeviceCDC*>(transfer->user_data);
    // The order matters: Read tests FInFlight first, so once it sees false, FInCompleted is
    // already true. The other way round it could submit again over data not yet taken.
    channel->FInCompleted = true;
    channel->FInFlight = false;
}

std::uint32_t TPramix_LibUsbDeviceCDC::TakeArrived(std::uint8_t* buffer, std::uint32_t requested) {
    const std::size_t count = std::min<std::size_t>(requested, FArrived.size());
    std::memcpy(buffer, FArrived.data(), count);
    FArrived.erase(0, count);
    return static_cast<std::uint32_t>(count);
}

bool TPramix_LibUsbDeviceCDC::Write(const std::uint8_t* data, std::uint32_t count,
                                    std::uint32_t& written) {
    written = 0;
    int transferred = 0;
    const int result =
        libusb_bulk_transfer(Handle().Get(), FOutEndpoint, const_cast<std::uint8_t*>(data),
                             static_cast<int>(count), &transferred, WriteTimeoutFor(count));
    SetLastError(result, "LibUsbDeviceCDC.WRITE: ");
    // A timeout leaves its code as the last error but counts as success, so the caller must
    // compare written with count: part of the data may have gone out.
    if (result != 0 && result != LIBUSB_ERROR_TIMEOUT)
        return false;
    written = static_cast<std::uint32_t>(transferred);
    return true;
}

void TPramix_LibUsbDeviceCDC::ResetDevice() const {
    Handle().ResetDevice();
}
