/*
 * Receives frames byte by byte from a serial line, answers them, and sends queued commands in
 * place of acknowledgments. SerialGetReport collects unescaped bytes in FSerial.Frame until an end
 * byte, then SerialEndOfFrame checks the frame and answers with an acknowledgment, a rejection or
 * the first byte of a command. ProcessCommandSerial sends the rest of that command, one byte for
 * each byte echoed. Progress is kept in FSerial, so a call may stop at an empty receive buffer and
 * the next one goes on from there.
 */
#include "device/SerialLineProtocol.h"

#include "base/HexText.h"
#include "device/ReportDevice.h"

namespace {

// The byte after BC carries its value plus 4: BC C1 stands for the data byte BD, since C1 - 4 =
// BD. This lets the values BC to BF travel as data without looking like control bytes.
constexpr std::uint8_t EscapeByte = 0xBC;
constexpr std::uint8_t IllegalByte = 0xBE;
constexpr int EscapeCorrection = -4;

bool IsEndByte(std::uint8_t byte) {
    return byte == 0xBD || byte == 0xBF;
}

// The answer that rejects a frame ended by `endByte`.
std::uint8_t Rejection(std::uint8_t endByte) {
    // BD becomes BC and BF becomes BE.
    return endByte & 0xFE;
}

std::string Hex2(std::uint8_t byte) {
    return IntToHex(byte, 2);
}

} // namespace

Pramix_Result TPramix_ReportDevice::SerialGetReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    if (RunDueCommandStep(text, result))
        return result;
    if (FDevice.PeerType() == TPramix_PeerType::ptESP) {
        Log(FLogID, FName + ".SerialGetReport umschalten auf ESP");
        // Both pointers change together, so that reports and commands follow the protocol of the
        // same peer.
        FGetReport = &TPramix_ReportDevice::GetESPReport;
        FProcessCommand = &TPramix_ReportDevice::BaseProcessCommand;
        return GetESPReport(text);
    }
    text.clear();
    std::uint8_t byte = 0;
    for (;;) {
        const std::uint64_t now = FDevice.TickCount();
        if (!FDevice.PeekByte(byte)) {
            const Pramix_Result deviceError = CheckDeviceError(text);
            if (deviceError != Pramix_No_Err) {
                result = deviceError;
            } else if (FSerial.LastActivity == 0) {
                // The first call that finds no byte only starts the clock; a poll needs more than
                // 1000 ms of silence after it.
                FSerial.LastActivity = now;
            } else if (now - FSerial.LastActivity > TSerialLineState::PollAfterMs) {
                // A partial frame is dropped before the poll, or its bytes would be joined to
                // whatever the device sends next.
                SerialResetFrame();
                SerialSend(TSerialLineState::PollByte, "<BC>", FName + ".SerialGetReport BC",
                           result, text);
                // Set even when the write failed, so that polls keep their distance.
                FSerial.LastActivity = now;
            }
            break;
        }
        FDevice.Skip(1);
        FSerial.LastActivity = now;
        LogText(FLogID, Hex2(byte));
        if (byte == EscapeByte) {
            FSerial.Correction = EscapeCorrection;
        } else if (byte == IllegalByte) {
            result = Pramix_Err_BadFormat;
            text = "SerialGetReport: received illegal $BE";
            LogError(FLogID, "### " + text);
        } else if (!IsEndByte(byte)) {
            const auto value = static_cast<std::uint8_t>(byte + FSerial.Correction);
            // Bytes beyond the 260th are dropped but still summed. The size then stays at 260,
            // which no claimed length reaches (the largest is 259), so SerialEndOfFrame rejects
            // the frame.
            if (FSerial.Frame.size() < TSerialLineState::MaxFrameLength)
                FSerial.Frame += static_cast<char>(value);
            else
                LogError(FLogID, FName + ".SerialGetReport too many bytes received: " +
                                     std::to_string(FSerial.Frame.size() + 1) +
                                     ", maximal length: " +
                                     std::to_string(TSerialLineState::MaxFrameLength));
            FSerial.Sum = static_cast<std::uint8_t>(FSerial.Sum + value);
            FSerial.LastDataByte = value;
            // The correction holds for one byte only.
            FSerial.Correction = 0;
        } else if (FSerial.Frame.empty()) {
            // An end byte alone: the device did not get the last answer, or a
            // frame was lost on the way.
            const bool repeated = byte == FSerial.LastEndByte;
            // After a frame ended by BD, a lone BD gets the stored answer again, while a lone BF
            // gets the rejection BE.
            const std::uint8_t answer = repeated ? FSerial.AckByte : Rejection(byte);
            if (!SerialSend(answer, (repeated ? "{lA" : "{of") + Hex2(answer) + "}",
                            FName +
                                (repeated ? ".SerialGetReport LastEOL=" : ".SerialGetReport OLD=") +
                                Hex2(answer),
                            result, text))
                break;
        } else {
            SerialEndOfFrame(byte, result, text);
            // A call delivers at most one frame; bytes behind it wait in the device's buffer for
            // the next call.
            break;
        }
    }
    return result;
}

