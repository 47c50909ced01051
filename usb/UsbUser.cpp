/*
 * Keeps what the connection thread and one device object know about each other: the identity from
 * discovery, a few flags and the texts that name the user in log lines. The identity is fixed at
 * construction and settles the interface kind, peer type, read timeout and initial MultiUSB flag.
 * The flags are separate atomics without a common lock, so reading two of them gives no consistent
 * pair.
 */
#include "usb/UsbUser.h"

#include "base/HexText.h"

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

// `identity` is moved from first, so the registration and the flag must read FIdentity, which has
// to stay declared before them.
TPramix_UsbUser::TPramix_UsbUser(TLogID logID, TPramix_UsbIdentity identity)
    : TPramix_BaseDevice(logID, static_cast<std::uint32_t>(-1), nullptr, true),
      FIdentity(std::move(identity)), FRegistration(FIdentity.SerialNumber),
      FMultiUSB(FIdentity.MultiUSB()) {
    SetInterfaceKind(FIdentity.InterfaceKind);
    SetPeerType(FIdentity.PeerType());
    SetReadTimeoutMs(FIdentity.ReadTimeoutMs());
}

std::string TPramix_UsbUser::GetUserDescription() const {
    return GetDeviceLabel() + ": User/CF=" + std::to_string(RequestedUser()) + "/" +
           std::to_string(CFUserID()) + ", MultiUSB=" + BoolText(FMultiUSB) +
           ", TooManyUsers=" + BoolText(FTooManyUsers);
}

std::string TPramix_UsbUser::ToString() const {
    std::string text = InterfaceKindToStr(FIdentity.InterfaceKind) +
                       ": User/CF=" + std::to_string(RequestedUser()) + "/" +
                       std::to_string(CFUserID());
    const std::string friendly = FIdentity.FriendlyName();
    if (!friendly.empty())
        text += ", Friendly=" + friendly;
    else
        text += ", VID=" + IntToHex(FIdentity.VendorID, 4) +
                ", PID=" + IntToHex(FIdentity.ProductID, 4) +
                ", Serialnumber=" + FIdentity.SerialNumber + ", Path=" + FIdentity.DevicePath +
                ", PeerType=" + PeerTypeToStr(PeerType());
    if (PortOpen())
        text += ", PortIsOpened";
    return text;
}

// A failed record is only logged; the caller is not told.
void TPramix_UsbUser::NoteDeviceUser(std::uint8_t user) {
    if (FIdentity.SerialNumber.empty())
        return; // nothing would find the line again
    std::string error;
    if (!FRegistration.Record(user, error))
        LogError(LogID(),
                 "TPramix_UsbDevice.NoteDeviceUser(" + std::to_string(user) + ") failed: " + error);
}

void TPramix_UsbUser::SetMultiUSB() {
    // The exchange lets only the first call log; nothing in this class clears the flag again.
    if (FMultiUSB.exchange(true))
        return;
    Log(LogID(), "TPramix_UsbDevice.SetMultiUSB");
}

void TPramix_UsbUser::SetTooManyUsers() {
    FTooManyUsers = true;
    LogError(LogID(), "TPramix_UsbDevice.SetTooManyUsers");
}

void TPramix_UsbUser::SetBufferOverflow() {
    FBufferOverflow = true;
    LogError(LogID(), "TPramix_UsbDevice.SetBufferOverflow");
}

void TPramix_UsbUser::SetCFBufferAmount(std::uint32_t amount) {
    FDeviceBufferAmount = amount;
    // The amount is stored first, so whoever sees the reconnect ended also finds the new amount.
    if (FReconnected.exchange(false))
        Log(LogID(), "TPramix_UsbDevice.SetCFBufferAmount: clear flag reconnected");
}

void TPramix_UsbUser::SetLoginState(TPramix_LoginState state) {
    // The exchange returns the previous state, so repeating a state logs nothing.
    if (FLoginState.exchange(state) != state)
        Log(LogID(), "TPramix_UsbDevice.SetLoginState " + LoginStateToStr(state));
}
