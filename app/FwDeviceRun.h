#pragma once
// One device of a pramix-fw command: its own firmware session, logs and
// progress line, so that several devices run side by side on threads of
// their own. Each operation selects nothing itself: SelectDevice comes
// first. A device text that names no device throws TFwUserError.

#include "app/FwProgressDisplay.h"
#include "app/FwResultWriter.h"
#include "firmware/FirmwareClass.h"
#include "firmware/UpdatePreflight.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class TFwUserError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TFwUpdateRequest {
    std::string File;
    std::vector<std::string> Devices;
    bool Bootloader = false;
    bool DryRun = false;
    bool Verify = true;
    // Writes the file also when the device already holds it, and sends a
    // plain ESP image that is no application image.
    bool Force = false;
    // Answers the session's questions with Yes.
    bool Yes = false;
    // The password to log in to a network device that needs one; none: asked
    // on a terminal.
    std::optional<std::uint32_t> Login;
};

class TFwConfigSet;

class TFwDeviceRun {
public:
    // Messages and progress go to line `line` of `display`; the session logs
    // into `log` (its stream into `log` + 1 and + 2). `environment`: the
    // session's clock, sleeps and pings (none: the system's).
    TFwDeviceRun(TFwProgressDisplay& display, std::size_t line, TLogID log, bool lowLevelLog,
                 std::unique_ptr<TPramixSessionEnvironment> environment);

    // The devices attached by USB; none when the USB layer cannot list them.
    const TPramix_LocalDeviceList* UsbDevices();
    // The address of a host text: the text itself for an IPv4 address, empty
    // (with a message) when a host name does not resolve.
    std::string AddressOf(const std::string& host);
    // The first address of a host name, without a message; empty when it
    // does not resolve (`error` then may say why).
    std::string LookUpAddress(const std::string& host, std::string& error);
    // Whether `address` answers a ping; else the message and `error`.
    static constexpr std::uint32_t ListPingLimitMs = 1500;
    bool Reachable(const std::string& address, std::string& error);
    void SelectDevice(const std::string& text);

    // Each fills the keys of its command in `values` and returns the
    // session's result.
    std::int32_t Info(TFwResultWriter& values);
    std::int32_t Config(TFwResultWriter& values);
    std::int32_t ConfigSet(const TFwConfigSet& set, TFwResultWriter& values);
    // Update, factory switch and reset run the window's checks before a
    // write first (TUpdatePreflight): a question is answered by `Yes` of the
    // request, a refusal ends the operation with its result.
    std::int32_t Reset(const TFwUpdateRequest& request, TFwResultWriter& values);
    std::int32_t Update(const TFwUpdateRequest& request, TFwResultWriter& values);
    std::int32_t Factory(const TFwUpdateRequest& request, TFwResultWriter& values);

    // Records each write operation in the history database at `path`.
    void RecordHistory(const std::string& path);

    // A message line of this device.
    void Message(const std::string& text) { FDisplay.Message(FLine, text); }
    bool Verified() const { return FSession.Verified(); }
    const std::string& Label() const { return FSession.DeviceLabel(); }
    const TWriteOutcome& Outcome() const { return FSession.Outcome(); }

private:
    // Reads version and configuration as the window's connect does, then runs
    // `operation`; a Ctrl+C becomes the session's cancel.
    // `beforeDevice` runs first, before the device is opened; a result other
    // than 0 ends the operation with it.
    std::int32_t RunOperation(const std::function<std::int32_t()>& operation,
                              TFwResultWriter& values,
                              const std::function<std::int32_t()>& beforeDevice = nullptr);
    // The checks before a write on the device read: 0 to go on.
    std::int32_t Preflight(const TFwUpdateRequest& request, const TPreflightRequest& checks);
    // The firmware file's own checks, before any device is opened.
    std::int32_t CheckFirmwareFile(const TFwUpdateRequest& request);
    void PollCancel();

    TFwProgressDisplay& FDisplay;
    const std::size_t FLine;
    const TLogID FLog;
    // The answer to the session's questions. Reads and resets are not stopped
    // by other users; an update or factory switch only with --yes.
    bool FAnswerYes = true;
    bool FCancelShown = false;
    TPramixFirmwareClass FSession;
};