void TPramix_ReportDevice::SerialEndOfFrame(std::uint8_t endByte, Pramix_Result& result,
                                            std::string& text) {
    FSerial.LastEndByte = endByte;
    const std::string& frame = FSerial.Frame;
    const auto claimed = static_cast<std::uint8_t>(frame[0]);
    // The length counts itself and the checksum, so 4 is the smallest: length, two code bytes,
    // checksum. Smaller values mean 256 more, up to 3 + 256 = 259. A one-byte frame therefore
    // never passes the next check, which keeps the subtraction of 2 below from wrapping.
    const std::size_t length = claimed < 4 ? claimed + 256u : claimed;
    // The checksum brings the sum of all frame bytes to 0 modulo 256: for 04 70 16 the sum is 8A,
    // so the checksum is 76.
    if (length == frame.size() && FSerial.Sum == 0) {
        FSerial.AckByte = endByte;
        std::string report = frame.substr(1, frame.size() - 2);
        // A report refused here is not delivered, but its frame is still acknowledged below,
        // because it arrived intact.
        if (!TakeColdFireVersion("SerialGetReport", report))
            report.clear();
        CheckTimestamps(report, 0);
        text = report;
        // A queued command goes out only when no delay is set; otherwise the frame gets its plain
        // acknowledgment and the command stays in the list.
        if (FCmdList.empty() || FDevice.GetDelayNextCmdMs() != TPramix_CommandDelay::None) {
            SerialSend(FSerial.AckByte, "{La" + Hex2(FSerial.AckByte) + "}",
                       FName + ".SerialGetReport LastEOL=" + Hex2(FSerial.AckByte), result, text);
        } else {
            // Stays false until ProcessCommandSerial has received the whole echo.
            FCmdStepDone = false;
            FSerial.Command = FCmdList.front();
            FCmdList.pop_front();
            FSerial.NextIndex = 1;
            FSerial.Echo.clear();
            const std::string hex = StrToHex(FSerial.Command);
            // An empty command has nothing to send: the frame is acknowledged.
            const std::uint8_t first = FSerial.Command.empty()
                                           ? FSerial.AckByte
                                           : static_cast<std::uint8_t>(FSerial.Command[0]);
            SerialSend(first, "{Cs" + Hex2(first) + "}", FName + ".SerialGetReport Cmd[1]" + hex,
                       result, text);
            if (FSerial.Command.empty())
                FCmdStepDone = true;
        }
    } else {
        const std::uint8_t answer = Rejection(endByte);
        SerialSend(answer, "{LA" + Hex2(answer) + "}",
                   FName + ".SerialGetReport LastAckn" + Hex2(answer), result, text);
        LogError(FLogID, FName + ".SerialGetReport LEN or CHK error: LenFound=" +
                             std::to_string(frame.size()) + " LenClaimed=" +
                             std::to_string(length) + " ChkFound=" + std::to_string(FSerial.Sum) +
                             " ChkClaimed=" + std::to_string(FSerial.LastDataByte));
    }
    // Must come last: `frame` refers to the buffer that is cleared here, and the error text above
    // still needs its size and sum.
    SerialResetFrame();
}

