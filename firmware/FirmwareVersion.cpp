// The version read and the check of the connected users.

#include "firmware/FirmwareClass.h"
#include "firmware/SessionCleanup.h"
#include "firmware/SessionLog.h"

#include "base/HexText.h"
#include "device/ReportDevice.h"
#include "net/NetworkDevice.h"

namespace {

// The length test comes first, so an empty or one-byte line gives false without being indexed. The
// casts matter because char may be signed: a byte FA would then be -6 and never equal 0xFA.
bool ReportIs(const std::string& line, std::uint8_t first, std::uint8_t second) {
    return line.size() >= 2 && static_cast<std::uint8_t>(line[0]) == first &&
           static_cast<std::uint8_t>(line[1]) == second;
}
} // namespace

// Copies the version data into fields of this object, so it stays available after FReportDevice is
// reset. FFirmwareVersion is on a different scale for ESP devices than for the others, so a
// comparison with it must also look at the kind of device.
void TPramixFirmwareClass::TakeVersion(const TPramix_ReportDevice& reports) {
    const TPramix_VersionInfo& info = reports.VersionInfo();
    const TPramix_BaseDevice& device = reports.Device();
    FVersionMajor = info.Major;
    FVersionMinor = info.Minor;
    FHardFeatureText = info.HardwareText;
    FFPGAVersion = info.FPGAVersion;
    FFirmwareDate = info.Date;
    FHardFeature = device.HardFeature();
    FDeviceIP = info.IP;
    FSerialNumber = info.SerialNumber;
    if (IsESP(device)) {
        // Joins both parts into one comparable number: major 1 and minor 2 give 102. The order
        // holds only while minor stays below 100. CheckConnectedUser compares against 101 on this
        // scale.
        FFirmwareVersion = info.Major * 100 + info.Minor;
        FFirmwareText = info.FirmwareText;
        // A text of more than ten characters loses its first ten, so twelve characters leave two.
        // A shorter one is kept whole, which also keeps substr from starting past the end.
        FVersionString = info.FullVersionText.size() > 10 ? info.FullVersionText.substr(10)
                                                          : info.FullVersionText;
    } else {
        FFirmwareVersion = info.FirmwareNumber;
        FFirmwareText = std::to_string(info.FirmwareNumber) + " " + info.Date;
        FVersionString = info.FullVersionText;
    }
}

// Polls report lines until a version report, a fatal report or a read failure returns, or the time
// runs out. The caller must have the port open and, where the device needs one, the version
// command sent.
std::int32_t TPramixFirmwareClass::WaitForVersion(TPramix_BaseDevice& device,
                                                  std::string& errorText) {
    Progress(pkPosition, 0);
    Progress(pkMaximum, 100);
    std::int32_t result = PramixFW::Timeout;
    const std::uint64_t start = FEnvironment->TickCount();
    // The unsigned difference stays correct even if the tick counter wraps around between the two
    // readings.
    while (FEnvironment->TickCount() - start < VersionTimeoutMs) {
        std::string line;
        const Pramix_Result code = GetReportLine(line);
        if (code == Pramix_HardwareFault) {
            const std::string text = "Hardware fault: Reading firmware version NOT possible";
            LogError(FLogId, text);
            Message(text, mkErrorBox);
            FFirmwareVersion = 1;
            return PramixFW::NoError;
        }
        if (code != Pramix_No_Err) {
            Message(line, mkErrorBox);
            return code == Pramix_WriteError ? PramixFW::WriteError : PramixFW::ReadError;
        }
        // An empty line means that nothing has arrived yet. Only these idle rounds advance the
        // progress and sleep, so reports already waiting are handled without delay.
        if (line.empty()) {
            Progress(pkAdvance, 1);
            Sleep(100);
            // The device restarted its stream for this user: read on.
            if (device.TakeBufferCleared())
                Log(FLogId, "StreamInterrupted");
        } else if (ReportIs(line, 0x7F, 0xFA)) {
            return PramixFW::TooManyUser;
        } else if (ReportIs(line, 0x7F, 0xF9)) {
            // The loop goes on after a clock error, because a version report may still follow and
            // then gives NoError. If none comes, this result replaces Timeout when the time runs
            // out. The message text starts after the two code bytes.
            result = PramixFW::ReferenceClockError;
            errorText = line.substr(2);
            LogError(FLogId, errorText);
            device.SetReferenceClockError(true);
        } else if (ReportIs(line, 0x70, 0x01)) {
            TakeVersion(*FReportDevice);
            return PramixFW::NoError;
        }
    }
    return result;
}

