#include "usb/UsbRegistration.h"

#include "base/ProcessIdentity.h"
#include "device/RegistrationFile.h"

namespace {

const char* const UsbEndpoint = "usb";
constexpr std::uint8_t UserCount = 4;

bool IsUser(std::uint8_t user) {
    return user >= 1 && user <= UserCount;
}

// The line's port: the user, 0 while it is not known.
std::uint16_t PortOf(std::uint8_t user) {
    return IsUser(user) ? user : 0;
}

} // namespace

TPramix_UsbRegistration::TPramix_UsbRegistration(const std::string& serialNumber)
    : FDevice("usb:" + serialNumber) {}

bool TPramix_UsbRegistration::Record(std::uint8_t user, std::string& error) {
    if (!IsUser(user) && user != UnknownUser)
        return true;
    std::lock_guard guard(FLock);
    if (user == FRecorded)
        return true;
    const TPramix_RegistrationFile& file = TPramix_RegistrationFile::OfThisProgram();
    // A device object that the device gave another user holds that one only.
    if (FRecorded != 0 && !file.Remove(FDevice, PortOf(FRecorded), OwnProcess(), error))
        return false;
    FRecorded = 0;
    // The namespace tells the processes of one machine apart from those of
    // containers and test sandboxes that see other devices under the same
    // serial number.
    const TPramix_Registration line{FDevice, UsbEndpoint,  PortOf(user),
                                    user,    OwnProcess(), OwnNetworkNamespace()};
    if (!file.Put(line, error))
        return false;
    FRecorded = user;
    return true;
}

bool TPramix_UsbRegistration::Forget(std::string& error) {
    std::lock_guard guard(FLock);
    if (FRecorded == 0)
        return true;
    const bool removed = TPramix_RegistrationFile::OfThisProgram().Remove(
        FDevice, PortOf(FRecorded), OwnProcess(), error);
    FRecorded = 0;
    return removed;
}

std::vector<std::uint8_t> TPramix_UsbRegistration::TakeOrphanedUsers(std::string& error) const {
    std::vector<std::uint8_t> users;
    for (const TPramix_Registration& orphan : TPramix_RegistrationFile::OfThisProgram().TakeOrphans(
             FDevice, OwnNetworkNamespace(), error))
        users.push_back(IsUser(orphan.User) ? orphan.User : UnknownUser);
    return users;
}
