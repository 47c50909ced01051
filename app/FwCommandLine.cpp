#include "app/FwCommandLine.h"

#include "base/HexText.h"
#include "firmware/FirmwareClass.h"
#include "firmware/HardFeature.h"
#include "net/HostLookup.h"
#include "net/NetworkDevice.h"
#include "usb/UsbDiscovery.h"
#include "usb/UsbUser.h"

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

const char* const Usage =
    "Usage: pramix-fw [--json] COMMAND [ARGUMENTS]\n"
    "Reads and resets Pramix measuring devices attached by USB or reached over the\n"
    "network, without a display.\n"
    "\n"
    "Commands:\n"
    "  list [HOST|ADDRESS...]  the devices attached by USB, and the hosts and\n"
    "                          addresses given with their IPv4 addresses\n"
    "  info DEVICE             firmware version and date, FPGA version, hardware\n"
    "                          features, serial number, IP address, connected users\n"
    "  config DEVICE           the configuration record: nick name or host name,\n"
    "                          serial number, network settings, hardware features,\n"
    "                          CAN identifiers, serial baud rate, PPI; reading it\n"
    "                          changes nothing on the device, the password is\n"
    "                          never shown\n"
    "  reset DEVICE            reset the device and wait until it is back\n"
    "DEVICE is an IPv4 address, a host name or the serial number of a USB device.\n"
    "\n"
    "Options:\n"
    "  --json                  machine-readable output on standard output\n"
    "  --help                  this text\n"
    "  --version               the program's version\n"
    "\n"
    "Messages and progress go to standard error.\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  device error: the device could not be opened, read or reset (session\n"
    "     results -2 to -7, -9 to -13 and -16 to -20)\n"
    "  2  user error: wrong arguments or an unknown device text (session results\n"
    "     1 canceled, -1 file not found, -8 invalid parameter, -14 and -15 wrong file)\n";

class TUserError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (byte < 0x20)
            out += "\\u00" + IntToHex(byte, 2);
        else
            out += c;
    }
    return out + "\"";
}

// One result object: keys in the order they were added.
class TResultWriter {
public:
    void Text(const std::string& key, const std::string& value) {
        Add(key, JsonText(value), value);
    }
    void Number(const std::string& key, std::int64_t value) {
        Add(key, std::to_string(value), std::to_string(value));
    }
    std::string Json() const { return "{" + FJson + "}"; }
    const std::string& Plain() const { return FPlain; }

private:
    void Add(const std::string& key, const std::string& json, const std::string& plain) {
        FJson += (FJson.empty() ? "" : ",") + JsonText(key) + ":" + json;
        FPlain += key + ": " + plain + "\n";
    }
    std::string FJson;
    std::string FPlain;
};

class TFwCommandLine {
public:
    TFwCommandLine(std::ostream& out, std::ostream& err) : FOut(out), FErr(err) {
        FSession.FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                     TMessageKind kind) {
            FErr << (kind == mkErrorBox || kind == mkError ? "error: " : "") << text << "\n";
        };
        FSession.FOnProgress = [this](TPramixFirmwareClass&, TProgressKind kind, std::int32_t value,
                                      const std::string&) {
            if (kind == pkMaximum)
                FErr << "progress: up to " << value << " steps\n";
        };
        // Nobody to ask: other users do not stop a read.
        FSession.FOnConfirm = [this](const std::string& text) {
            FErr << text << " -> yes\n";
            return true;
        };
        FSession.FOnInformation = [this](const std::string& text) { FErr << text << "\n"; };
    }

    int Run(std::vector<std::string> arguments) {
        for (auto it = arguments.begin(); it != arguments.end();) {
            if (*it == "--json") {
                FJson = true;
                it = arguments.erase(it);
            } else {
                ++it;
            }
        }
        if (arguments.empty())
            throw TUserError("no command given (see --help)");
        const std::string command = arguments[0];
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        for (const std::string& argument : rest)
            if (argument.rfind("--", 0) == 0)
                throw TUserError("unknown option " + argument);
        if (command == "--help") {
            FOut << Usage;
            return FwExitSuccess;
        }
        if (command == "--version") {
            FOut << "pramix-fw " << PRAMIX_VERSION << "\n";
            return FwExitSuccess;
        }
        if (command == "list")
            return List(rest);
        if (command != "info" && command != "config" && command != "reset")
            throw TUserError("unknown command " + command + " (see --help)");
        if (rest.size() != 1)
            throw TUserError(command + " needs exactly one DEVICE");
        SelectDevice(rest[0]);
        if (command == "config")
            return Config();
        return command == "info" ? Info() : Reset();
    }

