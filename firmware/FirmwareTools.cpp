// The firmware-tool command primitives of the session.

#include "firmware/ColdFireTransfer.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SessionLog.h"
#include "firmware/WriteRecorder.h"

#include "base/HexText.h"
#include "device/CommandLogText.h"
#include "device/ReportDevice.h"
#include "net/NetworkDevice.h"
#include "usb/UsbDevice.h"

namespace {

// The cast matters where char is signed: the byte 0x85 would then read as -123 and never equal
// 133. A command shorter than the prefix does not match.
bool StartsWith(const std::string& command, std::initializer_list<std::uint8_t> bytes) {
    if (command.size() < bytes.size())
        return false;
    std::size_t i = 0;
    for (std::uint8_t byte : bytes)
        if (static_cast<std::uint8_t>(command[i++]) != byte)
            return false;
    return true;
}

bool IsResetCommand(const std::string& command) {
    return StartsWith(command, {0x85, 0x50}) || StartsWith(command, {0x85, 0x51});
}

// Commands that start something on the device: a timed-out one may have been
// carried out, and carrying it out twice is not the same as once (programming
// restarts and erases again, a partition switch or the start of the loaded
// routine happens twice, a restart hits the restarting device). Everything
// else only reads or writes the same bytes to the same place again.
bool MayRepeat(const std::string& command) {
    return !(StartsWith(command, {0x85, 0x30}) || StartsWith(command, {0x85, 0x31}) ||
             StartsWith(command, {0x85, 0x32}) || StartsWith(command, {0x85, 0x27}) ||
             IsResetCommand(command));
}
} // namespace

// Sends one command, repeats it once after a timeout if MayRepeat allows it, and maps the device's
// code to a session result. That result is also left in FLastResult, where callers of ReadDevice
// and ReadStatus can find the reason for missing data.
std::int32_t TPramixFirmwareClass::WriteDevice(TPramix_BaseDevice& device,
                                               const std::string& command) {
    // While a report reader exists, commands go through it instead of straight to the device. It
    // takes a modifiable string, so each attempt gets its own copy and a repeat sends the same
    // bytes.
    auto send = [&] {
        if (FReportDevice) {
            std::string text = command;
            return FReportDevice->SendCommand(text);
        }
        device.DeviceWrite(command);
        return device.ErrorCode();
    };
    // Counted before sending, so a command that times out is included, and outside `send`, so a
    // repeat is not counted twice.
    if (IsChangingCommand(command))
        ++FChangingWrites;
    Pramix_Result code = send();
    if (code == Pramix_Err_RequestTimeout) {
        if (!MayRepeat(command)) {
            Log(FLogId, SessionLogPrefix + "WriteDevice.Timeout: DO NOT repeat cmd {" +
                            CommandLogHex(command) + "}");
        } else {
            Log(FLogId, SessionLogPrefix + "WriteDevice.Timeout: Repeat once");
            // The first attempt's timeout is cleared so that it cannot be read as the result of
            // the second.
            device.ClearError();
            Message("Sending command timed out, repeat it once", mkInfo);
            ProcessEvents();
            Log(FLogId, "{" + CommandLogHex(command) + "}");
            code = send();
        }
    }
    std::int32_t result = PramixFW::NoError;
    switch (code) {
    case Pramix_No_Err:
        result = PramixFW::NoError;
        break;
    case Pramix_Err_ConnectFailed:
        result = PramixFW::NoConnection;
        break;
    case Pramix_Err_RequestTimeout:
        result = PramixFW::Timeout;
        break;
    case Pramix_Err_RequestDenied:
        result = PramixFW::CommandDenied;
        break;
    default:
        // A restarting device can break the connection in other ways than a timeout. For a reset
        // these are reported as Timeout, not as a write error.
        if (IsResetCommand(command)) {
            Log(FLogId, SessionLogPrefix + "WriteDevice failed after reset cmd");
            result = PramixFW::Timeout;
        } else {
            result = PramixFW::WriteError;
        }
    }
    FLastResult = result;
    return result;
}

// Asks for `count` bytes at `address` and returns what arrived. A short answer is returned as it
// is, so callers must check the length or FLastResult: 12 bytes for a count of 16 give ReadError.
std::string TPramixFirmwareClass::ReadDevice(TPramix_BaseDevice& device, std::uint32_t address,
                                             std::uint8_t count) {
    const std::string command = MemoryReadCommand(address, count);
    if (WriteDevice(device, command) != PramixFW::NoError)
        return "";
    // Polls until some bytes arrive or the time is over; it does not wait for the full count. Each
    // call starts its own time limit, so a second read gets the full time again.
    const auto readAnswer = [&] {
        std::string answer;
        const std::uint64_t start = FEnvironment->TickCount();
        while (answer.empty() && FEnvironment->TickCount() - start < ToolsReadTimeoutMs) {
            answer = device.ToolsRead(count);
            if (answer.empty())
                Sleep(IsBootloader(&device) ? 10 : 1);
        }
        return answer;
    };
    std::string data = readAnswer();
    // An HID device may answer with an empty report or repeat its last one
    // before the answer: the read is taken once more.
    const auto* usb = device.InterfaceKind() == TPramix_InterfaceKind::Pramix_HID
                          ? dynamic_cast<const TPramix_UsbDevice*>(&device)
                          : nullptr;
    // After an empty report the answer may still be on its way, so only the read is repeated.
    // After a repeated report the command is sent again as well.
    if (usb != nullptr && usb->HIDEmptyReport()) {
        LogError(FLogId, SessionLogPrefix + "ReadDevice Nullstring empfangen -> nochmal lesen");
        data = readAnswer();
    } else if (usb != nullptr && usb->HIDRepeatedReport()) {
        Log(FLogId, SessionLogPrefix + "ReadDevice Doppelten String empfangen -> nochmal lesen");
        data = WriteDevice(device, command) == PramixFW::NoError ? readAnswer() : std::string();
    }
    // ReadError is set only if no earlier error stands, so that the first cause is kept.
    if (data.size() != count && FLastResult == PramixFW::NoError)
        FLastResult = PramixFW::ReadError;
    return data;
}

