// The reset of the device and the wait until it is back.

#include "firmware/FirmwareClass.h"
#include "firmware/SessionCleanup.h"
#include "firmware/SessionLog.h"

#include "base/HexText.h"
#include "device/ReportDevice.h"
#include "net/NetworkDevice.h"
#include "usb/UsbDevice.h"
#include "usb/UsbDiscovery.h"
#include "usb/UsbUser.h"

#include <algorithm>
#include <vector>

namespace {
// The limit handed to each single ping, in both the wait for the device to go down and the wait
// for it to return.
constexpr std::uint32_t PingLimitMs = 1500;
// Each answered ping is followed by a 50 ms sleep, so a device that keeps answering is watched for
// at least 350 * 50 ms = 17.5 s before the reset counts as failed.
constexpr int PingsUntilDown = 350;
// This count applies to each address: with three addresses from the host lookup, up to 90 pings
// are sent.
constexpr int PingsUntilBack = 30;
constexpr std::uint32_t UsbLeaveLimitESPMs = 60000;
constexpr std::uint32_t UsbLeaveLimitMs = 5000;
constexpr std::uint32_t UsbLookupPauseMs = 10;
constexpr std::uint32_t UsbRestartPauseMs = 5000;
// The pause sleeps in steps this long, so that the window keeps up its
// events and its countdown between them.
constexpr std::uint32_t UsbRestartStepMs = 50;
// Without a person to confirm the installation prompt: how long to look for
// a device that is not back after the pause, and how often.
constexpr std::uint32_t UsbReturnLimitMs = 60000;
// With this step a 60000 ms limit allows at most 240 lookups, and the 5000 ms of the clean-up at
// most 20.
constexpr std::uint32_t UsbReturnStepMs = 250;
// How long the clean-up of a failed update waits for a device that has left
// the bus (a cable glitch) to come back before it resets it.
constexpr std::uint32_t CleanUpReturnLimitMs = 5000;
} // namespace

// Sends the reset command, then lets WaitDeviceReady watch the device go away and come back. A
// command that was not confirmed does not end the operation: whether the device really leaves
// decides if the reset took place. A refusal by a network device and a USB device that is off the
// bus return early, without that wait.
std::int32_t TPramixFirmwareClass::ResetOperation(std::int32_t expectedSerialNumber,
                                                  bool alternativeReset) {
    Separator();
    Message("Reset Pramix device...", mkInfo);
    if (!FDevice)
        return PramixFW::InvalidParameter;
    // The device to reset is closed on every path; after the reset FDevice
    // may be the object found again.
    const std::shared_ptr<TPramix_BaseDevice> device = FDevice;
    // Runs on every return below. It uses the local `device`, not FDevice, since the USB wait
    // replaces FDevice and may leave it null.
    TSessionCleanup cleanup([this, &device] {
        if (device->PortOpen())
            CloseDevice(device.get(), false);
    });
    TPramix_NetworkDevice* network = AsNetwork(FDevice.get());
    // A USB device that is off the bus would also look like one that left because of the reset, so
    // this is checked before sending.
    if (auto* usb = dynamic_cast<TPramix_UsbDevice*>(FDevice.get());
        usb != nullptr && !usb->IsDevicePresent()) {
        LogError(FLogId, "DoReset: device not on the bus -> reset cmd not sent");
        Message("Reset failed: the device is not on the bus", mkErrorBox);
        NoteDeviceState(false, "not reset: device gone");
        return PramixFW::DeviceMissing;
    }
    Log(FLogId, "DoReset: Send reset cmd");
    // Both forms are known to IsResetCommand, which keeps WriteDevice from repeating them after a
    // timeout.
    const std::string command =
        alternativeReset ? std::string{'\x85', '\x51'} : std::string{'\x85', '\x50'};
    std::int32_t result = WriteDevice(*FDevice, command);
    // A successful write may only have queued the command. The wait makes sure that it went out
    // before the port is closed in the USB wait.
    if (result == PramixFW::NoError) {
        Log(FLogId, SessionLogPrefix + "DoReset wait commands send");
        result = WaitCmdsSend(*FDevice);
    }
    // Not confirmed: it counts as sent only when the device then goes away
    // as a restarting device does.
    const bool unconfirmed = result != PramixFW::NoError;
    // Only an answer other than "ok" is a refusal. An empty answer leaves open whether the command
    // arrived, so the connection is closed and the pings decide.
    if (unconfirmed && network != nullptr) {
        const std::string answer = network->LastAnswer();
        if (!answer.empty() && answer != "ok") {
            LogError(FLogId, "DoReset: reset cmd refused, answer=" + answer);
            Message("No reset: the device refused the reset command (answer \"" + answer + "\")",
                    mkErrorBox);
            NoteDeviceState(false, "not reset: refused (" + answer + ")");
            return PramixFW::NoReset;
        }
        Log(FLogId, "RemoteDevice: erzwinge Ende");
        CloseDevice(FDevice.get(), true);
    } else if (unconfirmed) {
        LogError(FLogId, "DoReset: reset cmd not confirmed (" + ResultToText(result) +
                             ") -> does the device leave the bus?");
    }
    // Kept because the wait overwrites `result`; if the device never leaves, this first error is
    // the more telling one.
    const std::int32_t failure = result;
    result = WaitDeviceReady(expectedSerialNumber, unconfirmed);
    // Only a device that left the bus shows that the reset arrived.
    const bool left = result == PramixFW::NoError || result == PramixFW::DeviceMissing;
    // Example: the write ended in Timeout and the USB device stayed on the bus. The wait returns
    // NoReset, `left` is false, and the caller gets Timeout instead of NoReset.
    if (unconfirmed && network == nullptr && !left) {
        Message("Reset failed: " + ResultToText(failure), mkErrorBox);
        result = failure;
    }
    ProcessEvents();
    return result;
}

