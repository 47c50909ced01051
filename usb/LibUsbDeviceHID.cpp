/*
 * Reads input reports from a HID device and writes output reports to it through libusb. The
 * constructor sets up one interrupt transfer, and ReadLowLevel submits it again when fewer bytes
 * are buffered than asked for. It then handles libusb events until Completed, called through
 * OnTransfer, has appended bytes to FReceived or flagged the end. Read joins such pieces into a
 * report behind a report-ID byte 0, while Write uses a control transfer of its own. The two flags,
 * FInFlight and the last error link callback and waiting loop, so a transfer must have come back
 * before it is submitted again or freed.
 */
#include "usb/LibUsbDeviceHID.h"

#include "base/HexText.h"
#include "device/AnswerLogText.h"

#include <sys/time.h>

namespace {

constexpr int EventWaitMs = 100;

constexpr std::uint8_t HIDRequestType = 0x21; // class request to the interface, host to device
constexpr std::uint8_t HIDSetReport = 9;
constexpr std::uint16_t HIDOutputReport = 0x0200;

int HandleEvents(libusb_context* context) {
    // The second field counts microseconds, so 100 ms becomes 100000. The wait is bounded so that
    // ReadLowLevel gets to look at its flags again even when no event arrives; a wait that runs
    // out also returns 0.
    timeval wait{0, EventWaitMs * 1000};
    return libusb_handle_events_timeout_completed(context, &wait, nullptr);
}

} // namespace

TPramix_LibUsbDeviceHID::TPramix_LibUsbDeviceHID(TLogID logID, std::uint16_t vendorID,
                                                 std::uint16_t productID,
                                                 const std::string& serialNumber)
    : TPramix_LibUsbDevice(logID, vendorID, productID, serialNumber) {
    FInterface = std::make_unique<TLibUsbInterface>(Handle(), 0, 0);
    FInterface->RequireEndpoint(InEndpoint);
    FTransfer = libusb_alloc_transfer(0);
    if (FTransfer == nullptr)
        throw ELibUsb("AllocTransfer", LIBUSB_ERROR_NO_MEM);
    // Filled once and reused for every submit. `this` travels as user_data, so the object has to
    // stay at its address while the transfer is in flight.
    libusb_fill_interrupt_transfer(FTransfer, Handle().Get(), InEndpoint, FTransferBuffer,
                                   TransferSize, &OnTransfer, this, TransferTimeoutMs);
}

TPramix_LibUsbDeviceHID::~TPramix_LibUsbDeviceHID() {
    LogDestroy("Pramix_HID");
    // The transfer goes first, since it still uses the buffer in this object, the interface and
    // the handle; the handle is closed last.
    CancelTransfer(FTransfer, FInFlight);
    // libusb does not allow freeing a transfer that is still active, so one that did not come back
    // is left allocated.
    if (!FInFlight)
        libusb_free_transfer(FTransfer);
    ReleaseInterface(FInterface, "Pramix_HID");
    CloseHandle();
}

void LIBUSB_CALL TPramix_LibUsbDeviceHID::OnTransfer(libusb_transfer* transfer) {
    static_cast<TPramix_LibUsbDeviceHID*>(transfer->user_data)->Completed(transfer);
}

void TPramix_LibUsbDeviceHID::Completed(libusb_transfer* transfer) {
    // Copied out at once, because the next submit reuses the same transfer buffer.
    const std::string bytes(reinterpret_cast<const char*>(transfer->buffer),
                            static_cast<std::size_t>(transfer->actual_length));
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED: {
        std::lock_guard guard(FReceiveLock);
        FReceived += bytes;
        FReceivedFlag = true;
        break;
    }
    case LIBUSB_TRANSFER_OVERFLOW: {
        {
            std::lock_guard guard(FReceiveLock);
            FReceived += bytes;
        }
        LogError(LogID(),
                 "read_callback TRANSFER_OVERFLOW received(" + std::to_string(bytes.size()) + ")");
        SetLastError(LIBUSB_ERROR_OVERFLOW, "read_callback(LIBUSB_TRANSFER_OVERFLOW): ");
        (bytes.empty() ? FEndedFlag : FReceivedFlag) = true;
        break;
    }
    case LIBUSB_TRANSFER_ERROR:
        SetLastError(LIBUSB_ERROR_IO, "read_callback(LIBUSB_TRANSFER_ERROR): ");
        FEndedFlag = true;
        break;
    case LIBUSB_TRANSFER_TIMED_OUT:
        SetLastError(LIBUSB_ERROR_TIMEOUT, "read_callback(LIBUSB_TRANSFER_TIMED_OUT): ");
        FEndedFlag = true;
        break;
    case LIBUSB_TRANSFER_CANCELLED:
        SetLastError(LIBUSB_ERROR_IO, "read_callback(LIBUSB_TRANSFER_CANCELLED): ");
        FEndedFlag = true;
        break;
    case LIBUSB_TRANSFER_NO_DEVICE:
        SetLastError(LIBUSB_ERROR_NO_DEVICE, "read_callback(LIBUSB_TRANSFER_NO_DEVICE): ");
        FEndedFlag = true;
        break;
    default:
        SetLastError(LIBUSB_ERROR_IO, "read_callback(unknown transfer code: " +
                                          std::to_string(transfer->status) + "): ");
        FEndedFlag = true;
        break;
    }
    // Cleared last, when the bytes, flags and error of this completion are already in place.
    FInFlight = false;
}

