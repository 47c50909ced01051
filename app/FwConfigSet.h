#pragma once
// pramix-fw config DEVICE... --set KEY=VALUE: the configuration record
// written from the command line with the keys that `config` prints, on one
// device or the same settings on several. The values pass
// the same checks as the window's configuration panel; what can be checked
// without the device is refused before the device is opened, the rest (the
// device's family, a PPI offset against the device's interval) before
// anything is written. Items not named keep the bytes read from the device.

#include "app/FwResultWriter.h"
#include "firmware/ConfigInput.h"
#include "firmware/FirmwareClass.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TFwConfigSetRequest {
    std::vector<std::string> Settings; // KEY=VALUE
    std::string PasswordFile;          // the device's new network password (USB only)
    bool PasswordPrompt = false;       // ask for it on the terminal instead
    std::string LoginFile;             // the password to log in over the network
    bool ClearAll = false;             // ESP: erase every item
    bool Yes = false;                  // confirms ClearAll and risky network settings

    bool WritesSomething() const {
        return !Settings.empty() || !PasswordFile.empty() || PasswordPrompt || ClearAll;
    }
};

// The KEY=VALUE settings of a request.
class TFwConfigChanges {
public:
    // Throws TFwUserError naming every key that is unknown, read-only, given
    // twice, or whose value fails its check.
    explicit TFwConfigChanges(const std::vector<std::string>& settings);

    // Puts the settings into `input` (the panel's values of `record`). A key
    // of the other device family or a hardware_feature32 bit that cannot be
    // set gives a message naming the key; empty when all fit.
    std::string Apply(const TPramix_FlashVariables& record, bool isESP, TConfigInput& input) const;

    // The keys given that name one device (its address and its name), joined
    // by ", ".
    std::string OneDeviceKeys() const;

    // The key that names a panel value in messages.
    static std::string KeyOf(EConfigField field);

    enum class EFamily { Both, ColdFire, ESP };
    enum class EKind { Text, Number, Flag, Index };
    struct TSetting {
        std::string Key;
        std::string Value;
        std::uint32_t Number = 0; // the value of a number, flag or index key
        EFamily Family = EFamily::Both;
        EKind Kind = EKind::Text;
    };

private:
    std::vector<TSetting> FSettings;
};

class TFwConfigSet {
public:
    // Checks the settings for `devices` devices and reads the password files:
    // throws TFwUserError before any device is opened. What names one device
    // (its address, its name) and clearing (every cleared device waits at the
    // same factory address) go to one device only.
    TFwConfigSet(const TFwConfigSetRequest& request, std::size_t devices);

    // Reads the device's record, checks the changes against it, logs in when
    // the device needs it and writes with SetFlashVariables (reset after).
    // `message` shows a line to the user.
    std::int32_t Run(TPramixFirmwareClass& session,
                     const std::function<void(const std::string&)>& message) const;

    // "config" ("set", "already set" or empty after a failure) and the address
    // and host name the device is found under now.
    static void AddOutcome(TFwResultWriter& values, std::int32_t result,
                           const TPramixFirmwareClass& session);

private:
    std::int32_t Prepare(TPramixFirmwareClass& session,
                         const std::function<void(const std::string&)>& message,
                         TPramix_FlashVariables& record) const;

    TFwConfigChanges FChanges;
    std::optional<std::uint32_t> FNewPassword;
    std::optional<std::uint32_t> FLogin;
    bool FClearAll = false;
    // Answers the checks' questions (network settings that would cut the
    // device off the network) with Yes.
    bool FYes = false;
};