void TPramixFirmwareClass::NoteDeviceState(bool resetDone, const std::string& state) {
    FOutcome.ResetDone = resetDone;
    FOutcome.DeviceState = state;
}

// Picks the wait by the kind of connection and turns its result into the recorded device state.
// DeviceMissing still counts as a reset that was done, because the USB wait returns it only after
// the device had left the bus. `portClosed` tells both waits that the command was not confirmed.
std::int32_t TPramixFirmwareClass::WaitDeviceReady(std::int32_t expectedSerialNumber,
                                                   bool portClosed) {
    if (!FDevice)
        return PramixFW::InvalidParameter;
    TPramix_NetworkDevice* network = AsNetwork(FDevice.get());
    const std::int32_t result = network != nullptr ? WaitNetworkReady(*network, portClosed)
                                                   : WaitUsbReady(expectedSerialNumber, portClosed);
    // Back and running: what it runs, the record reads from the device.
    if (result == PramixFW::NoError)
        NoteDeviceState(true, "");
    else if (result == PramixFW::DeviceMissing)
        NoteDeviceState(true, "reset, not back");
    else
        NoteDeviceState(false, "not reset");
    return result;
}

// Works in three steps: wait until the old serial number is gone from the bus, pause for the
// restart, then look for `expectedSerialNumber`. On success FDevice holds the object found; on
// DeviceMissing it is null. `unconfirmed` changes only what is reported, not how the wait runs.
std::int32_t TPramixFirmwareClass::WaitUsbReady(std::int32_t expectedSerialNumber,
                                                bool unconfirmed) {
    // Each lookup makes a device object of its own; FDevice holds the last
    // one, and the objects before it are freed with their last holder.
    const auto* usb = dynamic_cast<const TPramix_UsbUser*>(FDevice.get());
    if (usb == nullptr)
        return PramixFW::InvalidParameter;
    // The report reader is built on *FDevice, so it has to go before the lookups below replace
    // that object.
    FReportDevice.reset();
    // The serial number, the bootloader kind and the limit are taken now, because `usb` points
    // into the object that FDevice gives up in the loop.
    const std::int32_t serialNumber = usb->Identity().SerialNumberValue(FLogId);
    const bool oldBootloader = IsOldBootloader(FDevice.get());
    const std::uint32_t limit = IsESP(*FDevice) ? UsbLeaveLimitESPMs : UsbLeaveLimitMs;
    CloseDevice(FDevice.get(), false);
    Sleep(UsbLookupPauseMs);
    Separator();
    Message("Waiting for device reset...", mkInfo);
    const std::uint64_t start = FEnvironment->TickCount();
    Log(FLogId, "TickCount=" + std::to_string(start));
    // Each pass stores the lookup's result in FDevice, and the loop ends when the old serial
    // number is no longer found. Past the limit (60 s for an ESP device, 5 s otherwise) the device
    // counts as not reset, and FDevice keeps the last object found.
    while ((FDevice = GetNewUsbItem(serialNumber)) != nullptr) {
        if (FEnvironment->TickCount() - start > limit) {
            LogError(FLogId, "Waiting for Reset for more than " + std::to_string(limit / 1000) +
                                 " seconds -> reset failed");
            return PramixFW::NoReset;
        }
        ProcessEvents();
        Sleep(UsbLookupPauseMs);
    }
    if (unconfirmed)
        Message("The reset command was not confirmed, but the device left the bus: the reset "
                "counts as sent",
                mkInfo);
    Message("...resetted", mkInfo);
    Separator();
    // Serial numbers still listed once the device has left. They belong to other devices and must
    // not be mistaken for the returning one below.
    std::vector<std::string> known;
    for (std::size_t i = 0; i < FUsbDevices->Count(); ++i) {
        const TPramix_UsbIdentity& item = FUsbDevices->GetItem(i);
        known.push_back(item.SerialNumber);
        Log(FLogId, "bekannte Seriennummer: " +
                        IntToHex(static_cast<std::uint32_t>(item.SerialNumberValue(FLogId)), 8));
    }
    UsbRestartPause();
    FDevice = GetNewUsbItem(expectedSerialNumber);
    // An old bootloader may come back under a number nobody can predict, so the first device not
    // in `known` is taken. Example: with A and B known and A, C, B listed afterwards, A is skipped
    // and C is chosen.
    if (!FDevice && oldBootloader) {
        Log(FLogId, "alter Bootloader: Seriennummer hat sich geändert und neue Seriennummer ist "
                    "unbekannt");
        for (std::size_t i = 0; i < FUsbDevices->Count() && !FDevice; ++i) {
            const TPramix_UsbIdentity& item = FUsbDevices->GetItem(i);
            if (std::find(known.begin(), known.end(), item.SerialNumber) != known.end()) {
                Log(FLogId, "bereits bekannte Seriennummer -> ignorieren " + item.GetDeviceLabel());
                continue;
            }
            Log(FLogId, "bislang unbekannte Seriennummer gefunden " + item.GetDeviceLabel());
            FDevice = GetUsbItem(i);
        }
    }
    // With an information handler, the lookup below follows once that call has returned. Without
    // one nobody can confirm, so the bus is polled for up to 60 s instead.
    if (!FDevice) {
        const std::string text =
            "Device will be installed. Please confirm when installation has finished";
        Log(FLogId, text);
        if (FOnInformation)
            FOnInformation(text);
        else
            FDevice = LookForUsbDevice(expectedSerialNumber, UsbReturnLimitMs);
        // A last lookup for both ways: the handler itself yields no device, and a device may
        // appear just after the polling ended.
        if (!FDevice)
            FDevice = GetNewUsbItem(expectedSerialNumber);
        Log(FLogId, "After USB installation");
        if (!FDevice) {
            LogError(FLogId, "No Pramix device found");
            return PramixFW::DeviceMissing;
        }
    }
    FResetDone = true;
    Log(FLogId, "Waiting finished");
    return PramixFW::NoError;
}