void TPramix_ReportDevice::SerialResetFrame() {
    FSerial.Frame.clear();
    FSerial.Sum = 0;
    FSerial.Correction = 0;
}

// On failure `result` and `text` are overwritten, so an error message replaces a report already
// placed in `text`; on success both are left alone.
bool TPramix_ReportDevice::SerialSend(std::uint8_t byte, const std::string& logText,
                                      const std::string& errorText, Pramix_Result& result,
                                      std::string& text) {
    if (FDevice.DeviceWrite(std::string(1, static_cast<char>(byte)))) {
        LogText(FLogID, logText);
        return true;
    }
    // The code and the message are fetched before ClearError discards the error. An interrupted
    // transfer keeps its own code; other failures become Pramix_WriteError.
    const Pramix_Result code = FDevice.ErrorCode();
    result = code == Pramix_Err_DataTransferInterrupted ? code : Pramix_WriteError;
    text = FDevice.ErrorMessage();
    LogError(FLogID, errorText);
    FDevice.ClearError();
    return false;
}

Pramix_Result TPramix_ReportDevice::ProcessCommandSerial(std::string& text) {
    text.clear();
    Pramix_Result result = Pramix_No_Err;
    if (FSerial.Command.empty()) {
        FCmdStepDone = true;
        return result;
    }
    std::uint8_t byte = 0;
    for (;;) {
        if (!FDevice.PeekByte(byte)) {
            result = CheckDeviceError(text);
            break;
        }
        FDevice.Skip(1);
        // An end byte repeated by the device is not part of the echo. Counting it would make Echo
        // longer than the number of command bytes sent.
        if (byte == FSerial.LastEndByte) {
            Log(FLogID, "ProcessCommandSerial Ignore LastEOL [" + Hex2(byte) + "]");
            continue;
        }
        LogText(FLogID, "[" + Hex2(byte) + "]");
        FSerial.Echo += static_cast<char>(byte);
        const std::string& command = FSerial.Command;
        const std::string charCountError = "ProcessCommandSerial CharCount=";
        // NextIndex is one more than the echoed bytes at the start of each step. For the command
        // 03 01, the echo 03 raises it to 2 and 01 is sent; the echo 01 then completes the
        // command.
        if (FSerial.Echo.size() < command.size()) {
            ++FSerial.NextIndex;
            const auto next = static_cast<std::uint8_t>(command[FSerial.NextIndex - 1]);
            if (!SerialSend(next, "{cs" + Hex2(next) + "}",
                            charCountError + std::to_string(FSerial.NextIndex) + " " +
                                StrToHex(command),
                            result, text))
                break;
        } else if (FSerial.Echo == command) {
            // The complete echo matches, so the command is finished and the acknowledgment its
            // first byte had replaced is sent now.
            FCmdStepDone = true;
            FSerial.Command.clear();
            FSerial.Echo.clear();
            FSerial.NextIndex = 1;
            SerialSend(FSerial.AckByte, "{la" + Hex2(FSerial.AckByte) + "}",
                       "ProcessCommandSerial LastAckn=" + Hex2(FSerial.AckByte), result, text);
            break;
        } else {
            // The echo is compared only at full length, so a wrong byte shows up at the end and
            // the whole command starts again from its first byte.
            FSerial.Echo.clear();
            FSerial.NextIndex = 1;
            const auto first = static_cast<std::uint8_t>(command[0]);
            LogError(FLogID, " EchoErr->{" + Hex2(first) + "}");
            if (!SerialSend(first, "{cs" + Hex2(first) + "}",
                            charCountError + "1 " + StrToHex(command), result, text))
                break;
        }
    }
    return result;
}
