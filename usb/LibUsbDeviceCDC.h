#pragma once
// The bulk channel to a ColdFire or ESP device: configuration 1, interface 1,
// bulk IN 0x82 and bulk OUT 0x02 (ESP) or 0x03 (ColdFire). It belongs to the
// device's connection thread, which serialises its use.
//
// Reads keep one bulk IN transfer under way between them: a read that times
// out leaves it waiting, so that nothing the device sends later is lost, and a
// read can stop waiting early when its caller has something to write (the
// write goes out while the IN transfer keeps waiting). A transfer is one
// packet long (the endpoint's maximum packet size): a longer one completes
// only on a short packet or when full, and data that end on a full packet
// would wait for whatever the device sends next. A read whose caller knows
// that the device sends at least the requested bytes back to back (the rest
// of a block) asks for the whole request in one transfer instead; what
// arrives beyond the request goes to the next read.

#include "usb/LibUsbBase.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TPramix_LibUsbDeviceCDC : public TPramix_LibUsbDevice {
public:
    static constexpr std::uint8_t InEndpoint = 0x82;
    static constexpr int DataInterface = 1;
    static constexpr int Configuration = 1;

    // Raises like TPramix_LibUsbDevice, and ELibUsb when the configuration,
    // the interface or an endpoint cannot be had.
    TPramix_LibUsbDeviceCDC(TLogID logID, std::uint16_t vendorID, std::uint16_t productID,
                            const std::string& serialNumber);
    // Resets the device, then releases the interface and closes; never raises.
    ~TPramix_LibUsbDeviceCDC() override;

    static std::uint8_t OutEndpointOf(std::uint16_t productID);

    // How long a new IN transfer is: one packet, or the request rounded up to
    // whole packets (at most InBufferSize), which ends at the device's first
    // short packet.
    enum class TTransfer { OnePacket, WholeRequest };

    // Up to `requested` bytes from the bulk IN endpoint, waiting at most the
    // read timeout, or less when `stopWaiting` becomes true (see Interrupt).
    // True on success and on timeout (`received` holds what arrived, possibly
    // 0), false on any other error.
    bool Read(std::uint8_t* buffer, std::uint32_t requested, std::uint32_t& received,
              const std::atomic<bool>* stopWaiting = nullptr,
              TTransfer transfer = TTransfer::OnePacket);
    // Makes a waiting Read look at its `stopWaiting` flag now (any thread).
    static void Interrupt();
    // One bulk OUT transfer. True on success and on timeout (`written` as
    // reported), false on any other error.
    bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written);
    // USB port reset of the device; raises ELibUsb.
    void ResetDevice() const;

private:
    // The largest block of a ColdFire stream after its first packet.
    static constexpr int InBufferSize = 1024;
    static void LIBUSB_CALL OnInTransfer(libusb_transfer* transfer);
    // Moves at most `requested` bytes that arrived into `buffer`.
    std::uint32_t TakeArrived(std::uint8_t* buffer, std::uint32_t requested);

    std::uint8_t FOutEndpoint;
    int FPacketLength = 0;
    std::unique_ptr<TLibUsbInterface> FInterface;
    libusb_transfer* FInTransfer = nullptr;
    std::uint8_t FInBuffer[InBufferSize] = {};
    std::string FArrived; // received and not yet read
    std::atomic<bool> FInFlight = false;
    // Set by the completion (inside event handling), cleared when a read takes it.
    std::atomic<bool> FInCompleted = false;
};
