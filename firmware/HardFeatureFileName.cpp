/*
 * Works out a 16-bit hardware-feature code from a firmware file name. A name that starts with the
 * force prefix is decided by its hexadecimal field alone, and a bad field gives "not set" without
 * falling back to the markers. Any other name is searched for marker texts, with upper and lower
 * case kept apart.
 */
#include "firmware/HardFeatureFileName.h"

#include "base/HexText.h"
#include "firmware/HardFeature.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view ForcePrefix = "ForceHard_";

// 1 to 4 hexadecimal digits; nothing for anything else.
std::optional<std::uint16_t> HexCode(const std::string& text) {
    // Four digits at most keep the value within 16 bits, so the sum below can't overflow.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    std::uint16_t value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

// The clock and serial markers, the first match counting.
std::uint16_t MarkerBits(const std::string& name) {
    namespace B = PramixHardFeatureBit;
    constexpr std::uint16_t swc = B::SoftwareClock;
    constexpr std::uint16_t uart = B::DKT;
    // The order matters: the combined markers stand before "SWC" and "UARTC", otherwise
    // "SWC_UARTC" would match "SWC" and lose the second bit. "su6" adds no bits but still ends the
    // search.
    static const std::array<std::pair<std::string_view, std::uint16_t>, 8> markers{{
        {"su6", 0},
        {"Su6", swc},
        {"sU6", uart},
        {"SU6", swc | uart},
        {"SWC_UARTC", swc | uart},
        {"UARTC_SWC", swc | uart},
        {"SWC", swc},
        {"UARTC", uart},
    }};
    for (const auto& [marker, bits] : markers) {
        if (name.find(marker) != std::string::npos)
            return bits;
    }
    return 0;
}

} // namespace

std::uint16_t GetHardFeatureFromFileName(const std::string& name, TLogID log) {
    Log(log, "TMainForm.GetHardFeatureFromFileName " + name);
    if (name.compare(0, ForcePrefix.size(), ForcePrefix) == 0) {
        const std::string rest = name.substr(ForcePrefix.size());
        // "ForceHard_0005_x.bin" gives "0005". Without a second underscore the file extension
        // stays in the text and the conversion fails.
        const std::string text = rest.substr(0, rest.find('_'));
        // A code the device could not hold counts as a failed conversion.
        const std::optional<std::uint16_t> code = HexCode(text);
        // FFFF parses and counts as valid, so it needs its own test to be refused as a forced
        // code.
        if (!code || !IsValidHardFeature(*code) || *code == PramixHardFeatureNotSet) {
            LogWarning(log, "TMainForm.GetHardFeatureFromFileName failed " + text);
            return PramixHardFeatureNotSet;
        }
        Log(log, "TMainForm.GetHardFeatureFromFileName=" + IntToHex(*code, 4));
        return *code;
    }
    std::uint16_t features = 0;
    if (name.find("PLV") != std::string::npos)
        features = PramixHardFeatureBit::PLV;
    else if (name.find("GL60") != std::string::npos)
        features = PramixHardFeatureBit::GL60;
    // Marker bits join the base feature: "PLV_SWC.bin" gives 1 + 4 = 5.
    features |= MarkerBits(name);
    return features == 0 ? PramixHardFeatureNotSet : features;
}