// Spreads the restart pause over short sleeps and reports it in seconds: 5000 / 50 gives 100
// steps, and every 20th step advances the progress, so it moves five times and ends at its maximum
// of 5. Both divisions are whole-number ones; a changed step should divide 1000 evenly, or the
// seconds drift.
void TPramixFirmwareClass::UsbRestartPause() {
    Log(FLogId, "Sleep " + std::to_string(UsbRestartPauseMs));
    constexpr std::uint32_t StepsPerSecond = 1000 / UsbRestartStepMs;
    constexpr std::uint32_t Steps = UsbRestartPauseMs / UsbRestartStepMs;
    Progress(pkPosition, 0);
    Progress(pkMaximum, static_cast<std::int32_t>(UsbRestartPauseMs / 1000), "seconds");
    for (std::uint32_t step = 1; step <= Steps; ++step) {
        Sleep(UsbRestartStepMs);
        if (step % StepsPerSecond == 0)
            Progress(pkAdvance, 1);
    }
    Progress(pkPosition, 0);
}

// Pings one address until it answers, at most PingsUntilBack times. There is no sleep between
// tries, so a ping that fails at once uses up the tries quickly.
bool TPramixFirmwareClass::WaitPingSuccess(const std::string& address) {
    Log(FLogId, SessionLogPrefix + "WaitDeviceReady wait for ping success IP=" + address);
    Message("Waiting for device IP " + address + "...", mkInfo);
    Progress(pkPosition, 0);
    Progress(pkMaximum, PingsUntilBack);
    for (int n = 1; n <= PingsUntilBack; ++n) {
        std::string message;
        const bool answered = FEnvironment->Ping(address, PingLimitMs, message);
        Progress(pkAdvance, 1);
        if (answered) {
            Log(FLogId, SessionLogPrefix + "WaitDeviceReady Ping ok count=" + std::to_string(n));
            return true;
        }
        LogError(FLogId, SessionLogPrefix + "WaitDeviceReady Ping failed:" + message +
                             " count=" + std::to_string(n));
    }
    return false;
}

