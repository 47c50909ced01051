#include "usb/LibUsbDeviceCDC.h"

#include "base/ExceptionName.h"
#include "base/HexText.h"

namespace {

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
    if (Handle().GetConfiguration() != Configuration)
        Handle().SetConfiguration(Configuration);
    FInterface = std::make_unique<TLibUsbInterface>(Handle(), DataInterface, 0);
    FInterface->RequireEndpoint(InEndpoint);
    FInterface->RequireEndpoint(FOutEndpoint);
    SetDefaultTimeouts();
    Log(logID, "LTPramix_LibUsbDeviceCDC.Created: Serialnumber=" + serialNumber);
}

TPramix_LibUsbDeviceCDC::~TPramix_LibUsbDeviceCDC() {
    Log(LogID(), "LibUsb Destroy Pramix_CDC VID=" + IntToHex(VendorID(), 4) +
                     ", PID=" + IntToHex(ProductID(), 4) + ", Serialnumber=" + SerialNumber());
    try {
        ResetDevice();
        Log(LogID(), "LibUsb Destroy -> reset");
    } catch (const std::exception& e) {
        LogException(LogID(), "LibUsb Destroy reset failed", e);
    }
    try {
        FInterface->Release();
    } catch (const std::exception& e) {
        LogError(LogID(), "LibUsb Destroy Pramix_CDC Exception (" + ExceptionClassName(e) +
                              "): " + e.what());
    }
    FInterface.reset();
    CloseHandle();
}

std::uint8_t TPramix_LibUsbDeviceCDC::OutEndpointOf(std::uint16_t productID) {
    return productID == 0x0612 || productID == 0x4001 ? 0x02 : 0x03;
}

bool TPramix_LibUsbDeviceCDC::Read(std::uint8_t* buffer, std::uint32_t requested,
                                   std::uint32_t& received) {
    received = 0;
    int transferred = 0;
    const int result =
        libusb_bulk_transfer(Handle().Get(), InEndpoint, buffer, static_cast<int>(requested),
                             &transferred, ReadTimeoutFor(requested));
    if (result == LIBUSB_ERROR_TIMEOUT) {
        ClearLastErrorText();
    } else {
        SetLastError(result, "LibUsbDeviceCDC.READ: ");
    }
    if (result != 0 && result != LIBUSB_ERROR_TIMEOUT)
        return false;
    received = static_cast<std::uint32_t>(transferred);
    return true;
}

bool TPramix_LibUsbDeviceCDC::Write(const std::uint8_t* data, std::uint32_t count,
                                    std::uint32_t& written) {
    written = 0;
    int transferred = 0;
    const int result =
        libusb_bulk_transfer(Handle().Get(), FOutEndpoint, const_cast<std::uint8_t*>(data),
                             static_cast<int>(count), &transferred, WriteTimeoutFor(count));
    SetLastError(result, "LibUsbDeviceCDC.WRITE: ");
    if (result != 0 && result != LIBUSB_ERROR_TIMEOUT)
        return false;
    written = static_cast<std::uint32_t>(transferred);
    return true;
}

void TPramix_LibUsbDeviceCDC::ResetDevice() const {
    Handle().ResetDevice();
}
