/*
 * Binds a device to one report decoder and one command step, held as member-function pointers that
 * SelectMethods sets and decoders may replace. A command enters through SendCommand, which writes
 * it at once or parks it in FCmdList; a command step later takes it from the front and sets
 * FCmdStepDone, which lets the next pass read data. Failed writes go through CheckDeviceError,
 * which hands over the device's error once and clears it.
 */
#include "device/ReportDevice.h"

#include "base/ExceptionName.h"
#include "base/HexText.h"
#include "base/TickCount.h"
#include "device/CommandLogText.h"

bool IsVersionCommand(const std::string& command) {
    // The whole string is compared, so a longer command that merely starts with 0x01 or 0x81 does
    // not count.
    return command == "\x01" || command == "\x81";
}

TPramix_ReportDevice::TPramix_ReportDevice(TPramix_BaseDevice& device)
    : FName("TPramix_ReportDevice[" + std::to_string(device.DeviceNumber()) + "]"),
      FLogID(device.LogID()), FDevice(device) {
    SelectMethods();
}

TPramix_ReportDevice::~TPramix_ReportDevice() {
    // The device is told to drop its reference to this object, so it must still exist here: it has
    // to outlive the report device.
    FDevice.ForgetFHRReportDevice(this);
}

// Runs once, from the constructor; a later change of the device's interface kind or peer type does
// not change the methods by itself.
void TPramix_ReportDevice::SelectMethods() {
    const bool esp = FDevice.PeerType() == TPramix_PeerType::ptESP;
    switch (FDevice.InterfaceKind()) {
    case TPramix_InterfaceKind::Pramix_Serial:
        FGetReport = &TPramix_ReportDevice::SerialGetReport;
        FProcessCommand = &TPramix_ReportDevice::ProcessCommandSerial;
        FSerial.LastDataByte = 0x20;
        FSerial.LastEndByte = 0xFF;
        FSerial.AckByte = 0xFE;
        break;
    case TPramix_InterfaceKind::Pramix_HID:
    case TPramix_InterfaceKind::Pramix_CDC:
    case TPramix_InterfaceKind::Pramix_Remote:
        FGetReport =
            esp ? &TPramix_ReportDevice::GetESPReport : &TPramix_ReportDevice::USBGetReport;
        FProcessCommand = &TPramix_ReportDevice::BaseProcessCommand;
        // Lets the first format error of a fresh stream be passed over, as after an overflow or a
        // reconnection.
        FIgnoreNextFormatError = true;
        break;
    case TPramix_InterfaceKind::Pramix_BinFile:
        FGetReport = &TPramix_ReportDevice::FileGetBinReport;
        FProcessCommand = &TPramix_ReportDevice::FileProcessCommand;
        break;
    case TPramix_InterfaceKind::Pramix_TxtFile:
        FGetReport = &TPramix_ReportDevice::FileGetTextReport;
        FProcessCommand = &TPramix_ReportDevice::FileProcessCommand;
        break;
    case TPramix_InterfaceKind::Pramix_TCP_Device:
        FGetReport = &TPramix_ReportDevice::TCPGetReport;
        FProcessCommand = &TPramix_ReportDevice::BaseProcessCommand;
        break;
    case TPramix_InterfaceKind::Pramix_TCP_Archive:
        FGetReport = &TPramix_ReportDevice::TCPArchiveGetReport;
        FProcessCommand = &TPramix_ReportDevice::BaseProcessCommand;
        break;
    case TPramix_InterfaceKind::Pramix_Simul:
        FGetReport = &TPramix_ReportDevice::DemoGetReport;
        FProcessCommand = &TPramix_ReportDevice::SimulProcessCommand;
        break;
    default:
        // The remaining kinds have neither a decoder nor a command step.
        break;
    }
}

