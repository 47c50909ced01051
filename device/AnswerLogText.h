#pragma once
// What a device sends, as it appears in log lines: no password reaches a log.
//
// Two rules, by what the bytes tell about themselves:
// - ColdFire tools answers and HID reports carry no sign of what they hold: a
//   memory read of the configuration block returns the password among other
//   bytes, and the transport does not know what was read. They are logged by
//   their length only; the session, which knows what it asked for, logs what
//   it read with the password replaced.
// - ESP frames name what they carry: the stored NVS item 1 is the password.
//   Its value is replaced by PramixPasswordPlaceholder wherever a frame is
//   logged (dumps, hex, text); every other frame is logged in full.

#include "device/CommandLogText.h"
#include "device/ESPReport.h"

#include <cstddef>
#include <string>
#include <string_view>

// A tools answer or an HID report in a log line: "<count bytes>".
std::string AnswerLengthText(std::size_t count);

// The frame is the NVS password item (stored item, kind 'i', number 1).
bool ReportHoldsPassword(const tReport& report);
// The frame's bytes (ReportBytes) as hexadecimal.
std::string ReportLogHex(const tReport& report);
// The frame's text (ReportText) as hexadecimal.
std::string ReportTextLogHex(const tReport& report);
// Bytes that hold one frame (or anything else) as hexadecimal.
std::string FrameLogHex(std::string_view bytes);
