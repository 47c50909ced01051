/*
 * Drives one firmware session for one device: the session's messages and progress go to a line of
 * the display, the results to a TFwResultWriter. SelectDevice comes before the operations; without
 * a device they still write their values. Update and Factory share RunOperation, which reads the
 * device first and then times the preflight checks and the work. An interrupt takes effect when
 * the session calls back, as PollCancel runs in those callbacks.
 */
#include "app/FwDeviceRun.h"

#include "app/FwAnswer.h"
#include "app/FwConfigSet.h"
#include "app/FwDeviceTexts.h"
#include "app/FwInterrupt.h"
#include "app/FwPreflightAnswers.h"
#include "base/HexText.h"
#include "base/TickCount.h"
#include "firmware/FirmwareInspection.h"
#include "firmware/HardFeature.h"
#include "history/HistoryRecorder.h"
#include "net/HostLookup.h"
#include "net/NetworkDevice.h"
#include "usb/UsbDiscovery.h"
#include "usb/UsbUser.h"

#include <filesystem>
#include <memory>

// The callbacks capture `this`, so the object must stay at its address, neither copied nor moved,
// while the session can call them.
TFwDeviceRun::TFwDeviceRun(TFwProgressDisplay& display, std::size_t line, TLogID log,
                           bool lowLevelLog, std::unique_ptr<TPramixSessionEnvironment> environment)
    : FDisplay(display), FLine(line), FLog(log), FSession(log, std::move(environment)) {
    FSession.FLowLevelLog = lowLevelLog;
    FSession.FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                 TMessageKind kind) {
        Message((kind == mkErrorBox || kind == mkError ? "error: " : "") + text);
    };
    FSession.FOnProgress = [this](TPramixFirmwareClass& session, TProgressKind kind,
                                  std::int32_t value, const std::string& text) {
        FDisplay.Progress(FLine, kind, value, text, session.BytesTransmitted(), GetTickCount64());
        PollCancel();
    };
    FSession.FOnProcessEvents = [this] { PollCancel(); };
    // Answers at once instead of waiting for a user. Update and Factory set FAnswerYes from the
    // request before the session starts its work.
    FSession.FOnConfirm = [this](const std::string& text) {
        Message(text + (FAnswerYes ? " -> yes" : " -> no (--yes answers yes)"));
        return FAnswerYes;
    };
    // No FOnInformation: nobody confirms a prompt here, so the session keeps
    // looking for a device that is slow to come back and says so.
}

// The recorder's callback points back to this object, so the recorder must not report after the
// object is gone. Call this before an operation, or its writes have no observer.
void TFwDeviceRun::RecordHistory(const std::string& path) {
    FSession.SetWriteObserver(std::make_shared<THistoryRecorder>(
        path, "pramix-fw", FLog, [this](const std::string& text) { Message("warning: " + text); }));
}

// A failure to list USB devices is shown but not passed on, so that SelectDevice can still try the
// text as a host name. Callers must test the list for null.
const TPramix_LocalDeviceList* TFwDeviceRun::UsbDevices() {
    try {
        FSession.EnumUsbDevices();
    } catch (const std::exception& e) {
        Message(std::string("error: USB devices cannot be listed: ") + e.what());
    }
    return FSession.UsbDevices();
}

// An IPv4 text comes back without a lookup, and a text that can be no host name throws. A name
// that is not resolved shows a message and gives an empty string, which the caller must test.
std::string TFwDeviceRun::AddressOf(const std::string& host) {
    if (IsIPv4AddressText(host))
        return host;
    if (!IsValidHostText(host))
        throw TFwUserError("not an address or host name: " + host);
    std::string error;
    const std::string address = LookUpAddress(host, error);
    if (address.empty())
        Message("error: " + host + " not resolved" + (error.empty() ? "" : ": " + error));
    return address;
}

// Shows nothing itself; the reason is left in `error`. Of several addresses the first is taken,
// and a missing list and an empty one both give an empty string.
std::string TFwDeviceRun::LookUpAddress(const std::string& host, std::string& error) {
    const auto addresses = FSession.LookupHost(host, error);
    return addresses && !addresses->empty() ? addresses->front() : std::string();
}