int TPramix_LibUsbDeviceHID::ReadLowLevel(std::uint32_t n) {
    bool enough;
    {
        std::lock_guard guard(FReceiveLock);
        enough = FReceived.size() >= n;
    }
    if (!enough) {
        // The flags are reset and FInFlight is set before the submit, because the completion
        // changes all three. Doing it afterwards could wipe out a completion and leave the loop
        // below waiting for good.
        FReceivedFlag = false;
        FEndedFlag = false;
        FInFlight = true;
        const int submitted = libusb_submit_transfer(FTransfer);
        if (submitted < 0) {
            FInFlight = false;
            SetLastError(submitted, "libusb_submit_transfer: ");
            return submitted;
        }
        while (!FReceivedFlag && !FEndedFlag) {
            const int result = HandleEvents(Context());
            if (result == 0)
                continue;
            SetLastError(result, "libusb_handle_events: ");
            if (result == LIBUSB_ERROR_BUSY || result == LIBUSB_ERROR_OVERFLOW ||
                result == LIBUSB_ERROR_INTERRUPTED) {
                Log(LogID(), "libusb_handle_events: ignore error=" + std::to_string(result));
                // These codes do not end the transfer, so the error is taken back and the wait
                // goes on.
                SetLastError(0, "");
                continue;
            }
            LogError(LogID(), "libusb_handle_events: FLastError=" + std::to_string(result));
            // The transfer must be back before it can be submitted again.
            CancelTransfer(FTransfer, FInFlight);
            // Set a second time because a completion during the cancelling stores its own error,
            // which would hide the real cause.
            SetLastError(result, "libusb_handle_events: ");
            FEndedFlag = true;
        }
        if (FEndedFlag) {
            LogError(LogID(),
                     "hid_read.TransferCanceled: FLastError=" + std::to_string(LastError()));
            return LastError();
        }
    }
    std::lock_guard guard(FReceiveLock);
    // Surplus bytes stay buffered for the next call: with n = 40 and 64 bytes received, 40 are
    // taken and 24 remain. With n = 128 the same 64 bytes are all returned, and the caller asks
    // again.
    const std::size_t count = std::min<std::size_t>(n, FReceived.size());
    FTaken = FReceived.substr(0, count);
    FReceived.erase(0, count);
    return static_cast<int>(count);
}

bool TPramix_LibUsbDeviceHID::Read(std::string& data, std::uint32_t requested,
                                   std::uint32_t& readCount) {
    Log(LogID(), "LibUsbDeviceHID.Read BytesToRead=" + std::to_string(requested));
    data.assign(1, '\0');
    readCount = 1;
    // The report-ID byte is made up here and already counted, so a request for 129 bytes needs 128
    // from the device. The test keeps a request of 0 from wrapping around to a huge count.
    std::uint32_t remaining = requested > 0 ? requested - 1 : 0;
    bool result = true;
    while (true) {
        const int count = ReadLowLevel(remaining);
        Log(LogID(), "LibUsbDeviceHID.Read hid_read liefert anz=" + std::to_string(count));
        if (count < 0) {
            SetLastError(count, "LibUsbDeviceHID.READ: ");
            if (readCount == 1) {
                data.clear();
                readCount = 0;
            }
            // A timeout counts as success: with no device bytes the report is empty, otherwise the
            // part received so far is kept. For 129 requested bytes, one 64-byte transfer followed
            // by a timeout gives readCount 65.
            result = count == LIBUSB_ERROR_TIMEOUT;
            break;
        }
        if (count == 0) {
            if (readCount == 1) {
                data.clear();
                readCount = 0;
            }
            break;
        }
        data += FTaken;
        readCount += static_cast<std::uint32_t>(count);
        if (readCount >= requested) {
            SetLastError(0, "");
            break;
        }
        remaining -= static_cast<std::uint32_t>(count);
    }
    // A report may hold a tools answer: logged by its length only (AnswerLogText.h).
    Log(LogID(), "LibUsbDeviceHID.Read liefert: " + AnswerLengthText(data.size()));
    return result;
}

bool TPramix_LibUsbDeviceHID::Write(const std::string& report, std::uint32_t& written) {
    written = 0;
    if (report.empty())
        return false;
    const bool skipReportID = report[0] == '\0';
    const std::string sent = skipReportID ? report.substr(1) : report;
    // The low byte of the value carries the report ID: 0x0200 for ID 0, 0x0205 for ID 5. A nonzero
    // ID is also sent as the first data byte.
    const int result = libusb_control_transfer(
        Handle().Get(), HIDRequestType, HIDSetReport,
        static_cast<std::uint16_t>(HIDOutputReport + static_cast<std::uint8_t>(report[0])), 0,
        reinterpret_cast<unsigned char*>(const_cast<char*>(sent.data())),
        static_cast<std::uint16_t>(sent.size()), TransferTimeoutMs);
    // Zero bytes sent is a failure too, as for a report that consists of the ID byte 0 alone.
    if (result <= 0) {
        SetLastError(result, "libusb_control_transfer: ");
        return false;
    }
    // The unsent ID byte is added back, so a 129-byte report starting with 0 sends 128 bytes and
    // reports 129 written.
    written = static_cast<std::uint32_t>(result) + (skipReportID ? 1 : 0);
    SetLastError(0, "");
    return true;
}