Pramix_Result TPramix_ReportDevice::GetReport(std::string& text) {
    if (FGetReport != nullptr)
        return (this->*FGetReport)(text);
    text = "no report decoder for interface kind " + InterfaceKindToStr(FDevice.InterfaceKind());
    LogError(FLogID, FName + ".GetReport: " + text);
    return Pramix_DLL_internalError;
}

Pramix_Result TPramix_ReportDevice::ProcessCommand(std::string& text) {
    if (FProcessCommand != nullptr)
        return (this->*FProcessCommand)(text);
    // Marked as done even though nothing ran; otherwise RunDueCommandStep would call this step on
    // every pass and no report would be decoded.
    FCmdStepDone = true;
    text = "no command step for interface kind " + InterfaceKindToStr(FDevice.InterfaceKind());
    LogError(FLogID, FName + ".ProcessCommand: " + text);
    return Pramix_DLL_internalError;
}

// Direct writing needs four things at once: no delay, no awaited confirmation, a device that
// allows direct sending, and an empty queue. In every other case the command is queued and the
// result is success, so a later write error shows up only in the command step.
Pramix_Result TPramix_ReportDevice::SendCommand(std::string& command) {
    try {
        std::int32_t delay = FDevice.GetDelayNextCmdMs();
        // An ESP device that awaits no confirmation has no reason to hold back for a missing
        // report, so this delay is lifted here instead of queueing the command.
        if (delay == TPramix_CommandDelay::ReportMissing &&
            FDevice.PeerType() == TPramix_PeerType::ptESP &&
            FDevice.CmdResponse() == TPramix_CmdKind::ckNone) {
            FDevice.SetDelayNextCmdMs(TPramix_CommandDelay::None);
            delay = TPramix_CommandDelay::None;
        }
        const std::string hex = CommandLogHex(command);
        const TPramix_CmdKind awaited = FDevice.CmdResponse();
        Pramix_Result result = Pramix_No_Err;
        if (delay != 0) {
            FCmdList.push_back(command);
            Log(FLogID, FName + ".SendCommand: delay cmd for " + std::to_string(delay) +
                            " -> add to CmdList=" + hex);
        } else if (awaited != TPramix_CmdKind::ckNone) {
            FCmdList.push_back(command);
            Log(FLogID, FName + ".SendCommand: Wait CmdResponse " + CmdKindToStr(awaited) +
                            " -> add to CmdList=" + hex);
        } else if (!FDevice.DirectSend() || !FCmdList.empty()) {
            FCmdList.push_back(command);
            Log(FLogID, FName + ".SendCommand: add to CmdList=" + hex);
        } else {
            Log(FLogID, FName + ".SendCommand: " + hex);
            if (!FDevice.DeviceWrite(command))
                result = WriteFailed(command);
        }
        // The result is tested first because WriteFailed has by then overwritten `command` with an
        // error text. A queued version command counts too: the flag is reset when it is accepted,
        // not when it is sent.
        if (result == Pramix_No_Err && IsVersionCommand(command)) {
            Log(FLogID, FName + ".SendCommand: version command");
            FVersionReceived = false;
        }
        return result;
    } catch (const std::exception& e) {
        LogException(FLogID, FName + ".SendCommand failed", e);
        // The exception is logged and passed on, so callers must expect both a result code and a
        // throw.
        throw;
    }
}

