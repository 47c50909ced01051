/*
 * Turns enumeration values into text by using the byte value as an index into a name table. The
 * public functions cast their value to the byte and leave the range check to NameOf, passing along
 * the text to use for a value past the end. The order of the names must therefore match the
 * numbers in the header.
 */
#include "device/PramixEnums.h"

#include <array>
#include <string_view>

namespace {

// Values 0 to 12 need 13 names. A shorter list would still compile and leave empty names at the
// end, which NameOf returns without using the fallback.
constexpr std::array<std::string_view, 13> InterfaceKindNames = {
    "Pramix_Serial",     "Pramix_HID",         "Pramix_CDC",     "Pramix_Remote",
    "Pramix_BinFile",    "Pramix_TxtFile",     "Pramix_RawFile", "Pramix_CAN_Menlo",
    "Pramix_TCP_Device", "Pramix_TCP_Archive", "Pramix_Simul",   "Pramix_FPGAUSB",
    "Pramix_FPGANet",
};
constexpr std::array<std::string_view, 3> StartStateNames = {"unknown", "ColdStart", "WarmStart"};
constexpr std::array<std::string_view, 3> PeerTypeNames = {"unknown", "Coldfire", "ESP"};
constexpr std::array<std::string_view, 3> FPGATypeNames = {"unknown", "Altera", "MicroSemi"};
constexpr std::array<std::string_view, 8> CmdKindNames = {
    "none", "interval", "mode", "scrambler", "channel", "PhaseReset", "Login", "readNVS",
};

// The name of `value` in `names`, or `fallback` when the table has none.
template <std::size_t N>
std::string NameOf(const std::array<std::string_view, N>& names, std::uint8_t value,
                   const std::string& fallback) {
    return value < N ? std::string(names[value]) : fallback;
}

} // namespace

std::string InterfaceKindToStr(TPramix_InterfaceKind kind) {
    const auto value = static_cast<std::uint8_t>(kind);
    return NameOf(InterfaceKindNames, value, std::to_string(value));
}

std::string StartStateToStr(TPramix_StartState state) {
    return NameOf(StartStateNames, static_cast<std::uint8_t>(state), {});
}

std::string PeerTypeToStr(TPramix_PeerType peer) {
    return NameOf(PeerTypeNames, static_cast<std::uint8_t>(peer), {});
}

std::string FPGATypeToStr(TPramix_FPGAType type) {
    return NameOf(FPGATypeNames, static_cast<std::uint8_t>(type), {});
}

std::string CmdKindToStr(TPramix_CmdKind kind) {
    const auto value = static_cast<std::uint8_t>(kind);
    // Value 8 is the first past the table and gives "unknown 8".
    return NameOf(CmdKindNames, value, "unknown " + std::to_string(value));
}