bool TFwDeviceRun::Reachable(const std::string& address, std::string& error) {
    std::string message;
    if (FSession.Ping(address, ListPingLimitMs, message))
        return true;
    error = address + " does not answer" + (message.empty() ? "" : ":" + message);
    Message("error: " + error);
    return false;
}

// The order decides what an ambiguous text means: an IPv4 address is used without listing USB
// devices, a USB device wins over a host of the same name, and the lookup comes last. When the
// lookup fails, no device is set.
void TFwDeviceRun::SelectDevice(const std::string& text) {
    if (IsIPv4AddressText(text)) {
        FSession.SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(FLog, 1, text, ""));
        return;
    }
    // A USB serial number may carry a name after "_" that no host name has.
    if (const TPramix_LocalDeviceList* usb = UsbDevices()) {
        // An entry of the list always gives a device object.
        if (const std::optional<std::size_t> item = FindUsbDevice(*usb, text)) {
            FSession.SetBaseDevice(FSession.GetUsbItem(*item));
            return;
        }
    }
    if (!IsValidHostText(text))
        throw TFwUserError("not a serial number, address or host name: " + text);
    const std::string address = AddressOf(text);
    if (!address.empty())
        FSession.SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(FLog, 1, address, text));
}

namespace {

// -1, the session's "not known", as null.
std::optional<std::int64_t> Known(std::int64_t value) {
    return value < 0 ? std::nullopt : std::optional<std::int64_t>(value);
}

// The users of the session's text ("Connected users: " and one line per
// slot, "N:  name"), free slots left out.
std::vector<std::string> ConnectedUsers(const std::string& text) {
    std::vector<std::string> users;
    // Starting at the first line break skips the heading. "Connected users: \r\n1:  pc7\r\n2:
    // ---" gives one entry, pc7: the marker is at position 1 of its line, so the name starts at 4,
    // and slot 2 is free.
    std::size_t start = text.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        const std::size_t colon = line.find(":  ");
        if (colon != std::string::npos)
            line = line.substr(colon + 3);
        if (line != "---" && !line.empty())
            users.push_back(line);
        // Points at the line break just found, which the next pass steps over; npos ends the loop.
        start = end;
    }
    return users;
}

} // namespace

// The values are written whatever the result, so a failed read still gives the full set of keys.
// The users are asked for only after a good read, and a failure there becomes the result.
std::int32_t TFwDeviceRun::Info(TFwResultWriter& values) {
    std::string error;
    std::int32_t result = FSession.Device()
                              ? FSession.GetDeviceFirmwareVersionAndFlash(false, error)
                              : PramixFW::DeviceMissing;
    if (result == PramixFW::NoError)
        result = FSession.CheckConnectedUser();
    values.Number("firmware_version", Known(FSession.FFirmwareVersion));
    values.KnownText("firmware_text", FSession.FFirmwareText);
    values.KnownText("firmware_date", FSession.FFirmwareDate);
    values.KnownText("fpga_version", FSession.FFPGAVersion);
    values.Number("hardware_feature", FSession.FHardFeature);
    values.KnownText("hardware_feature_text", FSession.FHardFeatureText);
    values.Number("serial_number", Known(FSession.FSerialNumber));
    // Without the test, -1 would turn into FFFFFFFF in the cast. Serial number 16 gives 00000010.
    values.KnownText("serial_number_hex",
                     FSession.FSerialNumber < 0
                         ? ""
                         : IntToHex(static_cast<std::uint32_t>(FSession.FSerialNumber), 8));
    values.KnownText("ip_address", FSession.FDeviceIP);
    values.List("connected_users", ConnectedUsers(FSession.OtherUsers()));
    values.KnownText("version_string", FSession.FVersionString);
    return result;
}

