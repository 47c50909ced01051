/*
 * Keeps a USB channel's error state and timeouts, and opens the one device the channel works on.
 * SetLastError updates an atomic code and a locked text, one after the other, so other threads can
 * read either. The protected steps of the device class serve a derived destructor: cancel the
 * transfer, release the interface, then close the handle.
 */
#include "usb/LibUsbBase.h"

#include "base/ExceptionName.h"
#include "base/HexText.h"

#include <sys/time.h>

#include <algorithm>

std::string TPramix_LibUsbBase::LastErrorText() const {
    std::lock_guard guard(FTextLock);
    return FLastErrorText;
}

void TPramix_LibUsbBase::SetReadTimeouts(std::uint32_t multiplier, std::uint32_t constant) {
    FReadMultiplier = multiplier;
    FReadConstant = constant;
}

void TPramix_LibUsbBase::SetWriteTimeouts(std::uint32_t multiplier, std::uint32_t constant) {
    FWriteMultiplier = multiplier;
    FWriteConstant = constant;
}

unsigned int TPramix_LibUsbBase::ReadTimeoutFor(std::uint32_t count) const {
    return std::max(1U, count * FReadMultiplier + FReadConstant);
}

// With the default 20 ms per byte, 64 bytes get 1280 ms; a count of 0 would give 0 and is raised
// to 1.
unsigned int TPramix_LibUsbBase::WriteTimeoutFor(std::uint32_t count) const {
    return std::max(1U, count * FWriteMultiplier + FWriteConstant);
}

// For example, -7 is stored unchanged, gives the text LIBUSB_ERROR_TIMEOUT and makes
// SystemLastError return 7. The text lock is released before the log call, so logging cannot hold
// up a reader of the text.
void TPramix_LibUsbBase::SetLastError(int code, const std::string& prefix) {
    FLastError = code;
    if (code < 0) {
        const std::string name = libusb_error_name(code);
        {
            std::lock_guard guard(FTextLock);
            FLastErrorText = name;
        }
        LogError(FLogID, prefix + name);
    } else {
        ClearLastErrorText();
    }
}

void TPramix_LibUsbBase::ClearLastErrorText() {
    std::lock_guard guard(FTextLock);
    FLastErrorText.clear();
}

void TPramix_LibUsbBase::SetIdentity(std::uint16_t vendorID, std::uint16_t productID,
                                     const std::string& serialNumber) {
    FVendorID = vendorID;
    FProductID = productID;
    FSerialNumber = serialNumber;
}

void TPramix_LibUsbBase::SetDefaultTimeouts() {
    SetReadTimeouts(0, 1);
    SetWriteTimeouts(20, 0);
}

TPramix_LibUsbDevice::TPramix_LibUsbDevice(TLogID logID, std::uint16_t vendorID,
                                           std::uint16_t productID, const std::string& serialNumber)
    : TPramix_LibUsbBase(logID), FContext(LibUsbContext()) {
    const std::string what = "TPramix_LibUsbDevice.Create (" + IntToHex(vendorID, 4) + ", " +
                             IntToHex(productID, 4) + ", " + serialNumber + ")";
    const TLibUsbDeviceList found(
        TLibUsbDeviceMatchVidPidSerial(vendorID, productID, serialNumber));
    if (found.Devices().empty()) {
        LogError(logID, what + " device not found");
        throw EPramixUsb("LibUsb: Pramix_USB device not found.");
    }
    if (found.Devices().size() > 1) {
        LogError(logID,
                 what + " more than one device found: " + std::to_string(found.Devices().size()));
        throw EPramixUsb("LibUsb: More than one Pramix_USB device found.");
    }
    // An open libusb handle holds its own reference to the device, so the list may drop its
    // references when the constructor ends.
    FHandle = std::make_unique<TLibUsbHandle>(found.Devices().front());
    SetIdentity(vendorID, productID, serialNumber);
    SetDefaultTimeouts();
}

void TPramix_LibUsbDevice::LogDestroy(const std::string& kind) const {
    Log(LogID(), "LibUsb Destroy " + kind + " VID=" + IntToHex(VendorID(), 4) +
                     ", PID=" + IntToHex(ProductID(), 4) + ", Serialnumber=" + SerialNumber());
}

void TPramix_LibUsbDevice::ReleaseInterface(std::unique_ptr<TLibUsbInterface>& interface,
                                            const std::string& kind) {
    try {
        interface->Release();
    } catch (const std::exception& e) {
        LogError(LogID(), "LibUsb Destroy " + kind + " Exception (" + ExceptionClassName(e) +
                              "): " + e.what());
    }
    // Release clears its claim flag before it calls libusb, so after a failure this reset does not
    // try again.
    interface.reset();
}

void TPramix_LibUsbDevice::CancelTransfer(libusb_transfer* transfer,
                                          const std::atomic<bool>& inFlight) {
    constexpr int Rounds = 30;
    constexpr suseconds_t RoundUs = 100000;
    if (!inFlight)
        return;
    // Cancelling is only a request: the completion callback still has to run inside event handling
    // and clear the flag. Thirty rounds of at most 100 ms bound the wait to about 3 seconds, so
    // the caller must test the flag again before it frees the transfer.
    libusb_cancel_transfer(transfer);
    for (int round = 0; round < Rounds && inFlight; ++round) {
        timeval wait{0, RoundUs};
        libusb_handle_events_timeout_completed(FContext, &wait, nullptr);
    }
}
