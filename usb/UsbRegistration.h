#pragma once
// The user that a device object holds on a USB device, kept in the program's
// registration file while the device serves it. USB gives a device to one
// process at a time, but the device keeps its users when that process dies:
// a ColdFire device in tools mode goes on serving the killed process's user
// and streams nothing to the next one. So the line is written once the
// device's stream names the user and removed after the user's stop, and the
// next process that opens the device stops each user that an ended process
// left behind before it logs in itself.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TPramix_UsbRegistration {
public:
    // `serialNumber` names the device in the file ("usb:" + serial number).
    explicit TPramix_UsbRegistration(const std::string& serialNumber);

    // A user whose number the device has not named (yet).
    static constexpr std::uint8_t UnknownUser = 0xFF;

    // Records `user` (1 to 4, or UnknownUser) as this process's; the user
    // already recorded writes nothing. False, with the reason in `error`,
    // when the file cannot be written.
    bool Record(std::uint8_t user, std::string& error);
    // Removes the recorded line, if any.
    bool Forget(std::string& error);
    // The users that ended processes left on this device (UnknownUser for
    // one that the device never named); their lines are taken out of the file.
    std::vector<std::uint8_t> TakeOrphanedUsers(std::string& error) const;

private:
    const std::string FDevice;
    std::mutex FLock;           // the reader thread records, the caller's thread forgets
    std::uint8_t FRecorded = 0; // 0: nothing recorded
};
