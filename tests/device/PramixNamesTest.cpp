/*
 * Checks the functions that turn numeric codes into names, including what each returns for a
 * number without a name. Every test walks a table of NameCase rows, converts the number to the
 * type the function takes and compares the text. The fallbacks differ: a fixed text for results,
 * the bare number for interface kinds, an empty string for the small enumerations, and "unknown"
 * with the number for command kinds. New enumerators therefore need a row here, and the first
 * unnamed number moves up.
 */
#include "device/PramixEnums.h"
#include "device/PramixResult.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The value is one byte wide, so 255 is the highest code a table can try.
struct NameCase {
    std::uint8_t value;
    std::string text;
};

TEST(PramixResultNames, EveryCodeHasItsNameAndUnknownCodesTheFallback) {
    // Code 1 shares its name with Pramix_No_Err, so the text does not lead back to a unique code.
    // 44 and 255 stand for numbers without a name.
    const std::vector<NameCase> cases = {
        {Pramix_No_Err, "Pramix_No_Err"},
        {1, "Pramix_No_Err"},
        {Pramix_No_Err_Recovered, "Pramix_No_Err_Recovered"},
        {Pramix_System_Err, "Pramix_System_Err"},
        {Pramix_Err_BadFormat, "Pramix_Err_BadFormat"},
        {Pramix_Err_BadFormatIgnore, "Pramix_Err_BadFormatIgnore"},
        {Pramix_Err_ReceiveBufferCleared, "Pramix_Err_ReceiveBufferCleared"},
        {Pramix_Err_ReceiveBufferOverflow, "Pramix_Err_ReceiveBufferOverflow"},
        {Pramix_Err_DataTransferInterrupted, "Pramix_Err_DataTransferInterrupted"},
        {Pramix_DLL_internalError, "Pramix_DLL_internalError"},
        {Pramix_CmdIgnored, "Pramix_CmdIgnored"},
        {Pramix_WriteError, "Pramix_WriteError"},
        {Pramix_DeviceNotConnected, "Pramix_DeviceNotConnected"},
        {Pramix_DeviceNotFound, "Pramix_DeviceNotFound"},
        {Pramix_TooManyUser, "Pramix_TooManyUser"},
        {Pramix_HardwareFault, "Pramix_HardwareFault"},
        {Pramix_Err_Exception, "Pramix_Err_Exception"},
        {Pramix_CAN_Err, "Pramix_CAN_Err"},
        {Pramix_Err_EndOfFile, "Pramix_Err_EndOfFile"},
        {Pramix_FTDI_ConfigError, "Pramix_FTDI_ConfigError"},
        {Pramix_FTDI_LoadError, "Pramix_FTDI_LoadError"},
        {Pramix_FTDI_ReadError, "Pramix_FTDI_ReadError"},
        {Pramix_FTDI_VCPError, "Pramix_FTDI_VCPError"},
        {Pramix_Err_ServerDown, "Pramix_Err_ServerDown"},
        {Pramix_RpcCallFailed, "Pramix_RpcCallFailed"},
        {Pramix_RpcCallDenied, "Pramix_RpcCallDenied"},
        {Pramix_RpcResponseBadFormat, "Pramix_RpcResponseBadFormat"},
        {Pramix_ServerNotConnected, "Pramix_ServerNotConnected"},
        {Pramix_NetworkNotConnected, "Pramix_NetworkNotConnected"},
        {Pramix_SocketError, "Pramix_SocketError"},
        {Pramix_Err_CreateServerFailed, "Pramix_Err_CreateServerFailed"},
        {Pramix_Err_StartServerFailed, "Pramix_Err_StartServerFailed"},
        {Pramix_Err_StopServerFailed, "Pramix_Err_StopServerFailed"},
        {Pramix_Err_ConnectFailed, "Pramix_Err_ConnectFailed"},
        {Pramix_Err_RequestTimeout, "Pramix_Err_RequestTimeout"},
        {Pramix_Err_RequestDenied, "Pramix_Err_RequestDenied"},
        {Pramix_Err_RequestFailed, "Pramix_Err_RequestFailed"},
        {Pramix_Err_ReceiveServerFailed, "Pramix_Err_ReceiveServerFailed"},
        {Pramix_Err_RepeatRequest, "Pramix_Err_RepeatRequest"},
        {Pramix_Err_PingFailed, "Pramix_Err_PingFailed"},
        {Pramix_Err_Reconnected, "Pramix_Err_Reconnected"},
        {Pramix_Err_Disconnected, "Pramix_Err_Disconnected"},
        {Pramix_Err_NoWatch, "Pramix_Err_NoWatch"},
        {Pramix_Err_WatchErrorMsg, "Pramix_Err_WatchErrorMsg"},
        {44, "kein Pramix_Result"},
        {255, "kein Pramix_Result"},
    };
    // The conversion to int makes a failure message show the number; a uint8_t would be streamed
    // as a character.
    for (const auto& c : cases)
        EXPECT_EQ(Pramix_ResultToStr(c.value), c.text) << "code " << int(c.value);
}