// Waits in two phases: first for one failed ping, which shows that the device went down, then for
// an answer from one of the addresses where it may come back. Without the first phase, a device
// that has not restarted yet would pass for one that is already back. On success FLastIP holds the
// address that answered.
std::int32_t TPramixFirmwareClass::WaitNetworkReady(TPramix_NetworkDevice& device,
                                                    bool portClosed) {
    Log(FLogId, SessionLogPrefix + "WaitDeviceReady");
    Separator();
    Message("Waiting for device reset...", mkInfo);
    Log(FLogId, SessionLogPrefix + "WaitDeviceReady wait for ping failure IP=" + device.IP());
    Progress(pkPosition, 0);
    Progress(pkMaximum, PingsUntilDown);
    bool wentDown = false;
    // A single failed ping is enough to count as down.
    for (int n = 1; n <= PingsUntilDown && !wentDown; ++n) {
        std::string message;
        const bool answered = FEnvironment->Ping(device.IP(), PingLimitMs, message);
        Progress(pkAdvance, 1);
        if (answered) {
            LogError(FLogId,
                     SessionLogPrefix + "WaitDeviceReady Ping ok count=" + std::to_string(n));
            // Only an answered ping needs the pause, as it may return at once and would use up the
            // 350 tries too soon.
            Sleep(50);
        } else {
            Log(FLogId, SessionLogPrefix + "WaitDeviceReady Ping failed:" + message +
                            " count=" + std::to_string(n));
            wentDown = true;
        }
    }
    std::int32_t result = PramixFW::NoError;
    // Both branches without a failed ping end in NoReset. They differ in that an unconfirmed
    // command also gets a message for the user.
    if (!wentDown && !portClosed) {
        LogError(FLogId, SessionLogPrefix + "WaitDeviceReady reset failed: no ping failure");
        result = PramixFW::NoReset;
    } else if (!wentDown) {
        // An unconfirmed reset that the device did not follow was not carried out.
        LogError(FLogId, SessionLogPrefix + "WaitDeviceReady reset failed: no ping failure "
                                            "after port closed -> not reset");
        Message("No reset: the reset command was not confirmed and the device kept answering",
                mkErrorBox);
        result = PramixFW::NoReset;
    } else {
        if (portClosed)
            Message("The reset command was not confirmed, but the device dropped off the network: "
                    "the reset counts as sent",
                    mkInfo);
        // FLastIP goes before the device's own address because FollowImageAddress may have stored
        // the address that the new configuration gives the device.
        const std::string single = FLastIP.empty() ? device.IP() : FLastIP;
        std::vector<std::string> addresses{single};
        // A successful host lookup replaces the single address; a failed or empty one leaves it in
        // place. One address found is stored in FLastIP at once, while of several only the one
        // that answers a ping is stored.
        if (!FHostName.empty()) {
            std::string error;
            const auto found = FEnvironment->LookupHost(FHostName, error);
            const std::string lookup =
                SessionLogPrefix + "WaitDeviceReady GetIPFromHost(" + FHostName + ")";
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
                    Log(FLogId, SessionLogPrefix + "WaitDeviceReady found IP=" + address);
            }
        }
        // Stays NoReset unless an address answers. The addresses are tried in turn, each with its
        // full number of pings, and the first answer ends the search.
        result = PramixFW::NoReset;
        for (const std::string& address : addresses) {
            if (WaitPingSuccess(address)) {
                FLastIP = address;
                result = PramixFW::NoError;
                break;
            }
        }
        if (result != PramixFW::NoError)
            LogError(FLogId, SessionLogPrefix + "WaitDeviceReady reset failed: no ping success");
    }
    Progress(pkPosition, 0);
    CloseDevice(&device, result == PramixFW::NoError);
    ProcessEvents();
    if (result == PramixFW::NoError)
        FResetDone = true;
    return result;
}

