// Writing the configuration record: the ColdFire block and the ESP NVS items,
// and where the device is looked for after the reset that follows.

#include "firmware/ColdFireLink.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SessionCleanup.h"
#include "firmware/SessionLog.h"
#include "firmware/WriteRecorder.h"

#include "firmware/FlashBlockCF.h"
#include "firmware/FlashItemsESP.h"
#include "firmware/HardFeature.h"
#include "net/NetworkDevice.h"

namespace {
// Time the device gets after the clear command before WriteFlashESP reports success.
constexpr std::uint32_t ClearAllPauseMs = 500;
// The flash routine's time before its status is read.
constexpr std::uint32_t ProgrammingPauseMs = 2000;
// Compared with the firmware version of a USB device: 19 takes the block write command, 18 goes
// through staging. A network device takes the command at any version.
constexpr std::int32_t FirstCFVersionWithBlockWrite = 19;
constexpr std::int32_t FirstESPVersionWithClearAll = 108;
constexpr std::int32_t LastESPVersionWithOrdinaryReset = 113;
// Where an ESP device answers after all its items were cleared.
const char* const ClearedESPAddress = "192.168.178.98";
} // namespace

// Sends one command and turns both signs of failure into WriteError: a refused write and an error
// code standing on the device afterwards. It waits for no answer, so NoError means that the
// command was handed over; WriteConfigurationESP waits for the commands to go out at the very end.
std::int32_t TPramixFirmwareClass::NVSSend(TPramix_BaseDevice& device, const std::string& command,
                                           const std::string& logText,
                                           const std::string& failedText) {
    Log(FLogId, logText);
    const bool sent = device.DeviceWrite(command);
    if (!sent || device.ErrorCode() != Pramix_No_Err) {
        LogError(FLogId, failedText);
        return PramixFW::WriteError;
    }
    return PramixFW::NoError;
}

std::int32_t TPramixFirmwareClass::NVSWriteInteger(TPramix_BaseDevice& device, std::uint8_t number,
                                                   std::int32_t value) {
    return NVSSend(device, NVSWriteIntegerCmd(number, value), NVSWriteIntegerLogText(number, value),
                   SessionLogPrefix + "NVSWriteInteger write cmd failed");
}

std::int32_t TPramixFirmwareClass::NVSWriteString(TPramix_BaseDevice& device, std::uint8_t number,
                                                  const std::string& text) {
    return NVSSend(device, NVSWriteStringCmd(number, text), NVSWriteStringLogText(number, text),
                   SessionLogPrefix + "NVSWriteString write cmd failed");
}

std::int32_t TPramixFirmwareClass::NVSClear(TPramix_BaseDevice& device) {
    return NVSSend(device, NVSClearCmd(), SessionLogPrefix + "NVSClear",
                   SessionLogPrefix + "NVSWClear write cmd failed");
}

// Takes its values from FFlashVariables and not from a parameter, so WriteConfigurationESP must
// put the new record there first. It either clears the device or writes the planned items, not
// both in one call.
std::int32_t TPramixFirmwareClass::WriteFlashESP(TPramix_BaseDevice& device) {
    Log(FLogId, SessionLogPrefix + "WriteFlashESP");
    Separator();
    Message("Writing configuration...", mkInfo);
    if (FFlashVariables.ClearAll) {
        if (NVSClear(device) != PramixFW::NoError) {
            Message("Clear all failed", mkErrorBox);
            Separator();
            return PramixFW::WriteError;
        }
        Sleep(ClearAllPauseMs);
    } else {
        // Item by item: a failure stops the write, and the user learns which
        // items the device holds already.
        std::string written;
        const bool overUsb = AsNetwork(&device) == nullptr;
        for (const TNVSWrite& write : NVSWritePlan(FFlashVariables, overUsb)) {
            const TNVSItem& item = write.Item;
            // Integer and string items have separate number ranges, so the kind must choose the
            // lookup as well as the command; the number alone would be ambiguous.
            const std::int32_t result =
                item.Kind == TNVSKind::Integer
                    ? NVSWriteInteger(device, item.Number,
                                      NVSIntegerOf(FFlashVariables, item.Number))
                    : NVSWriteString(device, item.Number,
                                     NVSStringOf(FFlashVariables, item.Number));
            if (result != PramixFW::NoError) {
                Message(item.FailedMessage, mkErrorBox);
                // If the third item fails, the message names the first two, separated by a comma.
                // They are not taken back, so the device then holds a mix of old and new items.
                Message(written.empty()
                            ? "No configuration item was written"
                            : "Configuration items written before the failure: " + written,
                        mkError);
                Separator();
                return result;
            }
            // Added only after the item succeeded, so the failing one is not listed as written.
            written += (written.empty() ? "" : ", ") + std::string(item.Field);
        }
    }
    Message("Writing successful", mkInfo);
    return PramixFW::NoError;
}

