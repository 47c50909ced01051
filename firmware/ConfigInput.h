#pragma once
// The values of the configuration panel as the user entered them, checked and
// turned into the configuration record to write. The window and pramix-fw
// both go through ReadConfigInput, so one set of checks and messages applies.

#include "base/LogUnit.h"
#include "firmware/FlashVariables.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The longest texts the panel's edits take: a dotted IPv4 address, and a
// host name or nick name (a longer name would be cut where the device
// stores it). Checked here for pramix-fw, which has no edit to stop at them.
constexpr std::size_t PramixIPv4TextMaxLength = 15;
constexpr std::size_t PramixNameMaxLength = 40;

// One edit of the panel: its text and whether the user changed it.
struct TConfigText {
    std::string Text;
    bool Changed = false;
};

// One check box, radio pair or selection of the panel.
template <typename T> struct TConfigChoice {
    T Value{};
    bool Changed = false;
};

// The panel's values. Which ones count depends on the device family: the
// nickname is ColdFire only; host name, IP mode, baud rate, mode/interval
// byte, the special selection and the PPI values are ESP only. A control the
// window hides (the special selection, the PPI group) is passed unchanged.
struct TConfigInput {
    TConfigText IPAddress;
    TConfigText SubnetMask;
    TConfigText Gateway;
    TConfigText HostName;              // ESP
    TConfigChoice<bool> IPDynamic;     // ESP: the address comes from DHCP
    TConfigText CANRxID;               // hexadecimal, without bit 31
    TConfigChoice<bool> CANRxExtended; // bit 31 of the receive identifier
    TConfigText CANTxID;
    TConfigChoice<bool> CANTxExtended;
    TConfigText NickName;        // ColdFire
    TConfigText BaudRate;        // ESP, decimal, a multiple of 100
    TConfigText PLVModeInterval; // ESP, hexadecimal byte: bits 24-31 of HardFeature32
    TConfigChoice<std::uint8_t> RefErrorSelection; // ESP: bits 16-17 of HardFeature32 (0-2)
    TConfigChoice<bool> PPIUserDependent;          // ESP
    TConfigChoice<std::uint8_t> PPIIntervalIndex;  // ESP: the selected interval, 0-13
    TConfigText PPIOffset;                         // ESP, decimal milliseconds
};

// The control of the first value that failed its check.
enum class EConfigField {
    None,
    IPAddress,
    SubnetMask,
    Gateway,
    HostName,
    IPMode,
    CANRxID,
    CANTxID,
    NickName,
    BaudRate,
    PLVModeInterval,
    RefErrorSelection,
    PPIOffset,
    PPIInterval,
};

struct TConfigInputResult {
    // The current record with the user's changes; Changed marks them.
    TPramix_FlashVariables Record;
    // Every message of a failed check, joined by ", "; empty when all passed.
    std::string Error;
    EConfigField FirstBadField = EConfigField::None;

    bool Ok() const { return Error.empty(); }
};

// The interval of a PPI interval index (0-13) in milliseconds; 0 for an index
// without an interval.
std::uint32_t PPIIntervalMs(std::uint8_t index);

// The panel's values as it shows `record`, nothing marked changed: addresses
// as dotted text, CAN identifiers as 8 hex digits without bit 31 (which is the
// extended box), the mode/interval byte as 2 hex digits, baud rate and PPI
// offset in decimal, the IP mode from the static-IP feature bit.
TConfigInput ConfigInputOf(const TPramix_FlashVariables& record);

// Checks every changed value in the panel's order and fills the record from
// `current` with Changed reset to the items set here. Logs
// "TMainForm.GetConfig ..." lines into `log`.
TConfigInputResult ReadConfigInput(const TPramix_FlashVariables& current, const TConfigInput& input,
                                   bool isESP, TLogID log);