// Reads the version on a port that is already open or that it opens itself. Old version data is
// cleared first, so a failed read cannot leave the values of an earlier device behind.
std::int32_t TPramixFirmwareClass::GetDeviceFirmwareVersion_intern(TPramix_BaseDevice* device,
                                                                   std::string& errorText) {
    ClearVersionInfo();
    errorText.clear();
    if (device == nullptr)
        return PramixFW::InvalidParameter;
    if (IsBootloader(device)) {
        LogError(FLogId, "Reading firmware version NOT possible in bootloader");
        FFirmwareVersion = 1;
        return PramixFW::NoError;
    }
    // Remembers who opened the port. GetDeviceFirmwareVersionAndFlash calls with an open port and
    // needs it afterwards for the configuration, so only a port opened here is closed here.
    bool openedHere = false;
    if (!device->PortOpen()) {
        const std::int32_t opened = OpenDevice(device, false, false);
        if (opened != PramixFW::NoError) {
            Message(FErrorText, mkErrorBox);
            errorText = FErrorText;
            return opened;
        }
        openedHere = true;
    }
    std::int32_t result = PramixFW::NoError;
    try {
        Separator();
        Message("Reading firmware version...", mkInfo);
        bool sent = true;
        // An ESP device gets no command; the code just waits for its version report. Other devices
        // are asked with the single byte 81, and if that write fails the wait is skipped.
        if (IsESP(*device)) {
            Log(FLogId, "GetDeviceFirmwareVersion_intern PLV2 without version cmd");
        } else {
            Log(FLogId, "GetDeviceFirmwareVersion_intern send version cmd");
            if (WriteDevice(*device, std::string(1, '\x81')) != PramixFW::NoError) {
                Message("Reading firmware version failed: " + device->ErrorMessage(), mkErrorBox);
                result = PramixFW::WriteError;
                sent = false;
            }
        }
        if (sent) {
            result = WaitForVersion(*device, errorText);
            Progress(pkPosition, 0);
            if (result == PramixFW::TooManyUser)
                LogError(FLogId, "GetDeviceFirmwareVersion_intern: Too many users");
            else if (result == PramixFW::ReferenceClockError)
                LogError(FLogId, "GetDeviceFirmwareVersion_intern: Reference Clock Error");
            else if (result == PramixFW::Timeout)
                LogError(FLogId, "GetDeviceFirmwareVersion_intern: Timeout");
            else if (!FVersionString.empty())
                Message("Firmware version: " + FVersionString, mkInfoBold);
            Separator();
            // The reports may be dropped only now, since TakeVersion reads from them during the
            // wait. The next read then starts without old reports.
            FReportDevice.reset();
        }
    } catch (...) {
        // Does the same tidying as the normal path before passing the exception on, so a port
        // opened here does not stay open.
        FReportDevice.reset();
        if (openedHere)
            CloseDevice(device, false);
        throw;
    }
    Log(FLogId, "GetDeviceFirmwareVersion_intern Result=" + std::to_string(result));
    if (openedHere) {
        LogError(FLogId, "GetDeviceFirmwareVersion_intern -> CloseDevice");
        CloseDevice(device, false);
    }
    return result;
}

// Decides whether reading the configuration may be tried, and prepares the device for it. It
// relies on FFirmwareVersion from the version read just before.
bool TPramixFirmwareClass::ConfigurationReadable(bool forceReadFlash) {
    if (IsESP(*FDevice))
        return true;
    // Zero or a negative value means that no usable version is known. The force flag overrides
    // this, and such a device then also gets the context setting for versions below 19.
    if (FFirmwareVersion <= 0 && !forceReadFlash)
        return false;
    // Version 1: a bootloader or a device with a hardware fault; only the old
    // bootloader cannot read its configuration.
    if (FFirmwareVersion == 1) {
        if (IsOldBootloader(FDevice.get())) {
            Message("Reading configuration NOT possible", mkInfo);
            return false;
        }
        Log(FLogId, SessionLogPrefix +
                        "GetDeviceFirmwareVersionAndFlash BootLoader/HardwareFault -> "
                        "enable reading flash");
    }
    if (FFirmwareVersion < 19)
        FDevice->SetContextTool(true);
    return true;
}

