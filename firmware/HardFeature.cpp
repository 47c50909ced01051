/*
 * Reads and edits the hardware-feature code of a configuration record, together with two small
 * fields packed into the upper half of HardFeature32. The bit tests share one helper that handles
 * the "not set" code, and both text functions pass a start word and an ordered suffix table to one
 * formatter. The setters change the record in place, but only SetHardFeature marks the item as
 * changed. After SetPLVModeByte or SetRefErrorSetting the caller has to set the Changed bit, or
 * NVSWritePlan leaves the item out.
 */
#include "firmware/HardFeature.h"

#include "usb/UsbIdentity.h"

namespace {

using namespace PramixHardFeatureBit;

constexpr std::uint32_t ModeByteMask = 0xFF000000u;
constexpr int ModeByteShift = 24;
constexpr std::uint32_t RefErrorMask = 0x00030000u;
constexpr int RefErrorShift = 16;

bool HasBit(const TPramix_FlashVariables& record, std::uint16_t bit) {
    // 0xFFFF has every bit set, so without the first test an unset code would report all features
    // as present.
    return record.HardFeature != PramixHardFeatureNotSet && (record.HardFeature & bit) != 0;
}

struct TBitText {
    std::uint16_t bit;
    const char* text;
};

// The start word, then ", " + text for every set bit of `suffixes` in order.
template <std::size_t N>
std::string FeatureText(std::uint16_t code, const std::string& start,
                        const TBitText (&suffixes)[N]) {
    if (code == PramixHardFeatureNotSet)
        return "unknown";
    std::string text = start;
    for (const TBitText& suffix : suffixes)
        if ((code & suffix.bit) != 0)
            text += std::string(", ") + suffix.text;
    return text;
}

} // namespace

bool IsValidHardFeature(std::uint16_t code) {
    return code == PramixHardFeatureNotSet || (code >= 1 && code <= 255);
}

bool HasPLV(const TPramix_FlashVariables& record) {
    return HasBit(record, PLV);
}
bool HasDKT(const TPramix_FlashVariables& record) {
    return HasBit(record, DKT);
}
bool HasSoftwareClock(const TPramix_FlashVariables& record) {
    return HasBit(record, SoftwareClock);
}
bool HasGL60(const TPramix_FlashVariables& record) {
    return HasBit(record, GL60);
}
bool HasSerial(const TPramix_FlashVariables& record) {
    return HasBit(record, Serial);
}
bool HasAnalog(const TPramix_FlashVariables& record) {
    return HasBit(record, Analog);
}
bool HasCAN(const TPramix_FlashVariables& record) {
    return HasBit(record, CAN);
}
bool HasStaticIP(const TPramix_FlashVariables& record) {
    return HasBit(record, StaticIP);
}
bool HasBit7(const TPramix_FlashVariables& record) {
    return HasBit(record, Bit7);
}

void SetHardFeature(TPramix_FlashVariables& record, std::uint16_t value) {
    // 0xFFFF is kept whole, because masking would turn it into the ordinary code 0xFF. Other
    // values lose their high byte: 0x0123 becomes 0x23, and 0x0100 becomes 0, which
    // IsValidHardFeature refuses.
    record.HardFeature = value == PramixHardFeatureNotSet ? value : value & 0xFF;
    record.HardFeatureRaw = RawBE16(record.HardFeature);
    record.Changed |= PramixChanged::HardFeature;
}

std::uint8_t PLVModeByte(const TPramix_FlashVariables& record) {
    return static_cast<std::uint8_t>(record.HardFeature32 >> ModeByteShift);
}

void SetPLVModeByte(TPramix_FlashVariables& record, std::uint8_t value) {
    record.HardFeature32 =
        (record.HardFeature32 & ~ModeByteMask) | (std::uint32_t{value} << ModeByteShift);
}

bool IsValidPLVModeByte(std::uint32_t value) {
    // 0x7F needs its own test since its high nibble 7 breaks the general rule. 0x5D passes; 0x5E
    // and 0x60 do not.
    return value < 256 && (value == 0x7F || ((value >> 4) < 6 && (value & 0x0F) < 0x0E));
}

std::uint8_t RefErrorSetting(const TPramix_FlashVariables& record) {
    const auto setting =
        static_cast<std::uint8_t>((record.HardFeature32 & RefErrorMask) >> RefErrorShift);
    // The two-bit field can hold 3, which is not a setting of its own.
    return setting == 3 ? 1 : setting;
}

void SetRefErrorSetting(TPramix_FlashVariables& record, std::uint32_t value) {
    // Limiting the value keeps it inside its two bits; a larger one would spill into the
    // neighbouring bits. With value 2 the word 0x7F030005 becomes 0x7F020005.
    const std::uint32_t setting = value > 2 ? 1 : value;
    record.HardFeature32 = (record.HardFeature32 & ~RefErrorMask) | (setting << RefErrorShift);
}

std::string HardFeatureTextCF(const TPramix_FlashVariables& record) {
    static constexpr TBitText Suffixes[] = {{SoftwareClock, "S"}, {DKT, "U"},     {0x10, "Bit4"},
                                            {0x20, "Bit5"},       {0x40, "Bit6"}, {Bit7, "Bit7"}};
    const std::uint16_t code = record.HardFeature;
    // The first match decides the start word, so code 0x03 gives "PLV, U". For 0xFFFF this picks
    // "PLV", but FeatureText drops it and returns "unknown".
    const char* start = (code & PLV) != 0    ? "PLV"
                        : (code & GL60) != 0 ? "GL60"
                        : (code & DKT) != 0  ? "DKT"
                                             : "";
    return FeatureText(code, start, Suffixes);
}

std::string HardFeatureTextESP(const TPramix_FlashVariables& record) {
    static constexpr TBitText Suffixes[] = {{SoftwareClock, "SWC"}, {DKT, "DKT"},
                                            {Serial, "serial"},     {Analog, "analog"},
                                            {CAN, "CAN"},           {StaticIP, "static IP"},
                                            {Bit7, "Bit7"}};
    const std::uint16_t code = record.HardFeature;
    // Bit 0x08 means serial on these devices, so there is no GL60 start word. Code 0x23 gives
    // "PLV, DKT, CAN".
    const char* start = (code & PLV) != 0 ? "PLV" : (code & DKT) != 0 ? "DKT" : "";
    return FeatureText(code, start, Suffixes);
}

std::uint16_t HardFeatureFromChoice(THardFeatureChoice choice, bool softwareClock) {
    std::uint16_t code = 0;
    switch (choice) {
    case THardFeatureChoice::PLV:
        code = PLV;
        break;
    case THardFeatureChoice::DKT:
        code = DKT;
        break;
    case THardFeatureChoice::GL60:
        code = GL60;
        break;
    case THardFeatureChoice::PLVAndDKT:
        code = PLV | DKT;
        break;
    }
    // The clock bit is added to any choice: PLVAndDKT with the clock gives 1 + 2 + 4 = 7.
    return softwareClock ? code | SoftwareClock : code;
}

std::string DeviceLabel(const TPramix_DeviceLabelFacts* device) {
    if (device == nullptr)
        return {};
    if (!device->IsNetwork)
        return UsbListLabel(device->UsbLabel);
    // The host name wins over the address when both are known.
    if (!device->HostName.empty())
        return "Host: " + device->HostName;
    return "IP: " + device->IPAddress;
}
