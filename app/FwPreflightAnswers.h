#pragma once
// pramix-fw's answers to the checks before a write: a question is answered
// Yes only with --yes (the answer shown beside it), a refusal is shown as an
// error, the login password comes from --login-file or, on a terminal, from a
// prompt without echo.

#include "firmware/UpdatePreflight.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// `message` shows a line of the device; `label` names the device in the
// password prompt.
TPreflightAnswers FwPreflightAnswers(std::function<void(const std::string&)> message, bool yes,
                                     std::optional<std::uint32_t> login, std::string label);
