#include "app/FwCommands.h"

#include "app/FwCommandLine.h"
#include "app/FwInterrupt.h"
#include "base/HexText.h"
#include "base/TickCount.h"
#include "firmware/HardFeature.h"
#include "net/HostLookup.h"
#include "net/NetworkDevice.h"
#include "usb/UsbDiscovery.h"
#include "usb/UsbUser.h"

#include <memory>

TFwCommands::TFwCommands(std::ostream& out, std::ostream& err, bool errorIsTerminal, bool json,
                         std::unique_ptr<TPramixSessionEnvironment> environment)
    : FOut(out), FDisplay(err, errorIsTerminal), FJson(json), FSession(0, std::move(environment)) {
    FSession.FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                 TMessageKind kind) {
        FDisplay.Message((kind == mkErrorBox || kind == mkError ? "error: " : "") + text);
    };
    FSession.FOnProgress = [this](TPramixFirmwareClass& session, TProgressKind kind,
                                  std::int32_t value, const std::string& text) {
        FDisplay.Progress(kind, value, text, session.BytesTransmitted(), GetTickCount64());
        PollCancel();
    };
    FSession.FOnProcessEvents = [this] { PollCancel(); };
    FSession.FOnConfirm = [this](const std::string& text) {
        FDisplay.Message(text + (FAnswerYes ? " -> yes" : " -> no (--yes answers yes)"));
        return FAnswerYes;
    };
    FSession.FOnInformation = [this](const std::string& text) { FDisplay.Message(text); };
}

// The devices attached by USB; none when the USB layer cannot list them.
const TPramix_LocalDeviceList* TFwCommands::UsbDevices() {
    try {
        FSession.EnumUsbDevices();
    } catch (const std::exception& e) {
        FDisplay.Message(std::string("error: USB devices cannot be listed: ") + e.what());
    }
    return FSession.UsbDevices();
}

int TFwCommands::List(const std::vector<std::string>& hosts) {
    std::vector<TFwResultWriter> entries;
    if (const TPramix_LocalDeviceList* usb = UsbDevices()) {
        for (std::size_t i = 0; i < usb->Count(); ++i) {
            TFwResultWriter entry;
            entry.Text("kind", "usb");
            entry.Text("serial", usb->GetItem(i).SerialNumber);
            entry.Text("label", usb->GetItem(i).GetDeviceLabel());
            entries.push_back(entry);
        }
    }
    for (const std::string& host : hosts) {
        TFwResultWriter entry;
        entry.Text("kind", "network");
        entry.Text("host", host);
        entry.Text("address", AddressOf(host));
        entries.push_back(entry);
    }
    if (FJson) {
        FOut << "[";
        for (std::size_t i = 0; i < entries.size(); ++i)
            FOut << (i == 0 ? "" : ",") << entries[i].Json();
        FOut << "]\n";
    } else {
        for (const TFwResultWriter& entry : entries)
            FOut << entry.Plain() << "\n";
    }
    return FwExitSuccess;
}

// The address of a host text: the text itself for an IPv4 address.
std::string TFwCommands::AddressOf(const std::string& host) {
    if (IsIPv4AddressText(host))
        return host;
    if (!IsValidHostText(host))
        throw TFwUserError("not an address or host name: " + host);
    std::string error;
    const auto addresses = GetIPFromHost(host, error);
    if (!addresses || addresses->empty()) {
        FDisplay.Message("error: " + host + " not resolved" + (error.empty() ? "" : ": " + error));
        return "";
    }
    return addresses->front();
}

void TFwCommands::SelectDevice(const std::string& text) {
    if (IsIPv4AddressText(text)) {
        FSession.SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(0, 1, text, ""));
        return;
    }
    // A USB serial number may carry a name after "_" that no host name has.
    if (const TPramix_LocalDeviceList* usb = UsbDevices()) {
        for (std::size_t i = 0; i < usb->Count(); ++i) {
            // An entry of the list always gives a device object.
            if (usb->GetItem(i).SerialNumber == text) {
                FSession.SetBaseDevice(FSession.GetUsbItem(i));
                return;
            }
        }
    }
    if (!IsValidHostText(text))
        throw TFwUserError("not a serial number, address or host name: " + text);
    const std::string address = AddressOf(text);
    if (!address.empty())
        FSession.SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(0, 1, address, text));
}

// The device and the session's result, first in every answer.
void TFwCommands::AddResult(TFwResultWriter& values, std::int32_t result) {
    values.Text("device", FSession.DeviceLabel());
    values.Number("result", result);
    values.Text("result_text", ResultToText(result));
}

int TFwCommands::Finish(std::int32_t result, const TFwResultWriter& values) {
    if (result != PramixFW::NoError)
        FDisplay.Message("error: " + ResultToText(result));
    if (FJson)
        FOut << values.Json() << "\n";
    else
        FOut << values.Plain();
    return ExitStatusForResult(result);
}

