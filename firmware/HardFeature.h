#pragma once
// Hardware-feature codes: validity, bit tests, the texts shown for both device
// families, the fields of the 32-bit word of ESP devices, and the labels by
// which devices are named in messages.

#include "firmware/FlashVariables.h"

#include <cstdint>
#include <string>

// Bits of the 16-bit hardware-feature code.
namespace PramixHardFeatureBit {
constexpr std::uint16_t PLV = 0x01;
constexpr std::uint16_t DKT = 0x02;
constexpr std::uint16_t SoftwareClock = 0x04;
constexpr std::uint16_t GL60 = 0x08;   // ColdFire
constexpr std::uint16_t Serial = 0x08; // ESP
constexpr std::uint16_t Analog = 0x10;
constexpr std::uint16_t CAN = 0x20;
constexpr std::uint16_t StaticIP = 0x40; // ESP; cleared: the address comes from DHCP
constexpr std::uint16_t Bit7 = 0x80;
} // namespace PramixHardFeatureBit

// 0xFFFF ("not set") and 1 ... 255 are valid; 0 and 256 up are not.
bool IsValidHardFeature(std::uint16_t code);

// Bit tests on the record's HardFeature; all false while it is not set.
bool HasPLV(const TPramix_FlashVariables& record);
bool HasDKT(const TPramix_FlashVariables& record);
bool HasSoftwareClock(const TPramix_FlashVariables& record);
bool HasGL60(const TPramix_FlashVariables& record);
bool HasSerial(const TPramix_FlashVariables& record);
bool HasAnalog(const TPramix_FlashVariables& record);
bool HasCAN(const TPramix_FlashVariables& record);
bool HasStaticIP(const TPramix_FlashVariables& record);
bool HasBit7(const TPramix_FlashVariables& record);

// HardFeature := value when it is 0xFFFF, else its low byte; HardFeatureRaw
// := its big-endian form; marks the item changed.
void SetHardFeature(TPramix_FlashVariables& record, std::uint16_t value);

// Bits 24-31 of HardFeature32: the PLV mode/interval byte (0x00 not used,
// 0x7F phase). Writing replaces only these bits.
std::uint8_t PLVModeByte(const TPramix_FlashVariables& record);
void SetPLVModeByte(TPramix_FlashVariables& record, std::uint8_t value);

// True for a mode/interval byte the window accepts: 0x7F, or a high nibble
// below 6 with a low nibble below 0xE.
bool IsValidPLVModeByte(std::uint32_t value);

// Bits 16-17 of HardFeature32: the reference-error setting 0 (off), 1 or 2.
// Reading 3 gives 1; writing a value above 2 stores 1. Writing replaces only
// these bits.
std::uint8_t RefErrorSetting(const TPramix_FlashVariables& record);
void SetRefErrorSetting(TPramix_FlashVariables& record, std::uint32_t value);

// The texts shown for the record's HardFeature ("unknown" when not set).
std::string HardFeatureTextCF(const TPramix_FlashVariables& record);
std::string HardFeatureTextESP(const TPramix_FlashVariables& record);

// The choices of the hardware-feature dialog.
enum class THardFeatureChoice { PLV, DKT, GL60, PLVAndDKT };

// The code the dialog produces: PLV 1, DKT 2, GL60 8, PLV and DKT 3, plus 4
// for the software clock.
std::uint16_t HardFeatureFromChoice(THardFeatureChoice choice, bool softwareClock);

// What a device label is made of; the session fills it from its device.
struct TPramix_DeviceLabelFacts {
    bool IsNetwork = false;
    std::string HostName;  // network device
    std::string IPAddress; // network device
    std::string UsbLabel;  // USB device: friendly name or serial text, bootloader in brackets
};

// "Host: " + host name or "IP: " + address for a network device, "USB: " +
// its label for a USB device, empty for no device.
std::string DeviceLabel(const TPramix_DeviceLabelFacts* device);
