// The switch of an ESP device back to its factory firmware.

#include "firmware/FactorySwitch.h"

#include "firmware/FirmwareClass.h"
#include "firmware/SessionLog.h"

#include "base/HexText.h"

// Runs in a fixed order: device type, connected users, open, switch command, wait. A failure at
// any step returns before the next one starts, so the switch command goes out only after the user
// check and the open have passed.
std::int32_t TPramixFactorySwitch::Run() {
    TPramix_BaseDevice* device = FSession.Device();
    if (device == nullptr || device->PeerType() != TPramix_PeerType::ptESP)
        return PramixFW::InvalidParameter;
    FSession.ClearResetDone();
    Log(FSession.LogId(), SessionLogPrefix + "SwitchFactoryPartition");
    FSession.MessageSeparator();
    // The user check runs only while no list is noted. Once a list has been noted for this device,
    // a further call goes straight on to the switch; selecting a device empties the list, and the
    // check applies again.
    if (FSession.OtherUsers().empty()) {
        const std::int32_t users = FSession.CheckConnectedUser();
        // This result gets its own message because the list of users belongs in it. The list is
        // read after the check, not before, since it was empty on entry to this block.
        if (users == PramixFW::TooManyUser) {
            FSession.Message(
                "Switch back to Factory Partition denied: other users connected: \r\n" +
                    FSession.OtherUsers(),
                mkErrorBox);
            return users;
        }
        if (users != PramixFW::NoError)
            return users;
    }
    FSession.Message("Switch back to factory partition...", mkInfo);
    // Noted before the device restarts and its object is replaced.
    const std::int32_t serialNumber = ExpectedSerialNumber(*device);
    std::int32_t result = FSession.OpenDevice();
    if (result != PramixFW::NoError)
        return result; // the open has said why
    result = Switch(serialNumber);
    if (result == PramixFW::NoError)
        FSession.Message("Switched back to factory partition", mkInfo);
    else
        FSession.Message("Switch back to Factory Partition failed: " + ResultToText(result),
                         mkErrorBox);
    return result;
}

// Needs the opened device. A failed write closes it here, because the wait that would otherwise
// take over the connection is never reached.
std::int32_t TPramixFactorySwitch::Switch(std::int32_t expectedSerialNumber) {
    const std::int32_t result = FSession.WriteDevice(std::string{'\x85', '\x31'});
    if (result != PramixFW::NoError) {
        FSession.CloseDevice();
        return result;
    }
    return FSession.WaitDeviceReady(expectedSerialNumber);
}

std::int32_t TPramixFactorySwitch::ExpectedSerialNumber(TPramix_BaseDevice& device) const {
    const std::int32_t configured = FSession.ConfiguredSerialNumber();
    // Both conditions count: a valid record holding 0 or a negative number falls through to the
    // number the device itself reports.
    if (FSession.ConfigurationValid() && configured > 0)
        return configured;
    const std::int32_t current = device.GetSerialNumberValue();
    // The cast makes a negative number print as its 32-bit pattern, so -1 is logged as 0xFFFFFFFF.
    Log(FSession.LogId(),
        SessionLogPrefix +
            "SwitchFactoryPartition no serial number in the configuration, expect "
            "the device's 0x" +
            IntToHex(static_cast<std::uint32_t>(current), 8));
    return current;
}

// Forwards each call to the firmware session, whose private members it reaches as a friend. It
// holds only a reference, so the session must outlive it.
class TPramixFactorySessionAdapter : public TPramixFactorySwitchSession {
public:
    explicit TPramixFactorySessionAdapter(TPramixFirmwareClass& session) : FSession(session) {}

    TLogID LogId() const override { return FSession.FLogId; }
    TPramix_BaseDevice* Device() override { return FSession.FDevice.get(); }
    void Message(const std::string& text, TMessageKind kind) override {
        FSession.Message(text, kind);
    }
    void MessageSeparator() override { FSession.MessageSeparator(); }
    void ClearResetDone() override { FSession.FResetDone = false; }
    const std::string& OtherUsers() const override { return FSession.FOtherUsers; }
    std::int32_t CheckConnectedUser() override { return FSession.CheckConnectedUser(); }
    std::int32_t OpenDevice() override {
        return FSession.OpenDevice(FSession.FDevice.get(), true, true);
    }
    std::int32_t WriteDevice(const std::string& command) override {
        // Dereferences the current device without a test; Run has already returned if there was
        // none.
        return FSession.WriteDevice(*FSession.FDevice, command);
    }
    // Without force, a network device too is closed through ClosePort rather than ForceClose.
    void CloseDevice() override { FSession.CloseDevice(FSession.FDevice.get(), false); }
    std::int32_t WaitDeviceReady(std::int32_t expectedSerialNumber) override {
        // The false says that the port is still open when the wait begins, as no close follows a
        // successful switch command.
        return FSession.WaitDeviceReady(expectedSerialNumber, false);
    }
    bool ConfigurationValid() const override { return FSession.FFlashVariables.Valid; }
    std::int32_t ConfiguredSerialNumber() const override {
        return FSession.FFlashVariables.SerialNumber;
    }

private:
    TPramixFirmwareClass& FSession;
};

std::int32_t TPramixFirmwareClass::FactorySwitchOperation() {
    TPramixFactorySessionAdapter session(*this);
    return TPramixFactorySwitch(session).Run();
}