// The key names are those of SettableKeys and ReadOnlyKeys in the config --set code, so a key
// renamed or added here must be matched there.
std::int32_t TFwDeviceRun::Config(TFwResultWriter& values) {
    std::string error;
    std::int32_t result = FSession.Device() ? FSession.GetDeviceFirmwareVersionAndFlash(true, error)
                                            : PramixFW::DeviceMissing;
    const TPramix_FlashVariables& record = FSession.FlashVariables();
    // An invalid record makes the command fail, but its fields are still written, with `valid`
    // telling them apart.
    if (result == PramixFW::NoError && !record.Valid)
        result = PramixFW::ReadError;
    const bool esp = FSession.Device() && FSession.Device()->PeerType() == TPramix_PeerType::ptESP;
    values.Flag("valid", record.Valid);
    values.Text("controller", esp ? "esp" : "coldfire");
    values.Text(esp ? "host_name" : "nick_name", record.NickName);
    values.Number("serial_number", Known(record.SerialNumber));
    values.KnownText("ip_address", record.IPAddress);
    values.KnownText("subnet_mask", record.SubnetMask);
    values.KnownText("gateway", record.Gateway);
    values.Number("tcp_port", record.TCPPort);
    values.Number("hardware_feature", record.HardFeature);
    values.Text("hardware_feature_text",
                esp ? HardFeatureTextESP(record) : HardFeatureTextCF(record));
    // Written unsigned, so an identifier with bit 31 set stays positive: 0x80000123 gives
    // 2147483939, which --set accepts again.
    values.Number("can_rx_id", static_cast<std::uint32_t>(record.CANRxID));
    values.Number("can_tx_id", static_cast<std::uint32_t>(record.CANTxID));
    if (esp) {
        values.Number("hardware_feature32", record.HardFeature32);
        values.Number("customer_id", record.CustomerID);
        values.Number("baud_rate", record.BaudRate());
        values.Text("reserved_string1", record.ReservedString1);
        values.Number("ppi_offset_ms", record.PPIOffsetMs());
        values.Flag("ppi_user_dependent", record.PPIUserDependent());
        values.Number("ppi_interval_index", record.PPIIntervalIndex());
    }
    return result;
}

std::int32_t TFwDeviceRun::ConfigSet(const TFwConfigSet& set, TFwResultWriter& values) {
    const std::int32_t result =
        FSession.Device() ? set.Run(FSession, [this](const std::string& text) { Message(text); })
                          : PramixFW::DeviceMissing;
    TFwConfigSet::AddOutcome(values, result, FSession);
    AddWriteOutcome(values, FSession.Outcome());
    return result;
}

// The read comes before Preflight because the checks use the session's record. After a failed read
// or check the device is not opened for the reset.
std::int32_t TFwDeviceRun::Reset(const TFwUpdateRequest& request, TFwResultWriter& values) {
    std::int32_t result = PramixFW::DeviceMissing;
    if (FSession.Device()) {
        std::string error;
        result = FSession.GetDeviceFirmwareVersionAndFlash(false, error);
        TPreflightRequest checks;
        // Nothing is written: the record's serial number does not matter.
        checks.SerialNumberRule = false;
        if (result == PramixFW::NoError)
            result = Preflight(request, checks);
    }
    if (result == PramixFW::NoError) {
        // As for a configuration write: a USB bulk device is reset through
        // its running connection thread, which reads the login answer of an
        // ESP device that the reset command waits for; in tools mode
        // nothing would read it before the reset.
        const auto* usb = dynamic_cast<const TPramix_UsbUser*>(FSession.Device().get());
        const bool toolsMode =
            usb == nullptr || usb->Identity().InterfaceKind != TPramix_InterfaceKind::Pramix_CDC;
        result = FSession.OpenDevice(FSession.Device().get(), toolsMode, true);
        if (result == PramixFW::NoError)
            result = FSession.DoReset(FSession.Device()->GetSerialNumberValue(), false);
    }
    values.KnownText("address", FSession.FLastIP);
    AddWriteOutcome(values, FSession.Outcome());
    return result;
}

// The flags are set first because the operation runs inside RunOperation. DoUpdate is reached only
// after the file check, the version read and Preflight have each returned NoError.
std::int32_t TFwDeviceRun::Update(const TFwUpdateRequest& request, TFwResultWriter& values) {
    FSession.FDryRun = request.DryRun;
    FSession.FVerify = request.Verify;
    FSession.FForce = request.Force;
    FAnswerYes = request.Yes;
    const std::int32_t result = RunOperation(
        [&] {
            TPreflightRequest checks;
            checks.File = request.File;
            const std::int32_t checked = Preflight(request, checks);
            return checked != PramixFW::NoError
                       ? checked
                       : FSession.DoUpdate(request.File, request.Bootloader, -1);
        },
        values, [&] { return CheckFirmwareFile(request); });
    values.Number("bytes", FSession.BytesTransmitted());
    values.Flag("verified", FSession.Verified());
    return result;
}

