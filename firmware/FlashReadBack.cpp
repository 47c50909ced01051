// The session's reads of a ColdFire device's flash around an update: the
// comparison before it, which leaves a device alone that already holds the
// file, and the verification after it.

#include "firmware/ColdFireLink.h"

#include "net/NetworkDevice.h"

namespace {
constexpr std::int32_t FirstVersionWithMemoryRead = 19;
} // namespace

bool TPramixFirmwareClass::MemoryReadable(std::int32_t firmwareVersion, std::string& why) {
    if (IsOldBootloader(FDevice.get())) {
        why = "the old bootloader has no memory reads";
        return false;
    }
    if (!IsBootloader(FDevice.get()) && firmwareVersion < FirstVersionWithMemoryRead) {
        Log(FLogId,
            SessionLogPrefix + "MemoryReadable: firmware " + std::to_string(firmwareVersion));
        why =
            "firmware below " + std::to_string(FirstVersionWithMemoryRead) + " has no memory reads";
        return false;
    }
    return true;
}

std::int32_t TPramixFirmwareClass::OnReadableDevice(
    const std::string& what, const std::function<std::int32_t(TColdFireTransfer&)>& step) {
    const bool opened = !FDevice->PortOpen();
    if (opened) {
        // Opened as for the configuration read: a network ColdFire device
        // opened in tools mode did not hand the first memory read to the
        // caller.
        if (TPramix_NetworkDevice* network = AsNetwork(FDevice.get()))
            network->SetCryptPassword(FCryptPassword);
        const std::int32_t result = OpenDevice(FDevice.get(), false, false);
        if (result != PramixFW::NoError) {
            Message(what + ": " + FErrorText, mkErrorBox);
            return result;
        }
    }
    // The reads take their answers in order: nothing from before may come
    // first. (A new connection starts a new stream; waiting for the device
    // to fall silent is not needed, and an answer out of step is read again.)
    const std::string left = FDevice->ReadAllTools();
    if (!left.empty())
        Log(FLogId, SessionLogPrefix + what + ": " + std::to_string(left.size()) +
                        " bytes of tools data from before thrown away");
    TColdFireLink link(*this, *FDevice);
    TColdFireTransfer transfer(link);
    const std::int32_t result = step(transfer);
    if (opened)
        CloseDevice(FDevice.get(), false);
    return result;
}

bool TPramixFirmwareClass::DeviceHoldsImage(std::int32_t firmwareVersion,
                                            const TColdFireImage& image) {
    const std::string name = SessionLogPrefix + "DoUpdate compare before";
    std::string why;
    if (!FVerify || FForce || !MemoryReadable(firmwareVersion, why)) {
        Log(FLogId, name + ": " +
                        (!FVerify ? "verification switched off"
                         : FForce ? "forced"
                                  : why) +
                        " -> written");
        return false;
    }
    bool holds = false;
    OnReadableDevice("Comparing with the device", [&](TColdFireTransfer& transfer) {
        holds = transfer.DeviceHolds(image);
        return PramixFW::NoError;
    });
    return holds;
}
