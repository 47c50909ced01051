#pragma once
// Enumerations shared by the device layers, with their display texts.
// Every enumeration is an unsigned byte on the wire and in stored records, so a
// value outside the named ones can occur; the name functions give a fallback text.

#include <cstdint>
#include <string>

// How a device is attached: USB bulk stream (Pramix_CDC), network (Pramix_Remote),
// older USB (Pramix_HID) or one of the file readers.
enum class TPramix_InterfaceKind : std::uint8_t {
    Pramix_Serial = 0,
    Pramix_HID = 1,
    Pramix_CDC = 2,
    Pramix_Remote = 3,
    Pramix_BinFile = 4,
    Pramix_TxtFile = 5,
    Pramix_RawFile = 6,
    Pramix_CAN_Menlo = 7,
    Pramix_TCP_Device = 8,
    Pramix_TCP_Archive = 9,
    Pramix_Simul = 10,
    Pramix_FPGAUSB = 11,
    Pramix_FPGANet = 12,
};

enum class TPramix_StartState : std::uint8_t { ssUnknown = 0, ssColdStart = 1, ssWarmStart = 2 };

// The controller inside the device.
enum class TPramix_PeerType : std::uint8_t { ptUnknown = 0, ptColdfire = 1, ptESP = 2 };

enum class TPramix_FPGAType : std::uint8_t { ftUnknown = 0, ftAltera = 1, ftMicroSemi = 2 };

// The confirmation a device object waits for after a command.
enum class TPramix_CmdKind : std::uint8_t {
    ckNone = 0,
    ckInterval = 1,
    ckMode = 2,
    ckScrambler = 3,
    ckChannel = 4,
    ckPhaseReset = 5,
    ckLogin = 6,
    ckReadNVS = 7,
};

// "Pramix_CDC" etc.; another value gives the value in decimal.
std::string InterfaceKindToStr(TPramix_InterfaceKind kind);
// "unknown", "ColdStart", "WarmStart"; another value gives an empty text.
std::string StartStateToStr(TPramix_StartState state);
// "unknown", "Coldfire", "ESP"; another value gives an empty text.
std::string PeerTypeToStr(TPramix_PeerType peer);
// "unknown", "Altera", "MicroSemi"; another value gives an empty text.
std::string FPGATypeToStr(TPramix_FPGAType type);
// "none", "interval", ... "readNVS"; another value gives "unknown " and the value in decimal.
std::string CmdKindToStr(TPramix_CmdKind kind);