private:
    // The devices attached by USB; none when the USB layer cannot list them.
    const TPramix_LocalDeviceList* UsbDevices() {
        try {
            FSession.EnumUsbDevices();
        } catch (const std::exception& e) {
            FErr << "error: USB devices cannot be listed: " << e.what() << "\n";
        }
        return FSession.UsbDevices();
    }

    int List(const std::vector<std::string>& hosts) {
        std::vector<TResultWriter> entries;
        if (const TPramix_LocalDeviceList* usb = UsbDevices()) {
            for (std::size_t i = 0; i < usb->Count(); ++i) {
                TResultWriter entry;
                entry.Text("kind", "usb");
                entry.Text("serial", usb->GetItem(i).SerialNumber);
                entry.Text("label", usb->GetItem(i).GetDeviceLabel());
                entries.push_back(entry);
            }
        }
        for (const std::string& host : hosts) {
            TResultWriter entry;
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
            for (const TResultWriter& entry : entries)
                FOut << entry.Plain() << "\n";
        }
        return FwExitSuccess;
    }

    // The address of a host text: the text itself for an IPv4 address.
    std::string AddressOf(const std::string& host) {
        if (IsIPv4AddressText(host))
            return host;
        if (!IsValidHostText(host))
            throw TUserError("not an address or host name: " + host);
        std::string error;
        const auto addresses = GetIPFromHost(host, error);
        if (!addresses || addresses->empty()) {
            FErr << "error: " << host << " not resolved" << (error.empty() ? "" : ": " + error)
                 << "\n";
            return "";
        }
        return addresses->front();
    }

    void SelectDevice(const std::string& text) {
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
            throw TUserError("not a serial number, address or host name: " + text);
        const std::string address = AddressOf(text);
        if (!address.empty())
            FSession.SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(0, 1, address, text));
    }

    // The device and the session's result, first in every answer.
    void AddResult(TResultWriter& values, std::int32_t result) {
        values.Text("device", FSession.DeviceLabel());
        values.Number("result", result);
        values.Text("result_text", ResultToText(result));
    }

    int Finish(std::int32_t result, const TResultWriter& values) {
        if (result != PramixFW::NoError)
            FErr << "error: " << ResultToText(result) << "\n";
        if (FJson)
            FOut << values.Json() << "\n";
        else
            FOut << values.Plain();
        return ExitStatusForResult(result);
    }

    int Info() {
        TResultWriter values;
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
    int Config() {
        TResultWriter values;
        std::string error;
        std::int32_t result = FSession.Device()
                                  ? FSession.GetDeviceFirmwareVersionAndFlash(true, error)
                                  : PramixFW::DeviceMissing;
        const TPramix_FlashVariables& record = FSession.FlashVariables();
        if (result == PramixFW::NoError && !record.Valid)
            result = PramixFW::ReadError;
        const bool esp =
            FSession.Device() && FSession.Device()->PeerType() == TPramix_PeerType::ptESP;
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

    int Reset() {
        TResultWriter values;
        std::int32_t result = PramixFW::DeviceMissing;
        if (FSession.Device()) {
            // As for a configuration write: a USB bulk device is reset through
            // its running connection thread, which reads the login answer of an
            // ESP device that the reset command waits for; in tools mode
            // nothing would read it before the reset.
            const auto* usb = dynamic_cast<const TPramix_UsbUser*>(FSession.Device().get());
            const bool toolsMode = usb == nullptr || usb->Identity().InterfaceKind !=
                                                         TPramix_InterfaceKind::Pramix_CDC;
            result = FSession.OpenDevice(FSession.Device().get(), toolsMode, true);
            if (result == PramixFW::NoError)
                result = FSession.DoReset(FSession.Device()->GetSerialNumberValue(), false);
        }
        AddResult(values, result);
        values.Text("address", FSession.FLastIP);
        return Finish(result, values);
    }

    std::ostream& FOut;
    std::ostream& FErr;
    bool FJson = false;
    TPramixFirmwareClass FSession{0};
};

} // namespace

int ExitStatusForResult(std::int32_t result) {
    switch (result) {
    case PramixFW::NoError:
    case PramixFW::FlashUnchanged:
        return FwExitSuccess;
    case PramixFW::Canceled:
    case PramixFW::FileNotFound:
    case PramixFW::InvalidParameter:
    case PramixFW::NotABootloaderFile:
    case PramixFW::NotAFirmwareFile:
        return FwExitUserError;
    default:
        return FwExitDeviceError;
    }
}

int RunFwCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    try {
        TFwCommandLine commandLine(out, err);
        return commandLine.Run(arguments);
    } catch (const TUserError& e) {
        err << "pramix-fw: " << e.what() << "\n";
        return FwExitUserError;
    } catch (const std::exception& e) {
        err << "pramix-fw: " << e.what() << "\n";
        return FwExitDeviceError;
    }
}
