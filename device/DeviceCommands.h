#pragma once
// Tests on the bytes of a device command: which confirmation a command makes
// the device wait for before the next one may be sent.

#include "device/PramixEnums.h"

#include <cstdint>
#include <string>

// A single byte whose low 7 bits are 10 (phase reset), 32-47 (interval),
// 64-79 (mode) or 80-95 (scrambler).
bool IsSettingCmd(const std::string& command);
// A single byte whose low 7 bits are '0' to ';', or two bytes of which the
// first has the low 7 bits '?'.
bool IsChannelCmd(const std::string& command);
// Begins with 0x85 'E'.
bool IsReadNVSCmd(const std::string& command);
// 0x85 followed by 0x38-0x3E, 0x40-0x42 or 0x44 (and possibly more bytes).
bool IsToolsCmd(const std::string& command);

// The confirmation to wait for after `command` has been written to an ESP device.
struct TAwaitedResponse {
    TPramix_CmdKind Kind;  // `current` when the command needs no confirmation
    bool ScramblerRefused; // a scrambler command that the current report header rules out
};

// `plvReportHeader` is the device's latest measurement header word (0xFFFF = none):
// when it has both bits 4 and 5 set, a scrambler command is not confirmed.
TAwaitedResponse AwaitedResponseOf(const std::string& command, TPramix_CmdKind current,
                                   std::uint16_t plvReportHeader);
