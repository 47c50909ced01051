// The registrations of this device object in the program's registration file,
// and the DISCONN that a process which ended without one left owing.

#include "base/IPv4Text.h"
#include "base/LogUnit.h"
#include "device/RegistrationFile.h"
#include "net/MissingDisconnects.h"
#include "net/NetworkDevice.h"

void TPramix_NetworkDevice::RecordRegistration() {
    TPramix_Registration registration{FIP,           ServerIP(),   FServerPort,
                                      RequestUser(), OwnProcess(), OwnNetworkNamespace()};
    std::string error;
    if (!TPramix_RegistrationFile::OfThisProgram().Put(registration, error))
        LogError(LogID(), FName + ".RecordRegistration failed: " + error);
}

void TPramix_NetworkDevice::ForgetRegistration(std::uint16_t port) {
    std::string error;
    if (!TPramix_RegistrationFile::OfThisProgram().Remove(FIP, port, OwnProcess(), error))
        LogError(LogID(), FName + ".ForgetRegistration failed: " + error);
}

void TPramix_NetworkDevice::RepeatOrphanedDisconnects() {
    std::string error;
    const std::vector<TPramix_Registration> orphans =
        TPramix_RegistrationFile::OfThisProgram().TakeOrphans(FIP, OwnNetworkNamespace(), error);
    if (!error.empty())
        LogError(LogID(), FName + ".RepeatOrphanedDisconnects: " + error);
    for (const TPramix_Registration& orphan : orphans) {
        const char digit =
            orphan.User >= 1 && orphan.User <= 4 ? static_cast<char>('0' + orphan.User - 1) : ' ';
        std::string request = std::string("DISCONN") + digit + TextToIPBytes(orphan.Endpoint) + ":";
        request += static_cast<char>(orphan.Port >> 8);
        request += static_cast<char>(orphan.Port & 0xFF);
        request += "\r\n";
        const std::string text = RequestText(request);
        Log(LogID(), FName + ".OpenPort Abmeldung des beendeten Prozesses " +
                         std::to_string(orphan.Process.Pid) + ": " + text);
        const TRequestResult result = Request([&] { return request; }, false, false);
        if (result.Connected && result.Answer == "ok") {
            Log(LogID(), FName + ".OpenPort Abmeldung " + text + " successful");
            continue;
        }
        LogError(LogID(), FName + ".OpenPort Abmeldung " + text + " failed: " +
                              (result.Answer.empty() ? result.ErrorText : result.Answer));
        // Still on the device: a CONNECT refused for that user repeats it.
        if (orphan.User >= 1 && orphan.User <= 4)
            TPramix_MissingDisconnects::Add(
                FIP, TPramix_MissingDisconnects::Entry(orphan.User, orphan.Port));
    }
}
