/*
 * Turns a result code into its name by using the code as index into a fixed table, with a German
 * fallback text for numbers beyond the table.
 */
#include "device/PramixResult.h"

#include <array>
#include <string_view>

namespace {

// The position is the code, so the order must follow the constants in the header; code 1 repeats
// the first text to keep code 2 at index 2. The size comes from the highest code, 43, giving 44
// entries: a surplus name would not compile, while a missing one would leave an empty text at the
// end.
constexpr std::array<std::string_view, Pramix_Err_WatchErrorMsg + 1> ResultNames = {
    "Pramix_No_Err",
    "Pramix_No_Err",
    "Pramix_No_Err_Recovered",
    "Pramix_System_Err",
    "Pramix_Err_BadFormat",
    "Pramix_Err_BadFormatIgnore",
    "Pramix_Err_ReceiveBufferCleared",
    "Pramix_Err_ReceiveBufferOverflow",
    "Pramix_Err_DataTransferInterrupted",
    "Pramix_DLL_internalError",
    "Pramix_CmdIgnored",
    "Pramix_WriteError",
    "Pramix_DeviceNotConnected",
    "Pramix_DeviceNotFound",
    "Pramix_TooManyUser",
    "Pramix_HardwareFault",
    "Pramix_Err_Exception",
    "Pramix_CAN_Err",
    "Pramix_Err_EndOfFile",
    "Pramix_FTDI_ConfigError",
    "Pramix_FTDI_LoadError",
    "Pramix_FTDI_ReadError",
    "Pramix_FTDI_VCPError",
    "Pramix_Err_ServerDown",
    "Pramix_RpcCallFailed",
    "Pramix_RpcCallDenied",
    "Pramix_RpcResponseBadFormat",
    "Pramix_ServerNotConnected",
    "Pramix_NetworkNotConnected",
    "Pramix_SocketError",
    "Pramix_Err_CreateServerFailed",
    "Pramix_Err_StartServerFailed",
    "Pramix_Err_StopServerFailed",
    "Pramix_Err_ConnectFailed",
    "Pramix_Err_RequestTimeout",
    "Pramix_Err_RequestDenied",
    "Pramix_Err_RequestFailed",
    "Pramix_Err_ReceiveServerFailed",
    "Pramix_Err_RepeatRequest",
    "Pramix_Err_PingFailed",
    "Pramix_Err_Reconnected",
    "Pramix_Err_Disconnected",
    "Pramix_Err_NoWatch",
    "Pramix_Err_WatchErrorMsg",
};

} // namespace

std::string Pramix_ResultToStr(Pramix_Result code) {
    // The code is unsigned, so this one test covers the whole range: 43 still has a name, 44 to
    // 255 get the fallback.
    if (code < ResultNames.size())
        return std::string(ResultNames[code]);
    return "kein Pramix_Result";
}
