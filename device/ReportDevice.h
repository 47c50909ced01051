#pragma once
// The object through which the firmware layer talks to one device object: it
// queues the commands to be sent, sends them one at a time when the device is
// ready for the next one, and decodes what the device sends back into reports.
// Which report decoder and which command step fit is chosen from the device's
// interface kind and controller type when the object is created. The owner calls
// GetReport over and over; each call either runs one command step or delivers
// one report, so that commands and reports alternate.
//
// Used from the user-interface thread only; the device's awaited confirmation
// and delay, which the transport threads also write, are read atomically.

#include "base/LogUnit.h"
#include "device/BaseDevice.h"
#include "device/CommandSender.h"
#include "device/PramixResult.h"

#include <deque>
#include <string>

class TPramix_ReportDevice : public TPramix_CommandSender {
public:
    // A report decoder or a command step: fills `text`, returns the result code.
    using TReportMethod = Pramix_Result (TPramix_ReportDevice::*)(std::string& text);

    explicit TPramix_ReportDevice(TPramix_BaseDevice& device);
    ~TPramix_ReportDevice();
    TPramix_ReportDevice(const TPramix_ReportDevice&) = delete;
    TPramix_ReportDevice& operator=(const TPramix_ReportDevice&) = delete;

    // Queues `command` or sends it at once; when sending fails, `command` is
    // replaced by the device's error message.
    Pramix_Result SendCommand(std::string& command) override;
    // Runs the report decoder in use; Pramix_DLL_internalError when there is none.
    Pramix_Result GetReport(std::string& text);
    // Runs the command step in use; Pramix_DLL_internalError when there is none.
    Pramix_Result ProcessCommand(std::string& text);
    // The device's error code, with its message in `text`; the device's error is
    // cleared. 0 when the device has no error.
    Pramix_Result CheckDeviceError(std::string& text);

    // Command steps. The step of USB, network and TCP devices sends the oldest
    // queued command when the device is ready for it.
    Pramix_Result BaseProcessCommand(std::string& text);
    // File sources cannot take commands: the oldest one is dropped.
    Pramix_Result FileProcessCommand(std::string& text);
    // Demonstration data: like BaseProcessCommand for a simulated device;
    // "Commands not supported" for any other.
    Pramix_Result SimulProcessCommand(std::string& text);

    // The decoders switch these when they detect another stream type; null = none.
    void SetGetReport(TReportMethod method) { FGetReport = method; }
    void SetProcessCommand(TReportMethod method) { FProcessCommand = method; }
    TReportMethod GetReportMethod() const { return FGetReport; }
    TReportMethod ProcessCommandMethod() const { return FProcessCommand; }

    const std::string& Name() const { return FName; }
    TPramix_BaseDevice& Device() const { return FDevice; }
    const std::deque<std::string>& CmdList() const { return FCmdList; }
    bool IgnoreNextFormatError() const { return FIgnoreNextFormatError; }
    void SetIgnoreNextFormatError(bool value) { FIgnoreNextFormatError = value; }
    bool CmdStepDone() const { return FCmdStepDone; }
    void SetCmdStepDone(bool value) { FCmdStepDone = value; }
    bool VersionReceived() const { return FVersionReceived; }
    void SetVersionReceived(bool value) { FVersionReceived = value; }
    // Reports that a decoder has produced but not yet delivered, oldest first.
    std::deque<std::string>& ReportQueue() { return FReportQueue; }

private:
    // Chooses the report decoder and the command step for the device's interface kind.
    void SelectMethods();
    // The result of a failed DeviceWrite: the device's error, or Pramix_WriteError
    // when the device has none; `text` receives the message.
    Pramix_Result WriteFailed(std::string& text);

    std::string FName;
    TLogID FLogID;
    std::deque<std::string> FCmdList;
    TPramix_BaseDevice& FDevice;
    TReportMethod FGetReport = nullptr;
    bool FIgnoreNextFormatError = false;
    TReportMethod FProcessCommand = nullptr;
    bool FCmdStepDone = true;
    bool FVersionReceived = false;
    std::deque<std::string> FReportQueue;
};