std::int32_t TPramixFirmwareClass::GetDeviceFirmwareVersionAndFlash(bool forceReadFlash,
                                                                    std::string& errorText) {
    const std::string name = SessionLogPrefix + "GetDeviceFirmwareVersionAndFlash";
    Log(FLogId, name + " forceReadFlash=" + (forceReadFlash ? "True" : "False"));
    FVersionString.clear();
    // Must be reset before the cleanup is set up: if opening or the version read fails, the flag
    // is still false and the close is a forced one.
    FFlashVariables.Valid = false;
    MessageSeparator();
    // Closed on every path; without a valid record the connection is not
    // trusted and is closed by force.
    TSessionCleanup cleanup([this, &name] {
        if (FDevice) {
            Log(FLogId, name + " -> CloseDevice");
            // The flag is evaluated when the cleanup runs, not when it is created, so a
            // configuration read in between decides how the connection is closed.
            CloseDevice(FDevice.get(), !FFlashVariables.Valid);
            ClearDeviceOpen();
            Message("Disconnected from " + FDeviceLabel, mkInfo);
        }
        Separator();
    });
    Log(FLogId, name + " -> OpenDevice");
    std::int32_t result = OpenDevice(FDevice.get(), false, true);
    if (result != PramixFW::NoError) {
        errorText = FErrorText;
    } else {
        Log(FLogId, name + " -> GetDeviceFirmwareVersion_intern");
        result = GetDeviceFirmwareVersion_intern(FDevice.get(), errorText);
        if (result == PramixFW::ReferenceClockError)
            Message(errorText, mkInfo);
        else if (result == PramixFW::TooManyUser)
            Message("No connection to Pramix device: Too many user", mkErrorBox);
        else if (result == PramixFW::Timeout)
            Message("Timeout while reading firmware version", mkError);
        // Has to come before ConfigurationReadable, which accepts every ESP device at once. A
        // version read can end with NoError despite a hardware fault, and without this test the
        // configuration would still be read.
        if (result == PramixFW::NoError && IsESP(*FDevice) &&
            FDevice->ErrorCode() == Pramix_HardwareFault) {
            LogError(FLogId, name + " PLV2 Pramix_HardwareFault");
            result = PramixFW::ReadError;
        }
        if (result == PramixFW::NoError && ConfigurationReadable(forceReadFlash)) {
            Log(FLogId, name + " -> ReadFlash");
            result = ReadConfigurationOf(*FDevice);
        }
    }
    return result;
}

std::int32_t TPramixFirmwareClass::CheckFirmwareVersionCF(TPramix_BaseDevice* device,
                                                          bool showMessages) {
    ClearVersionInfo();
    if (device == nullptr)
        return PramixFW::InvalidParameter;
    Log(FLogId, "CheckFirmwareVersionCF");
    std::string errorText;
    std::int32_t result = GetDeviceFirmwareVersion_intern(device, errorText);
    // The value -1 is tested first because it is also below 19 and would otherwise get the general
    // message instead of the timeout text.
    if (result == PramixFW::NoError && FFirmwareVersion == -1) {
        result = PramixFW::NetworkNotSupported;
        ErrorOut("Timeout while reading firmware version", showMessages);
    } else if (result == PramixFW::NoError && FFirmwareVersion < 19) {
        result = PramixFW::NetworkNotSupported;
        if (showMessages)
            Message(ResultToText(result), mkErrorBox);
    }
    return result;
}

// Turns one slot into a readable name; the slot must hold at least four bytes. The bytes 00 00 00
// 02 from a ColdFire device and 02 00 00 00 from an ESP device both mean usb.
std::string TPramixFirmwareClass::UserSlotName(const std::string& slot, bool coldFire,
                                               const TPramix_BaseDevice& device) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(slot[i]); };
    // The small codes: big-endian from ColdFire devices, little-endian from ESP devices.
    const bool small = coldFire ? (byte(0) == 0 && byte(1) == 0 && byte(2) == 0)
                                : (byte(1) == 0 && byte(2) == 0 && byte(3) == 0);
    const std::uint8_t code = coldFire ? byte(3) : byte(0);
    const auto* network = dynamic_cast<const TPramix_NetworkDevice*>(&device);
    // When the device at hand is not a network device, this session itself uses the usb slot,
    // hence the "(me)".
    if (small && code == 2)
        return network == nullptr ? "usb (me)" : "usb";
    if (small && code == 3)
        return "can";
    if (small && code == 4)
        return "serial";
    // Addresses are in dotted order for both kinds of device: C0 A8 01 14 gives 192.168.1.20. A
    // small code other than 2, 3 or 4 also ends here, so a ColdFire 5 appears as 0.0.0.5.
    const std::string address = std::to_string(byte(0)) + "." + std::to_string(byte(1)) + "." +
                                std::to_string(byte(2)) + "." + std::to_string(byte(3));
    if (network != nullptr && network->LocalAddressText().find(address) != std::string::npos)
        return address + " (me)";
    return address;
}

