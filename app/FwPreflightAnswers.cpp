#include "app/FwPreflightAnswers.h"

#include "app/FwSecret.h"

#include <utility>

TPreflightAnswers FwPreflightAnswers(std::function<void(const std::string&)> message, bool yes,
                                     std::optional<std::uint32_t> login, std::string label) {
    TPreflightAnswers answers;
    answers.Ask = [message, yes](const TPreflightStep& question) {
        message(question.Text + (yes ? " -> yes" : " -> no (--yes answers yes)"));
        return yes;
    };
    answers.Refuse = [message](const TPreflightStep& refusal) {
        message("error: " + refusal.Text +
                (refusal.Kind == EPreflightStep::LogIn
                     ? " (--login-file FILE, or run on a terminal)"
                     : ""));
    };
    answers.Password = [login, label = std::move(label)]() {
        return login ? login
                     : PromptPassword("Password for remote login at " + label +
                                      " (8 hexadecimal digits): ");
    };
    return answers;
}