TEST(PramixEnumNames, InterfaceKindsAndTheDecimalFallback) {
    const std::vector<NameCase> cases = {
        {0, "Pramix_Serial"},
        {1, "Pramix_HID"},
        {2, "Pramix_CDC"},
        {3, "Pramix_Remote"},
        {4, "Pramix_BinFile"},
        {5, "Pramix_TxtFile"},
        {6, "Pramix_RawFile"},
        {7, "Pramix_CAN_Menlo"},
        {8, "Pramix_TCP_Device"},
        {9, "Pramix_TCP_Archive"},
        {10, "Pramix_Simul"},
        {11, "Pramix_FPGAUSB"},
        {12, "Pramix_FPGANet"},
        {13, "13"},
        {255, "255"},
    };
    // The cast lets numbers without an enumerator, such as 13 and 255, reach the function, which
    // answers with the number in decimal.
    for (const auto& c : cases)
        EXPECT_EQ(InterfaceKindToStr(static_cast<TPramix_InterfaceKind>(c.value)), c.text);
    // The table works with plain numbers, so this line ties an enumerator itself to its name.
    EXPECT_EQ(InterfaceKindToStr(TPramix_InterfaceKind::Pramix_Remote), "Pramix_Remote");
}

TEST(PramixEnumNames, SmallEnumerationsAndTheirEmptyFallback) {
    // Here 0 has the name "unknown", while a number past the last name gives an empty string, so
    // the two cases stay distinguishable.
    const std::vector<NameCase> startStates = {
        {0, "unknown"}, {1, "ColdStart"}, {2, "WarmStart"}, {3, ""}, {200, ""}};
    for (const auto& c : startStates)
        EXPECT_EQ(StartStateToStr(static_cast<TPramix_StartState>(c.value)), c.text);

    const std::vector<NameCase> peers = {{0, "unknown"}, {1, "Coldfire"}, {2, "ESP"}, {3, ""}};
    for (const auto& c : peers)
        EXPECT_EQ(PeerTypeToStr(static_cast<TPramix_PeerType>(c.value)), c.text);

    const std::vector<NameCase> fpgas = {{0, "unknown"}, {1, "Altera"}, {2, "MicroSemi"}, {3, ""}};
    for (const auto& c : fpgas)
        EXPECT_EQ(FPGATypeToStr(static_cast<TPramix_FPGAType>(c.value)), c.text);
}

TEST(PramixEnumNames, CommandKindsAndTheUnknownFallback) {
    // 0 is a named kind, "none", and not a fallback. From 8 on the number is appended, so 9 gives
    // "unknown 9" and unnamed kinds can still be told apart.
    const std::vector<NameCase> cases = {
        {0, "none"},      {1, "interval"},   {2, "mode"},          {3, "scrambler"},
        {4, "channel"},   {5, "PhaseReset"}, {6, "Login"},         {7, "readNVS"},
        {8, "unknown 8"}, {9, "unknown 9"},  {255, "unknown 255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CmdKindToStr(static_cast<TPramix_CmdKind>(c.value)), c.text);
}

} // namespace