std::int32_t TFwDeviceRun::CheckFirmwareFile(const TFwUpdateRequest& request) {
    // Ctrl+C reaches the inspection through this callback, since no session work is running that
    // would call PollCancel.
    const TFirmwareInspection inspection =
        InspectFirmwareFile(request.File, [] { return TFwInterrupt::Requested(); });
    // A forced file of another layout goes on to the session, which says so.
    const bool forced =
        request.Force && inspection.Kind == TFirmwareFileKind::Unknown && inspection.Size > 0;
    // Force helps only with an unknown layout: a file of size 0, or one of a known kind that fails
    // its check, is refused all the same.
    if (inspection.Ok() || forced)
        return PramixFW::NoError;
    // The error_code form keeps exists from throwing; a path that cannot be examined is reported
    // as not found.
    std::error_code error;
    // In the words of the window's check of the same fault.
    if (!std::filesystem::exists(request.File, error))
        Message("error: File " + request.File + " not found");
    else
        Message("error: " + inspection.Error);
    return inspection.Result;
}

std::int32_t TFwDeviceRun::Factory(const TFwUpdateRequest& request, TFwResultWriter& values) {
    FAnswerYes = request.Yes;
    return RunOperation(
        [&] {
            // The checks keep their defaults, so the serial number rule that Reset switches off is
            // left as it is.
            const std::int32_t checked = Preflight(request, {});
            return checked != PramixFW::NoError ? checked : FSession.SwitchFactoryPartition();
        },
        values);
}

// Judges the session's own record, so GetDeviceFirmwareVersionAndFlash must have run before.
std::int32_t TFwDeviceRun::Preflight(const TFwUpdateRequest& request,
                                     const TPreflightRequest& checks) {
    const TUpdatePreflight preflight =
        CheckUpdatePreflight(FSession, FSession.FlashVariables(), checks);
    return RunUpdatePreflight(FSession, preflight,
                              FwPreflightAnswers([this](const std::string& text) { Message(text); },
                                                 request.Yes, request.Login,
                                                 FSession.DeviceLabel()));
}

// `beforeDevice` runs even when no device was found, so a bad file is reported in place of
// DeviceMissing. When empty, as for Factory, it counts as passed.
std::int32_t TFwDeviceRun::RunOperation(const std::function<std::int32_t()>& operation,
                                        TFwResultWriter& values,
                                        const std::function<std::int32_t()>& beforeDevice) {
    std::int32_t result = PramixFW::DeviceMissing;
    std::uint64_t elapsedMs = 0;
    const std::int32_t checked = beforeDevice ? beforeDevice() : PramixFW::NoError;
    if (checked != PramixFW::NoError) {
        result = checked;
    } else if (FSession.Device()) {
        std::string error;
        result = FSession.GetDeviceFirmwareVersionAndFlash(false, error);
        // An interrupt may come too late to stop the read. It is caught here because an update
        // clears FCancel when it starts.
        if (result == PramixFW::NoError && TFwInterrupt::Requested())
            result = PramixFW::Canceled;
        if (result == PramixFW::NoError) {
            // The time includes the preflight checks and any waiting in them, as they are part of
            // `operation`. It stays 0 when the operation was not reached.
            const std::uint64_t start = GetTickCount64();
            result = operation();
            elapsedMs = TicksSince(start);
        }
    }
    values.Seconds("seconds", static_cast<double>(elapsedMs) / 1000);
    AddWriteOutcome(values, FSession.Outcome());
    return result;
}

// Called again and again while an interrupt is pending, so FCancelShown limits the notice to one.
// Both messages share the flag: a user who was told of the canceling is not told later that
// programming has started.
void TFwDeviceRun::PollCancel() {
    if (!TFwInterrupt::Requested())
        return;
    if (FSession.ProgrammingStarted()) {
        if (!FCancelShown)
            Message("Programming has started and cannot be canceled; waiting for the device");
        FCancelShown = true;
        return;
    }
    // The update clears the field when it starts; set it again.
    FSession.FCancel = true;
    if (!FCancelShown)
        Message("Canceling: the operation stops after the current step");
    FCancelShown = true;
}