// Sends the block in one command: 85 22, followed by the leading bytes of FFlashBuffer in the
// length that fits the connection. WriteConfigurationCF must have put the encoded block into the
// buffer and opened the device.
std::int32_t TPramixFirmwareClass::WriteFlashCFCmd() {
    if (!FDevice || FFlashBuffer.size() < PramixFlashCF::Size)
        return PramixFW::InvalidParameter;
    const std::size_t size =
        AsNetwork(FDevice.get()) != nullptr ? PramixFlashCF::NetworkSize : PramixFlashCF::Size;
    std::int32_t result =
        WriteDevice(*FDevice, std::string("\x85\x22", 2) + FFlashBuffer.substr(0, size));
    if (result == PramixFW::NoError) {
        Log(FLogId, SessionLogPrefix + "WriteFlashCFCmd wait commands send");
        // The command counts as done only when this wait succeeds too; its result replaces that of
        // the write.
        result = WaitCmdsSend(*FDevice);
    }
    return result;
}

// Loads the block into the staging area, has it programmed from there and, where the bootloader
// allows it, asks for the outcome. FStartAddress and FEndAddress are members and must describe the
// staged range before ProgramStagedRange is called.
std::int32_t TPramixFirmwareClass::WriteFlashCF(std::size_t size) {
    if (!FDevice || size == 0 || FFlashBuffer.size() < size)
        return PramixFW::InvalidParameter;
    // Firmware without the block write command: the block goes into staging
    // and the flash routine programs it.
    TColdFireLink link(*this, *FDevice);
    FStartAddress = PramixColdFireStaging::ConfigurationFirst;
    // The end address is inclusive: 256 bytes from 0x1000 end at 0x10FF. A size of 0 is refused
    // above, as it would put the end before the start.
    FEndAddress = FStartAddress + static_cast<std::uint32_t>(size) - 1;
    std::int32_t result = TColdFireTransfer(link).WriteRAM(
        FStartAddress, PramixColdFireStaging::FlashRegion, FFlashBuffer.substr(0, size));
    if (result != PramixFW::NoError) {
        Message("Transmit canceled: " + ResultToText(result), mkErrorBox);
        return result;
    }
    // Decides two things: which command starts the programming, and whether a status is read
    // afterwards.
    const bool oldBootloader = IsOldBootloader(FDevice.get());
    result =
        ProgramStagedRange(oldBootloader ? std::string("\x85\x30", 2) : std::string("\x85\x32", 2));
    if (result != PramixFW::NoError)
        return result;
    ProcessEvents();
    Log(FLogId, "Sleep 2000");
    // A fixed wait, not a poll. With an old bootloader no status follows, so this is all the time
    // the programming gets and the result stays that of starting it. The log text above repeats
    // the number and has to change along with the constant.
    Sleep(ProgrammingPauseMs);
    if (oldBootloader)
        Log(FLogId, "IsOldBootloader -> do NOT check programming status");
    else
        result = CheckProgrammingStatus(*FDevice);
    if (result != PramixFW::NoError)
        Message("Disconnecting from Pramix device...", mkInfo);
    return result;
}