// Sends at most one command per call. With a delay running or a confirmation awaited, the queue
// stays as it is and the result is still Pramix_No_Err.
Pramix_Result TPramix_ReportDevice::BaseProcessCommand(std::string& text) {
    text.clear();
    Pramix_Result result = Pramix_No_Err;
    const std::int32_t delay = FDevice.GetDelayNextCmdMs();
    const TPramix_CmdKind awaited = FDevice.CmdResponse();
    if (delay != 0) {
        Log(FLogID, FName + ".BaseProcessCommand: delay cmd for " + std::to_string(delay));
    } else if (awaited != TPramix_CmdKind::ckNone) {
        Log(FLogID, FName + ".BaseProcessCommand: Wait CmdResponse " + CmdKindToStr(awaited));
    } else if (!FCmdList.empty()) {
        // A copy is needed, since pop_front destroys the element. The command leaves the queue
        // before the write, so a failed write is reported but not repeated.
        const std::string command = FCmdList.front();
        FCmdList.pop_front();
        const std::string hex = CommandLogHex(command);
        Log(FLogID,
            FName + ".BaseProcessCommand: cmd=" + hex + " now=" + std::to_string(GetTickCount64()));
        if (FDevice.DeviceWrite(command)) {
            const TPramix_InterfaceKind kind = FDevice.InterfaceKind();
            // The log line in braces is written for the kinds not excluded here; a serial line
            // gets it only when the peer is not an ESP.
            const bool serialESP = kind == TPramix_InterfaceKind::Pramix_Serial &&
                                   FDevice.PeerType() == TPramix_PeerType::ptESP;
            if (kind != TPramix_InterfaceKind::Pramix_CDC &&
                kind != TPramix_InterfaceKind::Pramix_Remote &&
                kind != TPramix_InterfaceKind::Pramix_CAN_Menlo && !serialESP)
                Log(FLogID, "{" + hex + "}");
        } else {
            result = WriteFailed(text);
            LogError(FLogID, FName + ".BaseProcessCommand: " + hex + " failed(" +
                                 Pramix_ResultToStr(result) + ")=" + text);
        }
    }
    // Set also when nothing was sent, so the next pass reads data instead of trying again at once;
    // FinishDecodingPass arms the step again while commands wait.
    FCmdStepDone = true;
    return result;
}

Pramix_Result TPramix_ReportDevice::FileProcessCommand(std::string& text) {
    text.clear();
    // One command is dropped per call; the rest follow in later steps. The result is success, so a
    // caller cannot tell from it that the command had no effect.
    if (!FCmdList.empty()) {
        Log(FLogID, FName + ".FileProcessCommand: ignore " + CommandLogHex(FCmdList.front()));
        FCmdList.pop_front();
    }
    FCmdStepDone = true;
    return Pramix_No_Err;
}

Pramix_Result TPramix_ReportDevice::SimulProcessCommand(std::string& text) {
    // The kind is checked at run time because SetProcessCommand can install this step for a device
    // of another kind.
    if (FDevice.InterfaceKind() == TPramix_InterfaceKind::Pramix_Simul)
        return BaseProcessCommand(text);
    FCmdStepDone = true;
    text = "Commands not supported";
    return Pramix_DLL_internalError;
}

Pramix_Result TPramix_ReportDevice::CheckDeviceError(std::string& text) {
    try {
        const Pramix_Result code = FDevice.ErrorCode();
        if (code == Pramix_No_Err)
            return Pramix_No_Err;
        // The message must be fetched before ClearError. `text` is left alone when there is no
        // error, so callers that need it empty clear it themselves.
        text = FDevice.ErrorMessage();
        FDevice.ClearError();
        // The stream restarts in the middle of a report.
        if (code == Pramix_Err_ReceiveBufferOverflow || code == Pramix_Err_Reconnected)
            FIgnoreNextFormatError = true;
        return code;
    } catch (const std::exception& e) {
        LogException(FLogID, FName + ".CheckDeviceError", e);
        text = "check device error failed: EXCEP(" + ExceptionClassName(e) + ") " + e.what();
        return Pramix_Err_Exception;
    }
}

Pramix_Result TPramix_ReportDevice::WriteFailed(std::string& text) {
    // Asking clears the device's error, so a later CheckDeviceError does not report the same
    // failure again.
    const Pramix_Result code = CheckDeviceError(text);
    if (code != Pramix_No_Err)
        return code;
    // A transport that did not say why must not make the failure look like success.
    text = "DeviceWrite failed";
    return Pramix_WriteError;
}
