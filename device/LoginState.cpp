/*
 * Turns a login state into text; a value that matches no case falls past the switch, so 7 gives
 * "unknown 7".
 */
#include "device/LoginState.h"

std::string LoginStateToStr(TPramix_LoginState state) {
    switch (state) {
    case TPramix_LoginState::lsWaitBufferCleared:
        return "waitBufferCleared";
    case TPramix_LoginState::lsWaitVersion:
        return "waitVersion";
    case TPramix_LoginState::lsRegistered:
        return "registered";
    }
    return "unknown " + std::to_string(static_cast<unsigned>(state));
}
