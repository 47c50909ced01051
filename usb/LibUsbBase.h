#pragma once
// The common part of the program's USB channels: the last libusb result with
// its name, the timeouts of reads and writes, and the opening of exactly the
// device that discovery listed (by vendor ID, product ID and serial number).
// A channel never raises on a failed transfer; it keeps the last error.

#include "base/LogUnit.h"
#include "usb/LibUsb.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TPramix_LibUsbBase {
public:
    explicit TPramix_LibUsbBase(TLogID logID) : FLogID(logID) {}
    virtual ~TPramix_LibUsbBase() = default;
    TPramix_LibUsbBase(const TPramix_LibUsbBase&) = delete;
    TPramix_LibUsbBase& operator=(const TPramix_LibUsbBase&) = delete;

    TLogID LogID() const { return FLogID; }
    // libusb result of the last operation: 0 success, negative a libusb error.
    int LastError() const { return FLastError; }
    // libusb's name of the last error; empty after success.
    std::string LastErrorText() const;
    // The negated libusb code: 0 after success, 4 no device, 7 timeout ...
    std::uint32_t SystemLastError() const { return static_cast<std::uint32_t>(-FLastError); }

    std::uint16_t VendorID() const { return FVendorID; }
    std::uint16_t ProductID() const { return FProductID; }
    const std::string& SerialNumber() const { return FSerialNumber; }

    // timeout = requested bytes * multiplier + constant (milliseconds).
    void SetReadTimeouts(std::uint32_t multiplier, std::uint32_t constant);
    void SetWriteTimeouts(std::uint32_t multiplier, std::uint32_t constant);
    // Never 0, which would make libusb wait without end.
    unsigned int ReadTimeoutFor(std::uint32_t count) const;
    unsigned int WriteTimeoutFor(std::uint32_t count) const;

protected:
    // Stores `code`; a negative one gets its name and the error line
    // `prefix` + name, anything else clears the text.
    void SetLastError(int code, const std::string& prefix);
    void ClearLastErrorText();
    void SetIdentity(std::uint16_t vendorID, std::uint16_t productID,
                     const std::string& serialNumber);
    void SetDefaultTimeouts();

private:
    const TLogID FLogID;
    std::atomic<int> FLastError = 0;
    mutable std::mutex FTextLock;
    std::string FLastErrorText; // guarded by FTextLock
    std::uint16_t FVendorID = 0;
    std::uint16_t FProductID = 0;
    std::string FSerialNumber;
    std::atomic<std::uint32_t> FReadMultiplier = 0;
    std::atomic<std::uint32_t> FReadConstant = 1;
    std::atomic<std::uint32_t> FWriteMultiplier = 20;
    std::atomic<std::uint32_t> FWriteConstant = 0;
};

// A channel with an open device.
class TPramix_LibUsbDevice : public TPramix_LibUsbBase {
public:
    // Opens the one attached device with these identifiers; raises EPramixUsb
    // when there is none or more than one, ELibUsb when libusb fails.
    TPramix_LibUsbDevice(TLogID logID, std::uint16_t vendorID, std::uint16_t productID,
                         const std::string& serialNumber);

    const TLibUsbHandle& Handle() const { return *FHandle; }
    libusb_context* Context() const { return FContext; }

protected:
    // Steps of a channel's destruction, which never raises: the log line
    // "LibUsb Destroy <kind> VID=...", the release of the claimed interface
    // (a failure logged), and closing the device handle last.
    void LogDestroy(const std::string& kind) const;
    void ReleaseInterface(std::unique_ptr<TLibUsbInterface>& interface, const std::string& kind);
    void CloseHandle() { FHandle.reset(); }
    // Cancels `transfer` while `inFlight` and handles events until its
    // completion has run (bounded).
    void CancelTransfer(libusb_transfer* transfer, const std::atomic<bool>& inFlight);

private:
    libusb_context* FContext;
    std::unique_ptr<TLibUsbHandle> FHandle;
};
