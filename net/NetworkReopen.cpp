// Reopening a network device whose data connection broke while it was open:
// the device dropped the registration with it and answers every command "nc"
// (not registered), so the command waits for a fresh registration first.

#include "base/LogUnit.h"
#include "net/NetworkDevice.h"

std::string TPramix_NetworkDevice::LastAnswer() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FLastAnswer;
}

bool TPramix_NetworkDevice::ReopenLostRegistration() {
    LogError(LogID(), FName +
                          ".DeviceWrite: registration lost with the data connection -> reopen " +
                          FAddressText);
    std::string message;
    // OpenPort clears the mark; a failed reopen sets it again, so that the
    // next command tries once more.
    const bool reopened = OpenPort(message);
    if (!reopened) {
        FRegistrationLost = true;
        LogError(LogID(), FName + ".DeviceWrite: reopen failed: " + message);
        return false;
    }
    Log(LogID(), FName + ".DeviceWrite: reopened, registered again");
    return true;
}