// Polls the bus for a serial number and returns the device object, or null when the time is over.
// It does not touch FDevice; the caller decides whether to take the result over.
std::shared_ptr<TPramix_BaseDevice>
TPramixFirmwareClass::LookForUsbDevice(std::int32_t serialNumber, std::uint32_t limitMs) {
    Message("Waiting up to " + std::to_string(limitMs / 1000) + " s for the device " +
                IntToHex(static_cast<std::uint32_t>(serialNumber), 8) + " to come back...",
            mkInfo);
    const std::uint64_t start = FEnvironment->TickCount();
    // Two bounds hold: the number of steps and the clock. With slow lookups the clock ends the
    // loop first; the step count ends it even if the tick count does not advance.
    for (std::uint32_t n = 0; n < limitMs / UsbReturnStepMs; ++n) {
        if (FEnvironment->TickCount() - start >= limitMs)
            break;
        ProcessEvents();
        Sleep(UsbReturnStepMs);
        if (auto found = GetNewUsbItem(serialNumber)) {
            Log(FLogId,
                "device back after " + std::to_string(FEnvironment->TickCount() - start) + " ms");
            return found;
        }
    }
    LogError(FLogId, "device not back within " + std::to_string(limitMs) + " ms");
    return nullptr;
}

// Has to run before the wait for the reset: WaitNetworkReady reads FLastIP as the address to ping,
// unless a host name lookup yields other addresses.
void TPramixFirmwareClass::FollowImageAddress(const std::string& address) {
    Log(FLogId, SessionLogPrefix + "DoUpdate configuration block of the file: IP=" + address +
                    " -> wait for the device there");
    Message("The file gives the device the address " + address + ": waiting for it there", mkInfo);
    FLastIP = address;
}

// Replaces the network device object when the device answered at an address other than the
// object's own, so that later commands go there. It does nothing for USB, for an empty FLastIP or
// for an unchanged address.
void TPramixFirmwareClass::ReachDeviceAtFollowedAddress() {
    const TPramix_NetworkDevice* network = AsNetwork(FDevice.get());
    if (network == nullptr || FLastIP.empty() || network->IP() == FLastIP)
        return;
    // The copy keeps the address independent of what SetBaseDevice does with FLastIP; the last
    // line stores it again.
    const std::string address = FLastIP;
    Log(FLogId, SessionLogPrefix + "DoUpdate device back at IP=" + address + " -> reached there");
    if (FDevice->PortOpen())
        CloseDevice(FDevice.get(), false);
    SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(FDevice->LogID(), 1, address, ""));
    FLastIP = address; // the new device object's address, where the device answered
}

// The two serial numbers serve different steps: `notedSerialNumber` finds a device that was lost,
// and `resetSerialNumber` is handed to DoReset. Network devices skip the search and go straight to
// the reset.
std::int32_t TPramixFirmwareClass::CleanUpReset(std::int32_t resetSerialNumber,
                                                std::int32_t notedSerialNumber) {
    // A USB device that went away (a cable glitch) cannot take the reset:
    // it gets it once it is back under its serial number.
    auto* usb = dynamic_cast<TPramix_UsbDevice*>(FDevice.get());
    // A closed port counts as lost even if the device is present, since the reset command needs an
    // open connection. Such a device is normally found at the first lookup, after 250 ms.
    const bool lost = usb != nullptr && (!usb->PortOpen() || !usb->IsDevicePresent());
    if (lost) {
        LogError(FLogId, SessionLogPrefix + "DoUpdate clean-up: device connection lost");
        Message("The device is gone: its reset waits for it to come back", mkInfo);
        auto found = LookForUsbDevice(notedSerialNumber, CleanUpReturnLimitMs);
        if (!found) {
            Message("Clean-up reset not sent: the device did not come back within " +
                        std::to_string(CleanUpReturnLimitMs / 1000) + " s",
                    mkErrorBox);
            NoteDeviceState(false, "not reset: device gone");
            return PramixFW::DeviceMissing;
        }
        // The old object belongs to the lost connection. The one found replaces it and is opened
        // before DoReset, which sends through FDevice.
        FDevice = std::move(found);
        const std::int32_t opened = OpenDevice(FDevice.get(), true, false);
        if (opened != PramixFW::NoError) {
            Message("Clean-up reset not sent: " + ResultToText(opened), mkErrorBox);
            NoteDeviceState(false, "not reset: device not opened");
            return opened;
        }
    }
    const std::int32_t result = DoReset(resetSerialNumber, false);
    const std::string when = lost ? " after the device came back" : "";
    Log(FLogId, SessionLogPrefix + "DoUpdate clean-up reset" + when + ": " + ResultToText(result));
    if (result == PramixFW::NoError)
        Message("Clean-up reset done" + when + ": the device was reset and is running", mkInfo);
    else
        Message("Clean-up reset failed" + when + ": " + ResultToText(result), mkError);
    return result;
}