std::string TPramixFirmwareClass::ReadStatus(TPramix_BaseDevice& device, std::uint8_t selector,
                                             std::uint8_t count) {
    // Taken before sending, to tell this command from those already waiting: with 2 pending, the
    // new one makes 3, and the wait ends when the count is back at 2.
    const std::int32_t pending = device.GetPendingCmdsCount();
    if (WriteDevice(device, std::string{'\x85', '\x42', static_cast<char>(selector)}) !=
        PramixFW::NoError)
        return "";
    const std::uint64_t sent = FEnvironment->TickCount();
    while (device.GetPendingCmdsCount() > pending &&
           FEnvironment->TickCount() - sent < ToolsReadTimeoutMs)
        Sleep(100);
    std::string data;
    // The answer's time starts only now, so waiting for the command to leave does not shorten it.
    // The loop reads at least once before it looks at the clock.
    const std::uint64_t start = FEnvironment->TickCount();
    for (;;) {
        data = device.ToolsRead(count);
        if (!data.empty() || FEnvironment->TickCount() - start >= ToolsReadTimeoutMs)
            break;
        Sleep(100);
    }
    Log(FLogId, SessionLogPrefix + "ReadStatus " + StrToHex(data));
    if (data.size() != count && FLastResult == PramixFW::NoError)
        FLastResult = PramixFW::ReadError;
    return data;
}

// Waits until no command is pending, then sleeps for the delay the device asks for before its next
// command. Events are processed meanwhile, so a window stays responsive.
std::int32_t TPramixFirmwareClass::WaitCmdsSend(TPramix_BaseDevice& device) {
    const std::uint64_t start = FEnvironment->TickCount();
    while (device.GetPendingCmdsCount() != 0 &&
           FEnvironment->TickCount() - start < WaitCmdsTimeoutMs) {
        ProcessEvents();
        Sleep(1);
    }
    // Counted again because the loop may also end on the clock; a queue that emptied at the last
    // moment is still a success.
    const std::int32_t count = device.GetPendingCmdsCount();
    if (count != 0) {
        LogError(FLogId, "WaitCmdsSend: Timeout command cnt=" + std::to_string(count));
        return PramixFW::Timeout;
    }
    const std::int32_t delay = device.GetDelayNextCmdMs();
    if (delay > 1) {
        Log(FLogId, "WaitCmdsSend: command delay=" + std::to_string(delay));
        Sleep(static_cast<std::uint32_t>(delay));
    }
    return PramixFW::NoError;
}

// Creates the report reader on first use. From then on WriteDevice sends through it too, until it
// is dropped, as at the end of ReadUntilEmpty.
Pramix_Result TPramixFirmwareClass::GetReportLine(std::string& line) {
    line.clear();
    if (!FDevice)
        return Pramix_DeviceNotConnected;
    if (!FReportDevice)
        FReportDevice = std::make_unique<TPramix_ReportDevice>(*FDevice);
    return FReportDevice->GetReport(line);
}

// Discards leftover input so that it is not taken for the answer to a later command. It acts on
// network and ESP devices only and stops at the first empty answer, or at the read or time limit
// if the device keeps sending.
void TPramixFirmwareClass::ReadUntilEmpty() {
    if (!FDevice || (AsNetwork(FDevice.get()) == nullptr && !IsESP(*FDevice)))
        return;
    Log(FLogId, SessionLogPrefix + "ReadUntilEmpty");
    const std::uint64_t start = FEnvironment->TickCount();
    for (std::uint32_t reads = 0; reads < ReadUntilEmptyMaxReads; ++reads) {
        if (FEnvironment->TickCount() - start >= ReadUntilEmptyMaxMs) {
            LogError(FLogId, SessionLogPrefix +
                                 "ReadUntilEmpty: device keeps sending, stop after " +
                                 std::to_string(ReadUntilEmptyMaxMs) + " ms");
            break;
        }
        std::string answer;
        // The report's result code is not needed: GetReportLine clears the line first, so a read
        // that delivers nothing leaves it empty and ends the loop.
        if (IsESP(*FDevice)) {
            GetReportLine(answer);
        } else {
            Log(FLogId, "Sleep 200");
            Sleep(200);
            answer = FDevice->ReadAllTools();
        }
        Log(FLogId, SessionLogPrefix + "ReadUntilEmpty s=" + StrToHex(answer));
        Log(FLogId, "ReadUntilEmpty: nach Lesen amount=" +
                        std::to_string(FDevice->ReceiveBuffer().Count()));
        FDevice->ReceiveBuffer().Clear();
        if (answer.empty())
            break;
    }
    // Without the report reader, WriteDevice writes straight to the device again.
    FReportDevice.reset();
    Log(FLogId, SessionLogPrefix + "ReadUntilEmpty END");
}