// Makes the new record current before the write, because WriteFlashESP reads it from there, and
// puts the old one back if opening or writing fails. The two output strings stay as passed in
// unless the place where the device answers has changed.
std::int32_t TPramixFirmwareClass::WriteConfigurationESP(const TPramix_FlashVariables& record,
                                                         std::string& lastIP,
                                                         std::string& hostName) {
    const TPramix_FlashVariables old = FFlashVariables;
    FFlashVariables = record;
    // Version 107 gets its items written one by one, 108 is cleared. An unknown version, held as
    // -1, also falls on the item side.
    if (FFlashVariables.ClearAll && FFirmwareVersion < FirstESPVersionWithClearAll) {
        Log(FLogId,
            SessionLogPrefix + "SetFlashVariables firmware cannot clear all -> write items");
        FFlashVariables.ClearAll = false;
    }
    // A CDC connection is opened without tools mode, the other interface kinds with it.
    const bool toolsMode = FDevice->InterfaceKind() != TPramix_InterfaceKind::Pramix_CDC;
    std::int32_t result = OpenDevice(FDevice.get(), toolsMode, true);
    if (result == PramixFW::NoError)
        result = WriteFlashESP(*FDevice);
    // Only the copy in memory is rolled back. Items that went out before the failure remain on the
    // device.
    if (result != PramixFW::NoError) {
        FFlashVariables = old;
        return result;
    }
    const std::string name = SessionLogPrefix + "SetFlashVariables ESP";
    if (FFlashVariables.ClearAll) {
        lastIP = ClearedESPAddress;
        Log(FLogId, name + " cleared IPAddress changed: " + lastIP);
    } else {
        const bool staticIP = HasStaticIP(FFlashVariables);
        // The address counts for the search only if the device will use it; with a dynamic address
        // the changed field is left aside.
        if (FFlashVariables.IsChanged(PramixChanged::IPAddress) && staticIP) {
            lastIP = FFlashVariables.IPAddress;
            Log(FLogId, name + " IPAddress changed: " + lastIP);
        }
        // Without a static address the device is looked for by its name, so a new nick name moves
        // it.
        if (FFlashVariables.IsChanged(PramixChanged::NickName) && !staticIP) {
            hostName = FFlashVariables.NickName;
            Log(FLogId, name + " Hostname changed: " + hostName);
        }
        // Catches a switch between static and dynamic where the address or name itself did not
        // change. Going from dynamic to static with the same IPAddress field skips the first test
        // above, and lastIP is set here. The comparison needs the old record, which is why the
        // copy is kept until now.
        if (FFlashVariables.IsChanged(PramixChanged::HardFeature) && staticIP != HasStaticIP(old)) {
            if (staticIP) {
                lastIP = FFlashVariables.IPAddress;
                Log(FLogId, name + " changed to static IP");
            } else {
                hostName = FFlashVariables.NickName;
                Log(FLogId, name + " changed to dynamic IP");
            }
        }
    }
    // The marks may go only now, since the tests above read Changed and ClearAll. Clearing them
    // keeps a later write from repeating this one.
    FFlashVariables.Changed = 0;
    FFlashVariables.ClearAll = false;
    Log(FLogId, SessionLogPrefix + "SetFlashVariables wait commands send");
    return WaitCmdsSend(*FDevice);
}

// Chooses between the block command and the staged way, encodes the record over the bytes last
// read and makes it current only after the write succeeded. pendingReset is raised only if the
// write itself failed; refusals before it and a failed opening leave it alone.
std::int32_t TPramixFirmwareClass::WriteConfigurationCF(const TPramix_FlashVariables& record,
                                                        std::string& lastIP, bool& pendingReset) {
    TPramix_NetworkDevice* network = AsNetwork(FDevice.get());
    bool fastPath = network != nullptr || FFirmwareVersion >= FirstCFVersionWithBlockWrite;
    // A version of -1 means not known yet, so the device is asked. NoError opens the fast path,
    // NetworkNotSupported leads to the staged way, and other results end the write before the
    // configuration is touched.
    if (!fastPath && FFirmwareVersion == -1) {
        const std::int32_t check = CheckFirmwareVersionCF(FDevice.get(), true);
        if (check != PramixFW::NoError && check != PramixFW::NetworkNotSupported)
            return check;
        fastPath = check == PramixFW::NoError;
    }
    // The flash routine of the old path is checked before the device is opened.
    TColdFireImage routine;
    if (!fastPath) {
        const std::int32_t refused = LoadSystemCode(routine);
        if (refused != PramixFW::NoError)
            return refused;
    }
    std::int32_t result = OpenDevice(FDevice.get(), true, true);
    if (result != PramixFW::NoError)
        return result;
    ReadUntilEmpty();
    Log(FLogId, "Writing firmware configuration...");
    // The fields the user did not change keep the bytes that were read.
    const std::string readBlock = FFlashBuffer;
    FFlashBuffer = EncodeFlashCF(record, readBlock);
    result = fastPath ? WriteFlashCFCmd()
                      : WriteFlashCF(network != nullptr ? PramixFlashCF::NetworkSize
                                                        : PramixFlashCF::Size);
    // The buffer goes back to the bytes that were read, so that the next attempt encodes over what
    // the device was known to hold. FFlashVariables needs no such step, as it has not been changed
    // yet.
    if (result != PramixFW::NoError) {
        FFlashBuffer = readBlock;
        pendingReset = true;
        return result;
    }
    Message("Firmware configuration transmitted", mkInfo);
    // The newly encoded block stays in FFlashBuffer, so a further change builds on it without
    // another read.
    FFlashVariables = record;
    FFlashVariables.Changed = 0;
    if (record.IsChanged(PramixChanged::IPAddress)) {
        lastIP = record.IPAddress;
        Log(FLogId, SessionLogPrefix + "SetFlashVariables CF IPAddress changed");
    }
    return PramixFW::NoError;
}

