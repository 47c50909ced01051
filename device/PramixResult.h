/*
 * Defines the codes as plain 8-bit numbers, so that they can be compared, passed on and used
 * directly as an index into the name table of Pramix_ResultToStr. Numbers and table order belong
 * together: a code inserted or renumbered here needs the same change in that table.
 */
#pragma once
// Result codes of the device layer. 0 is success, every other code a failure.

#include <cstdint>
#include <string>

using Pramix_Result = std::uint8_t;

constexpr Pramix_Result Pramix_No_Err = 0;
// Code 1 has no name of its own; its text is that of Pramix_No_Err.
constexpr Pramix_Result Pramix_No_Err_Recovered = 2;
constexpr Pramix_Result Pramix_System_Err = 3;
constexpr Pramix_Result Pramix_Err_BadFormat = 4;
constexpr Pramix_Result Pramix_Err_BadFormatIgnore = 5;
constexpr Pramix_Result Pramix_Err_ReceiveBufferCleared = 6;
// CheckDeviceError also sets FIgnoreNextFormatError for this code, because reading resumes in the
// middle of a report.
constexpr Pramix_Result Pramix_Err_ReceiveBufferOverflow = 7;
constexpr Pramix_Result Pramix_Err_DataTransferInterrupted = 8;
// Returned by GetReport and ProcessCommand when no method is selected for the interface kind, with
// the kind named in the text.
constexpr Pramix_Result Pramix_DLL_internalError = 9;
constexpr Pramix_Result Pramix_CmdIgnored = 10;
// The fallback of WriteFailed: a write failed but the device holds no error of its own.
constexpr Pramix_Result Pramix_WriteError = 11;
constexpr Pramix_Result Pramix_DeviceNotConnected = 12;
constexpr Pramix_Result Pramix_DeviceNotFound = 13;
constexpr Pramix_Result Pramix_TooManyUser = 14;
constexpr Pramix_Result Pramix_HardwareFault = 15;
// CheckDeviceError returns this when asking the device for its error throws; the text then carries
// the exception's class name and message.
constexpr Pramix_Result Pramix_Err_Exception = 16;
constexpr Pramix_Result Pramix_CAN_Err = 17;
constexpr Pramix_Result Pramix_Err_EndOfFile = 18;
constexpr Pramix_Result Pramix_FTDI_ConfigError = 19;
constexpr Pramix_Result Pramix_FTDI_LoadError = 20;
constexpr Pramix_Result Pramix_FTDI_ReadError = 21;
constexpr Pramix_Result Pramix_FTDI_VCPError = 22;
constexpr Pramix_Result Pramix_Err_ServerDown = 23;
constexpr Pramix_Result Pramix_RpcCallFailed = 24;
constexpr Pramix_Result Pramix_RpcCallDenied = 25;
constexpr Pramix_Result Pramix_RpcResponseBadFormat = 26;
constexpr Pramix_Result Pramix_ServerNotConnected = 27;
constexpr Pramix_Result Pramix_NetworkNotConnected = 28;
constexpr Pramix_Result Pramix_SocketError = 29;
constexpr Pramix_Result Pramix_Err_CreateServerFailed = 30;
constexpr Pramix_Result Pramix_Err_StartServerFailed = 31;
constexpr Pramix_Result Pramix_Err_StopServerFailed = 32;
constexpr Pramix_Result Pramix_Err_ConnectFailed = 33;
constexpr Pramix_Result Pramix_Err_RequestTimeout = 34;
constexpr Pramix_Result Pramix_Err_RequestDenied = 35;
constexpr Pramix_Result Pramix_Err_RequestFailed = 36;
constexpr Pramix_Result Pramix_Err_ReceiveServerFailed = 37;
constexpr Pramix_Result Pramix_Err_RepeatRequest = 38;
constexpr Pramix_Result Pramix_Err_PingFailed = 39;
// Handled like a buffer overflow in CheckDeviceError: the next format error may be ignored.
constexpr Pramix_Result Pramix_Err_Reconnected = 40;
constexpr Pramix_Result Pramix_Err_Disconnected = 41;
constexpr Pramix_Result Pramix_Err_NoWatch = 42;
// The highest code; it sets the size of the name table, so a code added after it must take over
// that role there.
constexpr Pramix_Result Pramix_Err_WatchErrorMsg = 43;

// The code's name, e.g. "Pramix_Err_Disconnected"; "kein Pramix_Result" above the last code.
std::string Pramix_ResultToStr(Pramix_Result code);
