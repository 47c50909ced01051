#pragma once
// The device configuration record: one record for the ColdFire configuration
// block and the ESP NVS items, with the mask of the items the user changed.

#include <array>
#include <cstdint>
#include <string>

using TPramix_Raw2 = std::array<std::uint8_t, 2>;
using TPramix_Raw4 = std::array<std::uint8_t, 4>;

// The big-endian bytes of a value, as the raw fields hold them.
constexpr TPramix_Raw2 RawBE16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}
constexpr TPramix_Raw4 RawBE32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Bits of TPramix_FlashVariables::Changed, one per item.
namespace PramixChanged {
constexpr std::uint16_t SerialNumber = 0x0001;
constexpr std::uint16_t Password = 0x0002;
constexpr std::uint16_t IPAddress = 0x0004;
constexpr std::uint16_t SubnetMask = 0x0008;
constexpr std::uint16_t Gateway = 0x0010;
constexpr std::uint16_t HardFeature = 0x0020;
constexpr std::uint16_t CANRxID = 0x0040;
constexpr std::uint16_t CANTxID = 0x0080;
constexpr std::uint16_t NickName = 0x0100;
constexpr std::uint16_t TCPPort = 0x0200;
constexpr std::uint16_t CustomerID = 0x0400;
constexpr std::uint16_t ReservedInt9 = 0x0800;
constexpr std::uint16_t ReservedString1 = 0x1000;
constexpr std::uint16_t PPI = 0x2000;
} // namespace PramixChanged

// The request port of every device.
constexpr std::uint16_t PramixDeviceTCPPort = 1024;
// HardFeature value for "not set".
constexpr std::uint16_t PramixHardFeatureNotSet = 0xFFFF;

struct TPramix_FlashVariables {
    bool Valid = false;        // holds values read from a device
    std::uint16_t Changed = 0; // PramixChanged bits of the items the user changed
    bool ClearAll = false;     // ESP: erase all NVS items instead of writing single ones
    std::string NickName;      // ColdFire nick name (up to 40 characters) or ESP host name
    std::int32_t SerialNumber = -1;
    TPramix_Raw4 SerialNumberRaw{0xFF, 0xFF, 0xFF, 0xFF}; // big-endian
    std::string IPAddress;                                // dotted text, empty when not set
    TPramix_Raw4 IPAddressRaw{0xFF, 0xFF, 0xFF, 0xFF};    // the octets in dotted order
    std::int32_t IPAddressValue = -1;                     // the octets as little-endian number
    std::string SubnetMask;
    TPramix_Raw4 SubnetMaskRaw{0xFF, 0xFF, 0xFF, 0xFF};
    std::int32_t SubnetMaskValue = -1;
    std::string Gateway;
    TPramix_Raw4 GatewayRaw{0xFF, 0xFF, 0xFF, 0xFF};
    std::int32_t GatewayValue = -1;
    std::uint16_t TCPPort = PramixDeviceTCPPort;
    TPramix_Raw2 TCPPortRaw{0xFF, 0xFF};
    std::uint16_t HardFeature = PramixHardFeatureNotSet;
    TPramix_Raw2 HardFeatureRaw{0xFF, 0xFF}; // big-endian
    TPramix_Raw4 CANRxIDRaw{0xFF, 0xFF, 0xFF, 0xFF};
    std::int32_t CANRxID = -1; // bit 31 set: extended format
    TPramix_Raw4 CANTxIDRaw{0xFF, 0xFF, 0xFF, 0xFF};
    std::int32_t CANTxID = -1;
    TPramix_Raw4 PasswordRaw{0xFF, 0xFF, 0xFF, 0xFF};
    std::int32_t Password = -1; // network access; readable and writable over USB only
    bool IsUsb = false;         // read over USB
    std::int32_t CustomerID = 0;
    std::uint32_t HardFeature32 = 0; // low 16 bits: HardFeature
    std::int32_t ReservedInt9 = 0;   // serial baud rate / 100
    std::string ReservedString1;
    std::uint32_t PPI = 0; // bits 0-14 offset ms, bit 15 user-dependent, bits 16-19 interval

    // Back to "invalid": the values above.
    void Reset() { *this = TPramix_FlashVariables(); }

    bool IsChanged(std::uint16_t bit) const { return (Changed & bit) != 0; }

    std::uint16_t PPIOffsetMs() const { return PPI & 0x7FFF; }
    void SetPPIOffsetMs(std::uint16_t ms);
    bool PPIUserDependent() const { return (PPI & 0x8000) != 0; }
    void SetPPIUserDependent(bool value);
    std::uint8_t PPIIntervalIndex() const { return (PPI >> 16) & 0x0F; }
    void SetPPIIntervalIndex(std::uint8_t index);

    std::int32_t BaudRate() const { return ReservedInt9 * 100; }
    void SetBaudRate(std::int32_t baudRate) { ReservedInt9 = baudRate / 100; }
};
