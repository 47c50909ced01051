#pragma once
// What the steps of the ESP firmware update need of the firmware session:
// messages, progress, the cancel flag, the command write, the report lines of
// the current device, the clock and the byte count shown to the front ends.

#include "base/LogUnit.h"
#include "base/MessageKind.h"
#include "device/BaseDevice.h"
#include "device/PramixResult.h"

#include <cstdint>
#include <string>

class TPramixESPUpdateSession {
public:
    virtual ~TPramixESPUpdateSession() = default;
    virtual TLogID LogId() const = 0;
    virtual void Message(const std::string& text, TMessageKind kind) = 0;
    virtual void Progress(TProgressKind kind, std::int32_t value, const std::string& text) = 0;
    // The 50-asterisk log line.
    virtual void Separator() = 0;
    // A cancel that still counts: none once programming has started.
    virtual bool Canceled() const = 0;
    // The programming command is about to be sent: the point of no return.
    virtual void ProgrammingStarts() = 0;
    // A result code of the session.
    virtual std::int32_t WriteDevice(TPramix_BaseDevice& device, const std::string& command) = 0;
    // The next decoded report line of the current device; EndReports drops
    // the decoder, so that the next user of the device starts afresh.
    virtual Pramix_Result GetReportLine(std::string& line) = 0;
    virtual void EndReports() = 0;
    // The device's firmware number as last read (ESP: major * 100 + minor).
    virtual std::int32_t FirmwareVersion() const = 0;
    virtual void SetBytesTransmitted(std::uint32_t count) = 0;
    virtual std::uint64_t TickCount() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
};
