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
#include "device/ESPReport.h"
#include "device/ESPReportDecoder.h"
#include "device/PramixResult.h"
#include "device/SerialLineProtocol.h"
#include "device/VersionText.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The version command: the single byte 0x01 or 0x81.
bool IsVersionCommand(const std::string& command);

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

    // Report decoders: each delivers one report (a byte string that begins with
    // its two-byte code; empty when nothing complete was there) or runs the
    // command step that is due.
    // Framed text stream of ColdFire devices over USB and the network.
    Pramix_Result USBGetReport(std::string& text);
    // TCP stream: 0x01, the length in decimal digits, 0x02, the report.
    Pramix_Result TCPGetReport(std::string& text);
    // Archive stream: a length byte and the report.
    Pramix_Result TCPArchiveGetReport(std::string& text);
    // Binary file: USB frames or serial-line frames, found out by trying.
    Pramix_Result FileGetBinReport(std::string& text);
    // Text file: one report per line.
    Pramix_Result FileGetTextReport(std::string& text);
    // Demonstration blocks.
    Pramix_Result DemoGetReport(std::string& text);
    // Binary report frames of ESP devices, converted to the reports above.
    Pramix_Result GetESPReport(std::string& text);
    // Serial line protocol: frames answered with their end byte, commands echoed.
    Pramix_Result SerialGetReport(std::string& text);
    Pramix_Result ProcessCommandSerial(std::string& text);

    // Device time from a timestamp report, advanced by measurement reports;
    // `index` is the position of the report code in `report`.
    void CheckTimestamps(const std::string& report, std::size_t index);
    // The same for a report line of a text file ("7016 <counter>").
    void CheckTimestampsTextReport(const std::string& line);
    // The user id in a version text.
    bool ExtractUserID(const std::string& text, std::uint8_t& id);
    // Version parsers; they fill VersionInfo and return true when they found a
    // firmware number (ESP: the minor part).
    bool ExtractFirmware(const std::string& report);
    bool ExtractFirmwareVersionDateTextReport(const std::string& line);
    bool ESPExtractFirmware(const std::string& report);

    const TPramix_VersionInfo& VersionInfo() const { return FVersion; }
    // Device time in milliseconds; -1 until the first timestamp.
    std::int64_t DeviceMs() const { return FDeviceMs; }
    // Log every report's raw bytes (while the log is open).
    void SetRawLogging(bool value) { FRawLogging = value; }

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

    // Shared by the decoders (ReportDecoderPass.cpp).
    // Runs the command step when it is due; true when it ran.
    bool RunDueCommandStep(std::string& text, Pramix_Result& result);
    // End of a decoding pass: the next call sends the next command if one waits.
    void FinishDecodingPass();
    // Nothing to read: the device's error, if any, logged under `decoder`.
    Pramix_Result NoDataResult(const char* decoder, std::string& text);
    // A good report: `report` with its raw frame `raw` into the log when wanted.
    void LogRawReport(const std::string& raw);
    // The version report of a ColdFire stream: the device learns the version;
    // false when the version was already received (the report is dropped).
    bool TakeColdFireVersion(const char* decoder, const std::string& report);
    // Removes `n` bytes from the receive buffer, in pieces that Skip takes.
    bool SkipBytes(std::size_t n);

    // Framed text stream (ColdFireFrameDecoder.cpp).
    Pramix_Result USBDecodeFrame(std::string& text);
    // A broken frame: the device's error if there is one, else `message` as
    // Pramix_Err_BadFormat; a `swallowable` one is dropped silently once after
    // an overflow or a reconnection.
    Pramix_Result FramingError(const char* message, std::string& text, bool swallowable);
    bool FMissingBF = false;
    // True at the start: a stream begins with the start byte of its first report.
    bool FIgnoreNextBF = true;
    bool FRawLogging = false;
    // Text files: the line being read was too long and is dropped up to its end.
    bool FSkippingLongLine = false;
    // Device time (ReportTimestamps.cpp). `counter` is the timestamp's value, when it has one.
    void AdvanceDeviceTime(std::uint16_t code, std::optional<std::uint32_t> counter,
                           const std::string& logPrefix);
    std::int64_t FDeviceMs = -1;
    std::uint32_t FTimestampCounter = 0;
    std::int32_t FMeasurementCount = -1;
    TPramix_VersionInfo FVersion;
    // ESP frames (ESPReportDecoder.cpp).
    Pramix_Result ESPDecodeFrame(std::string& text);
    // The steps by frame type; each puts the reports to deliver, in order, into `reports`.
    void ESPTakeTimestamp(const tReport& frame, const std::string& converted,
                          std::vector<std::string>& reports);
    void ESPTakeVersion(const tReport& frame, std::vector<std::string>& reports);
    void ESPCheckMeasurement(const tReport& frame, const std::string& converted,
                             std::vector<std::string>& reports);
    void ESPCheckHeartbeat(const std::string& converted, std::vector<std::string>& reports);
    // No frame header at the start of the buffer: skip to the next one.
    Pramix_Result ESPResynchronise(std::string& text);
    // The header or the frame is not complete yet.
    Pramix_Result ESPFrameIncomplete(const tReport* header, std::string& text);
    void ESPRestartTimeCheck() { FESP.LastFPGATime = TESPStreamState::TimeCheckRestarted; }
    TESPStreamState FESP;
    // Serial line (SerialLineProtocol.cpp).
    // One byte to the device; on failure the device error goes into `result` and `text`.
    bool SerialSend(std::uint8_t byte, const std::string& logText, const std::string& errorText,
                    Pramix_Result& result, std::string& text);
    // A frame ended by `endByte`: accepted or rejected; a waiting command starts.
    void SerialEndOfFrame(std::uint8_t endByte, Pramix_Result& result, std::string& text);
    void SerialResetFrame();
    TSerialLineState FSerial;
};
