#pragma once
// What the connection thread needs of a device object that uses it (a "user"
// of the physical device): the device state of the base device, the identity
// from discovery, and the few USB flags and notifications of the USB device
// object. The USB device object derives from this class.

#include "device/BaseDevice.h"
#include "device/LoginState.h"
#include "usb/UsbIdentity.h"
#include "usb/UsbRegistration.h"

#include <atomic>
#include <string>

// "True" or "False": flags in the log lines of the USB layer.
std::string BoolText(bool value);

class TPramix_UsbUser : public TPramix_BaseDevice {
public:
    TPramix_UsbUser(TLogID logID, TPramix_UsbIdentity identity);

    const TPramix_UsbIdentity& Identity() const { return FIdentity; }
    std::string GetDeviceLabel() const { return FIdentity.GetDeviceLabel(); }
    // Label, ": User/CF=", requested user, "/", CFUserID, ", MultiUSB=",
    // ", TooManyUsers=": the user in the thread's log lines.
    std::string GetUserDescription() const;
    // The device in log lines: kind, users, then the friendly name or the
    // identifiers, and ", PortIsOpened" while the port is open.
    std::string ToString() const override;

    bool MultiUSB() const { return FMultiUSB; }
    // Several device objects may share the connection.
    void SetMultiUSB();
    // The device refused this user.
    bool TooManyUsers() const { return FTooManyUsers; }
    void SetTooManyUsers();
    // A stop or reset command for this user was written.
    bool StopSent() const { return FStopSent; }
    void SetStopSent(bool value) { FStopSent = value; }

    // A reader cleared a full receive buffer; reported at the next check.
    bool BufferOverflow() const { return FBufferOverflow; }
    void SetBufferOverflow();
    void ClearBufferOverflow() { FBufferOverflow = false; }

    // The address from which the device's stream continues (ColdFire: the
    // masked ReadPtr of the last block that carried one; ESP, on the owner:
    // the BufferPtr expected next).
    std::uint32_t StreamAddress() const { return FStreamAddress; }
    void SetStreamAddress(std::uint32_t address) { FStreamAddress = address; }
    // A reconnect is in progress: the device was asked to repeat its stream.
    bool Reconnected() const { return FReconnected; }
    void SetReconnected(bool value) { FReconnected = value; }
    // Bytes waiting in the device for this user; storing it ends a reconnect.
    std::uint32_t DeviceBufferAmount() const { return FDeviceBufferAmount; }
    virtual void SetCFBufferAmount(std::uint32_t amount);
    TPramix_LoginState LoginState() const { return FLoginState; }
    void SetLoginState(TPramix_LoginState state);

    // The device's stream named `user` (1 to 4) as this object's: it is kept
    // in the registration file until the user is stopped (reader thread).
    void NoteDeviceUser(std::uint8_t user);
    TPramix_UsbRegistration& Registration() { return FRegistration; }

    // The connection thread has opened the channel for this device object.
    virtual void PortOpened() = 0;
    // The physical device was reset under the connection.
    virtual void SetDeviceResetted() = 0;
    // The stream could not be continued where reading stopped.
    virtual void SetReconnectFailed(bool deviceRestarted, bool bufferCleared) = 0;

private:
    const TPramix_UsbIdentity FIdentity;
    TPramix_UsbRegistration FRegistration;
    std::atomic<bool> FMultiUSB;
    std::atomic<bool> FTooManyUsers = false;
    std::atomic<bool> FStopSent = false;
    std::atomic<bool> FBufferOverflow = false;
    std::atomic<std::uint32_t> FStreamAddress = 0;
    std::atomic<bool> FReconnected = false;
    std::atomic<std::uint32_t> FDeviceBufferAmount = 0;
    std::atomic<TPramix_LoginState> FLoginState = TPramix_LoginState::lsWaitBufferCleared;
};
