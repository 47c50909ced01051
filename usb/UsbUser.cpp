#include "usb/UsbUser.h"

namespace {

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

} // namespace

TPramix_UsbUser::TPramix_UsbUser(TLogID logID, TPramix_UsbIdentity identity)
    : TPramix_BaseDevice(logID, static_cast<std::uint32_t>(-1), nullptr, true),
      FIdentity(std::move(identity)), FMultiUSB(FIdentity.MultiUSB()) {
    SetInterfaceKind(FIdentity.InterfaceKind);
    SetPeerType(FIdentity.PeerType());
    SetReadTimeoutMs(FIdentity.ReadTimeoutMs());
}

std::string TPramix_UsbUser::GetUserDescription() const {
    return GetDeviceLabel() + ": User/CF=" + std::to_string(RequestedUser()) + "/" +
           std::to_string(CFUserID()) + ", MultiUSB=" + BoolText(FMultiUSB) +
           ", TooManyUsers=" + BoolText(FTooManyUsers);
}

void TPramix_UsbUser::SetMultiUSB() {
    if (FMultiUSB.exchange(true))
        return;
    Log(LogID(), "TPramix_UsbDevice.SetMultiUSB");
}

void TPramix_UsbUser::SetTooManyUsers() {
    FTooManyUsers = true;
    LogError(LogID(), "TPramix_UsbDevice.SetTooManyUsers");
}
