#pragma once
// The channel to an older HID device: interface 0 of the active configuration,
// input reports from the interrupt IN endpoint 0x81 in 64-byte transfers
// (1000 ms each), output reports by SET_REPORT control transfer. Used by one
// thread at a time; the completion of a transfer runs inside event handling.

#include "usb/LibUsbBase.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TPramix_LibUsbDeviceHID : public TPramix_LibUsbDevice {
public:
    static constexpr std::uint8_t InEndpoint = 0x81;
    static constexpr int TransferSize = 64;
    static constexpr unsigned int TransferTimeoutMs = 1000;
    // One report-ID byte and 128 data bytes.
    static constexpr std::uint32_t ReportLength = 129;

    TPramix_LibUsbDeviceHID(TLogID logID, std::uint16_t vendorID, std::uint16_t productID,
                            const std::string& serialNumber);
    ~TPramix_LibUsbDeviceHID() override;

    std::uint32_t InputReportLength() const { return ReportLength; }
    std::uint32_t OutputReportLength() const { return ReportLength; }

    // One input report with a leading report-ID byte 0: true with the data,
    // true with nothing when the device sent nothing within the transfer
    // timeout, false on any other error.
    bool Read(std::string& data, std::uint32_t requested, std::uint32_t& readCount);
    // One output report; a leading report-ID byte 0 is not sent but counted.
    bool Write(const std::string& report, std::uint32_t& written);

private:
    static void LIBUSB_CALL OnTransfer(libusb_transfer* transfer);
    void Completed(libusb_transfer* transfer);
    // At most `n` bytes of what the transfers delivered: the count, or a
    // negative libusb code.
    int ReadLowLevel(std::uint32_t n);

    std::unique_ptr<TLibUsbInterface> FInterface;
    libusb_transfer* FTransfer = nullptr;
    std::uint8_t FTransferBuffer[TransferSize] = {};
    std::mutex FReceiveLock;
    std::string FReceived; // guarded by FReceiveLock
    std::string FTaken;    // the bytes ReadLowLevel took last
    std::atomic<bool> FReceivedFlag = false;
    std::atomic<bool> FEndedFlag = false;
    std::atomic<bool> FInFlight = false;
};