int TFwCommands::Info(const std::string& device) {
    SelectDevice(device);
    TFwResultWriter values;
    std::string error;
    std::int32_t result = FSession.Device()
                              ? FSession.GetDeviceFirmwareVersionAndFlash(false, error)
                              : PramixFW::DeviceMissing;
    if (result == PramixFW::NoError)
        result = FSession.CheckConnectedUser();
    AddResult(values, result);
    values.Number("firmware_version", FSession.FFirmwareVersion);
    values.Text("firmware_text", FSession.FFirmwareText);
    values.Text("firmware_date", FSession.FFirmwareDate);
    values.Text("fpga_version", FSession.FFPGAVersion);
    values.Number("hardware_feature", FSession.FHardFeature);
    values.Text("hardware_feature_text", FSession.FHardFeatureText);
    values.Number("serial_number", FSession.FSerialNumber);
    values.Text("serial_number_hex",
                FSession.FSerialNumber < 0
                    ? ""
                    : IntToHex(static_cast<std::uint32_t>(FSession.FSerialNumber), 8));
    values.Text("ip_address", FSession.FDeviceIP);
    values.Text("connected_users", FSession.OtherUsers());
    values.Text("version_string", FSession.FVersionString);
    return Finish(result, values);
}

// Version and configuration are read; nothing is written.
int TFwCommands::Config(const std::string& device) {
    SelectDevice(device);
    TFwResultWriter values;
    std::string error;
    std::int32_t result = FSession.Device() ? FSession.GetDeviceFirmwareVersionAndFlash(true, error)
                                            : PramixFW::DeviceMissing;
    const TPramix_FlashVariables& record = FSession.FlashVariables();
    if (result == PramixFW::NoError && !record.Valid)
        result = PramixFW::ReadError;
    const bool esp = FSession.Device() && FSession.Device()->PeerType() == TPramix_PeerType::ptESP;
    AddResult(values, result);
    values.Number("valid", record.Valid ? 1 : 0);
    values.Text("controller", esp ? "esp" : "coldfire");
    values.Text(esp ? "host_name" : "nick_name", record.NickName);
    values.Number("serial_number", record.SerialNumber);
    values.Text("ip_address", record.IPAddress);
    values.Text("subnet_mask", record.SubnetMask);
    values.Text("gateway", record.Gateway);
    values.Number("tcp_port", record.TCPPort);
    values.Number("hardware_feature", record.HardFeature);
    values.Text("hardware_feature_text",
                esp ? HardFeatureTextESP(record) : HardFeatureTextCF(record));
    values.Number("can_rx_id", static_cast<std::uint32_t>(record.CANRxID));
    values.Number("can_tx_id", static_cast<std::uint32_t>(record.CANTxID));
    if (esp) {
        values.Number("hardware_feature32", record.HardFeature32);
        values.Number("customer_id", record.CustomerID);
        values.Number("baud_rate", record.BaudRate());
        values.Text("reserved_string1", record.ReservedString1);
        values.Number("ppi_offset_ms", record.PPIOffsetMs());
        values.Number("ppi_user_dependent", record.PPIUserDependent() ? 1 : 0);
        values.Number("ppi_interval_index", record.PPIIntervalIndex());
    }
    return Finish(result, values);
}

int TFwCommands::ConfigSet(const std::string& device, const TFwConfigSetRequest& request) {
    const TFwConfigSet set(request);
    SelectDevice(device);
    const std::int32_t result =
        FSession.Device()
            ? set.Run(FSession, [this](const std::string& text) { FDisplay.Message(text); })
            : PramixFW::DeviceMissing;
    TFwResultWriter values;
    AddResult(values, result);
    TFwConfigSet::AddOutcome(values, result, FSession);
    return Finish(result, values);
}

int TFwCommands::Reset(const std::string& device) {
    SelectDevice(device);
    TFwResultWriter values;
    std::int32_t result = PramixFW::DeviceMissing;
    if (FSession.Device()) {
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
    AddResult(values, result);
    values.Text("address", FSession.FLastIP);
    return Finish(result, values);
}

int TFwCommands::Update(const TFwUpdateRequest& request) {
    SelectDevice(request.Device);
    FSession.FDryRun = request.DryRun;
    FSession.FVerify = request.Verify;
    FAnswerYes = request.Yes;
    return RunOperation([&] { return FSession.DoUpdate(request.File, request.Bootloader, -1); });
}

int TFwCommands::Factory(const std::string& device, bool yes) {
    SelectDevice(device);
    FAnswerYes = yes;
    return RunOperation([&] { return FSession.SwitchFactoryPartition(); });
}

int TFwCommands::RunOperation(const std::function<std::int32_t()>& operation) {
    std::int32_t result = PramixFW::DeviceMissing;
    std::uint64_t elapsedMs = 0;
    if (FSession.Device()) {
        const TFwInterrupt interrupt;
        std::string error;
        result = FSession.GetDeviceFirmwareVersionAndFlash(false, error);
        if (result == PramixFW::NoError && TFwInterrupt::Requested())
            result = PramixFW::Canceled;
        if (result == PramixFW::NoError) {
            const std::uint64_t start = GetTickCount64();
            result = operation();
            elapsedMs = TicksSince(start);
        }
    }
    TFwResultWriter values;
    AddResult(values, result);
    values.Number("bytes", FSession.BytesTransmitted());
    values.Decimal("seconds", static_cast<double>(elapsedMs) / 1000);
    values.Number("verified", FSession.Verified() ? 1 : 0);
    return Finish(result, values);
}

// Called between two steps of the session: a Ctrl+C becomes its cancel.
void TFwCommands::PollCancel() {
    if (!TFwInterrupt::Requested())
        return;
    // The update clears the field when it starts; set it again.
    FSession.FCancel = true;
    if (!FCancelShown)
        FDisplay.Message("Canceling: the operation stops after the current step");
    FCancelShown = true;
}