// Lists who is connected and lets the user decide when there is more than one. Devices that cannot
// be asked, by version or connection, give NoError without any traffic. FFirmwareVersion must
// therefore have been read before.
std::int32_t TPramixFirmwareClass::CheckConnectedUser() {
    if (!FDevice)
        return PramixFW::InvalidParameter;
    const bool esp = IsESP(*FDevice);
    const bool network = AsNetwork(FDevice.get()) != nullptr;
    if (!esp && FFirmwareVersion < 45) {
        Log(FLogId, "CheckConnectedUser bei Coldfire erst ab FW 45");
        return PramixFW::NoError;
    }
    if (esp && !network) {
        Log(FLogId, "CheckConnectedUser bei ESP-USB immer nur ein User");
        return PramixFW::NoError;
    }
    if (esp && FFirmwareVersion < 101) {
        Log(FLogId, "CheckConnectedUser bei ESP erst mit FW > 1.00");
        return PramixFW::NoError;
    }
    Log(FLogId, "CheckConnectedUser");
    ClearDeviceOpen();
    // A shared copy keeps the device alive until the cleanup has closed it, even if FDevice is
    // replaced meanwhile.
    const std::shared_ptr<TPramix_BaseDevice> device = FDevice;
    bool openedHere = false;
    if (!device->PortOpen()) {
        const std::int32_t opened = OpenDevice(device.get(), false, false);
        if (opened != PramixFW::NoError) {
            Message(FErrorText, mkErrorBox);
            return opened;
        }
        openedHere = true;
    }
    // A device opened here is closed again on every path.
    TSessionCleanup cleanup([this, &device, openedHere] {
        Separator();
        if (openedHere)
            CloseDevice(device.get(), false);
    });
    std::int32_t result = PramixFW::NoError;
    Separator();
    Message("Reading connected user...", mkInfo);
    const std::string block = ReadStatus(*device, 0x01, 16);
    if (block.size() != 16) {
        Message("Error reading connected user: " + ResultToText(FLastResult) + ", requested=16" +
                    ", received=" + std::to_string(block.size()),
                mkErrorBox);
        // A read error on an ESP device does not block the session: the message appears, but the
        // caller may continue. Other failures are passed on.
        result = (esp && FLastResult == PramixFW::ReadError) ? PramixFW::NoError : FLastResult;
    } else {
        Log(FLogId, "connected users: " + StrToHex(block));
        FOtherUsers = "Connected users: ";
        std::string summary = "Connected users: ";
        int users = 0;
        for (int i = 1; i <= 4; ++i) {
            const std::string slot = block.substr(static_cast<std::size_t>(i - 1) * 4, 4);
            std::string name = "---";
            // Four zero bytes mark a free slot, which keeps "---" and is not counted. Slot 2, for
            // example, covers bytes 4 to 7 of the block.
            if (slot != std::string(4, '\0')) {
                name = UserSlotName(slot, !esp, *device);
                ++users;
            }
            FOtherUsers += "\r\n" + std::string(10, ' ') + std::to_string(i) + ":  " + name;
            summary += "  " + std::to_string(i) + ": " + name;
        }
        Message(summary, mkInfo);
        // The count includes this session, so one user needs no question. Without a confirm
        // handler the answer counts as no and the result is TooManyUser.
        if (users > 1) {
            const bool yes = FOnConfirm && FOnConfirm("Other users connected: " + FOtherUsers +
                                                      "\r\n" + "Do you want to continue?");
            result = yes ? PramixFW::NoError : PramixFW::TooManyUser;
        }
    }
    // Run explicitly so that the port is closed before the END line is logged, not only at the
    // return.
    cleanup.Run();
    Log(FLogId, "CheckConnectedUser END");
    return result;
}