std::int32_t TPramixFirmwareClass::ConfigWriteOperation(bool resetAfter,
                                                        const TPramix_FlashVariables& changed) {
    FResetDone = false;
    Log(FLogId, SessionLogPrefix + "SetFlashVariables");
    if (!FDevice)
        return PramixFW::InvalidParameter;
    TPramix_NetworkDevice* network = AsNetwork(FDevice.get());
    TPramix_FlashVariables record = changed;
    // The password is out of reach over the network: a change of it alone
    // leaves nothing to write.
    if (network != nullptr && record.IsChanged(PramixChanged::Password)) {
        Log(FLogId, SessionLogPrefix + "SetFlashVariables password not writable over the network");
        record.Changed &= static_cast<std::uint16_t>(~PramixChanged::Password);
    }
    FOutcome.ConfigItems = ConfigItemNames(record.Changed);
    if (record.Changed == 0)
        return PramixFW::FlashUnchanged;
    const bool esp = IsESP(*FDevice);
    // The block is written whole: without the bytes read from this device the
    // fields the user did not change would be overwritten.
    if (!esp && FFlashBuffer.size() < PramixFlashCF::NetworkSize) {
        Message("Set firmware configuration: read the configuration of the device first",
                mkErrorBox);
        return PramixFW::InvalidParameter;
    }
    MessageSeparator();
    bool pendingReset = false;
    // Every path ends here: a failed block write leaves the device waiting for
    // a reset, and the device is closed.
    TSessionCleanup cleanup([this, &pendingReset] {
        if (pendingReset && FDevice)
            DoReset(FDevice->GetSerialNumberValue(), false);
        if (FDevice && FDevice->PortOpen())
            CloseDevice(FDevice.get(), false);
        Message("Disconnected from " + FDeviceLabel, mkInfo);
        Separator();
        FProgrammingStarted = false;
    });
    const std::int32_t newSerial = record.SerialNumber;
    // Where the device is looked for after the reset; taken over only when
    // the write succeeded.
    std::string lastIP;
    std::string hostName;
    FCancel = false;
    Message("Set firmware configuration ...", mkInfo);
    if (network == nullptr && FDevice->GetSerialNumberValue() != newSerial) {
        Log(FLogId, "Serial number change forces device reset");
        resetAfter = true;
    }
    if (network != nullptr)
        network->SetCryptPassword(FCryptPassword);
    std::int32_t result = PramixFW::NoError;
    if (FOtherUsers.empty()) {
        result = CheckConnectedUser();
        if (result == PramixFW::TooManyUser)
            Message("Set firmware configuration denied: other users connected!\r\n" + FOtherUsers,
                    mkErrorBox);
    }
    const bool alternativeReset = esp && FFirmwareVersion > LastESPVersionWithOrdinaryReset &&
                                  FFirmwareText.find("E1") == std::string::npos;
    if (result == PramixFW::NoError)
        result = esp ? WriteConfigurationESP(record, lastIP, hostName)
                     : WriteConfigurationCF(record, lastIP, pendingReset);
    if (result == PramixFW::NoError) {
        FLastIP = lastIP;
        FHostName = hostName;
        if (resetAfter)
            result = DoReset(newSerial, alternativeReset);
    }
    return result;
}
