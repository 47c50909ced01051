#pragma once
// The checks before a write operation (firmware or bootloader update, factory
// switch, configuration write, reset) that the window's Start and pramix-fw
// both run once the device's version and configuration are read: the
// hardware features of the file name against the device's, the
// serial-number rule, the network access and the login. The check gives one
// plain result, the steps in order (network settings that would cut the
// device off the network are a question before the login); the front ends differ only in how they
// ask a question, show a refusal and get a password (TPreflightAnswers).

#include "firmware/FirmwareClass.h"
#include "firmware/FlashVariables.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class EPreflightStep {
    Ask,    // a Yes/No question; No stops the operation
    Refuse, // the operation stops with Result and the message Text
    LogIn,  // the device needs the login password
};

struct TPreflightStep {
    EPreflightStep Kind = EPreflightStep::Refuse;
    std::string Text;
    std::int32_t Result = PramixFW::NoError; // Refuse: the session result
    bool ConcernsFile = false;               // the window then focuses the file
};

struct TPreflightRequest {
    // The firmware or bootloader file to write; none when none is written.
    std::optional<std::string> File;
    // The serial-number rule applies (everything but a plain reset).
    bool SerialNumberRule = true;
    // The record's changed items are written: network settings that would
    // cut the device off the network are asked about.
    bool WritesConfiguration = false;
};

struct TUpdatePreflight {
    // In order; the first refusal ends them.
    std::vector<TPreflightStep> Steps;
    // The record to go on with: the features of the file name set when the
    // device's are unknown.
    TPramix_FlashVariables Record;
};

// The steps for `request` on the session's device, `record` being the
// configuration to write (the record as read when nothing is written). Sends
// nothing to the device; logs into the session's log.
TUpdatePreflight CheckUpdatePreflight(TPramixFirmwareClass& session,
                                      const TPramix_FlashVariables& record,
                                      const TPreflightRequest& request);

// How a front end answers the steps.
struct TPreflightAnswers {
    // True for Yes.
    std::function<bool(const TPreflightStep& question)> Ask;
    // A refusal; the LogIn step ("Password missing") when no password was
    // given.
    std::function<void(const TPreflightStep& refusal)> Refuse;
    // The device's login password (1 to 8 hexadecimal digits as a number);
    // none when the user gave none.
    std::function<std::optional<std::uint32_t>()> Password;
};

// Walks the steps: 0 to go on, the refusal's result, or -8 for a question
// answered No or a password not given ("Password missing", refused through
// `answers`). Hands the login password to the session (an empty one when
// the device needs none).
std::int32_t RunUpdatePreflight(TPramixFirmwareClass& session, const TUpdatePreflight& preflight,
                                const TPreflightAnswers& answers);
