// The reset of the device and the wait until it is back.

#include "firmware/FirmwareClass.h"

#include "net/NetworkDevice.h"

namespace {
const std::string Stars50(50, '*');
const std::string Prefix = "TPramixFirmwareClass.";
constexpr std::uint32_t PingLimitMs = 1500;
constexpr int PingsUntilDown = 350;
constexpr int PingsUntilBack = 30;
} // namespace

std::int32_t TPramixFirmwareClass::DoReset(std::int32_t expectedSerialNumber,
                                           bool alternativeReset) {
    Log(FLogId, Stars50);
    Message("Reset Pramix device...", mkInfo);
    if (!FDevice)
        return PramixFW::InvalidParameter;
    Log(FLogId, "DoReset: Send reset cmd");
    const std::string command =
        alternativeReset ? std::string{'\x85', '\x51'} : std::string{'\x85', '\x50'};
    std::int32_t result = WriteDevice(*FDevice, command);
    if (result == PramixFW::NoError) {
        Log(FLogId, Prefix + "DoReset wait commands send");
        result = WaitCmdsSend(*FDevice);
    }
    bool portClosed = false;
    if (result != PramixFW::NoError) {
        if (AsNetwork(FDevice.get()) == nullptr) {
            Message("Reset failed: " + ResultToText(result), mkErrorBox);
            CloseDevice(FDevice.get(), false);
            return result;
        }
        Log(FLogId, "RemoteDevice: erzwinge Ende");
        CloseDevice(FDevice.get(), true);
        portClosed = true;
    }
    result = WaitDeviceReady(expectedSerialNumber, portClosed);
    ProcessEvents();
    return result;
}

std::int32_t TPramixFirmwareClass::WaitDeviceReady(std::int32_t expectedSerialNumber,
                                                   bool portClosed) {
    if (!FDevice)
        return PramixFW::InvalidParameter;
    if (TPramix_NetworkDevice* network = AsNetwork(FDevice.get()))
        return WaitNetworkReady(*network, portClosed);
    return WaitUsbReady(expectedSerialNumber);
}

std::int32_t TPramixFirmwareClass::WaitUsbReady(std::int32_t /*expectedSerialNumber*/) {
    // The USB wait finds the device again by re-enumeration; it needs the USB
    // device object, which this build does not have yet.
    LogError(FLogId, Prefix + "WaitDeviceReady: waiting for a USB device is not available");
    return PramixFW::DeviceMissing;
}

bool TPramixFirmwareClass::WaitPingSuccess(const std::string& address) {
    Log(FLogId, Prefix + "WaitDeviceReady wait for ping success IP=" + address);
    Message("Waiting for device IP " + address + "...", mkInfo);
    Progress(pkPosition, 0);
    Progress(pkMaximum, PingsUntilBack);
    for (int n = 1; n <= PingsUntilBack; ++n) {
        std::string message;
        const bool answered = FEnvironment->Ping(address, PingLimitMs, message);
        Progress(pkAdvance, 1);
        if (answered) {
            Log(FLogId, Prefix + "WaitDeviceReady Ping ok count=" + std::to_string(n));
            return true;
        }
        LogError(FLogId,
                 Prefix + "WaitDeviceReady Ping failed:" + message + " count=" + std::to_string(n));
    }
    return false;
}

std::int32_t TPramixFirmwareClass::WaitNetworkReady(TPramix_NetworkDevice& device,
                                                    bool portClosed) {
    Log(FLogId, Prefix + "WaitDeviceReady");
    Log(FLogId, Stars50);
    Message("Waiting for device reset...", mkInfo);
    Log(FLogId, Prefix + "WaitDeviceReady wait for ping failure IP=" + device.IP());
    Progress(pkPosition, 0);
    Progress(pkMaximum, PingsUntilDown);
    bool wentDown = false;
    for (int n = 1; n <= PingsUntilDown && !wentDown; ++n) {
        std::string message;
        const bool answered = FEnvironment->Ping(device.IP(), PingLimitMs, message);
        Progress(pkAdvance, 1);
        if (answered) {
            LogError(FLogId, Prefix + "WaitDeviceReady Ping ok count=" + std::to_string(n));
            Sleep(50);
        } else {
            Log(FLogId,
                Prefix + "WaitDeviceReady Ping failed:" + message + " count=" + std::to_string(n));
            wentDown = true;
        }
    }
    std::int32_t result = PramixFW::NoError;
    if (!wentDown && !portClosed) {
        LogError(FLogId, Prefix + "WaitDeviceReady reset failed: no ping failure");
        result = PramixFW::NoReset;
    } else if (!wentDown) {
        Log(FLogId,
            Prefix + "WaitDeviceReady reset failed: no ping failure -> ok after port closed");
    } else {
        const std::string single = FLastIP.empty() ? device.IP() : FLastIP;
        std::vector<std::string> addresses{single};
        if (!FHostName.empty()) {
            std::string error;
            const auto found = FEnvironment->LookupHost(FHostName, error);
            const std::string lookup = Prefix + "WaitDeviceReady GetIPFromHost(" + FHostName + ")";
            if (!found || found->empty()) {
                LogError(FLogId, lookup + " failed: " + (error.empty() ? "no address" : error));
            } else if (found->size() == 1) {
                FLastIP = found->front();
                addresses = *found;
                Log(FLogId, lookup + " -> " + FLastIP);
            } else {
                addresses = *found;
                Log(FLogId, lookup + " found " + std::to_string(found->size()) + " IPs");
                for (const std::string& address : addresses)
                    Log(FLogId, Prefix + "WaitDeviceReady found IP=" + address);
            }
        }
        result = PramixFW::NoReset;
        for (const std::string& address : addresses) {
            if (WaitPingSuccess(address)) {
                FLastIP = address;
                result = PramixFW::NoError;
                break;
            }
        }
        if (result != PramixFW::NoError)
            LogError(FLogId, Prefix + "WaitDeviceReady reset failed: no ping success");
    }
    Progress(pkPosition, 0);
    CloseDevice(&device, result == PramixFW::NoError);
    ProcessEvents();
    if (result == PramixFW::NoError)
        FResetDone = true;
    return result;
}
