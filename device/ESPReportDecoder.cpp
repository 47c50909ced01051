// Decoder of the binary report frames of ESP devices: one frame per call is
// converted into the report form of the ColdFire decoders; on the way the
// version text is taken, the device's measurement timing is checked, missing
// timestamps are made up for older firmware, and a device that stopped sending
// measurement data is reported once. Reports that one frame produces beyond
// the first wait in the report queue and are delivered by the next calls.
#include "device/ReportDevice.h"

#include "base/HexText.h"
#include "device/DeviceInfo.h"
#include "device/ReportToLegacy.h"

#include <algorithm>

namespace {

// FPGA time runs from 0 to 19999 and then starts again at 0.
constexpr std::int32_t FPGACycleMs = 20000;
// Firmware numbers from which the device marks the end of an interval, and
// from which it sends its own timestamps with every 100 ms.
constexpr std::int32_t MeasIntervalEndFirmware = 110;
constexpr std::int32_t OwnTimestampsFirmware = 114;
// Intervals up to this one get made-up timestamps on older firmware.
constexpr int LongestTimestampedInterval = 100;
constexpr std::uint8_t OffsetTimeType = 0x60;
// Most bytes that one resynchronising call examines or skips.
constexpr std::size_t ResyncWindow = 0xFFFF;

// After such a report the next FPGA time need not follow from the last one, so the caller restarts
// the time check. A report too short to hold a code does not count.
bool ChangesMeasurementSetup(const std::string& report) {
    static const std::string codes[] = {ReportCode(0x7020), ReportCode(0x7022), ReportCode(0x7F51),
                                        ReportCode(0x7FF2), ReportCode(0x7FF8), ReportCode(0x7FF9)};
    return report.size() >= 2 &&
           std::find(std::begin(codes), std::end(codes), report.substr(0, 2)) != std::end(codes);
}

std::string FPGATimeError(std::int32_t expected, std::int32_t found) {
    return "FPGA time Error, expected=" + std::to_string(expected) +
           " found=" + std::to_string(found);
}

} // namespace

// The order matters: a due command step comes first, then a switch to demonstration data, then
// reports left over from an earlier frame, and only then a new frame. Queued reports thus keep
// their place ahead of later frames.
Pramix_Result TPramix_ReportDevice::GetESPReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    if (RunDueCommandStep(text, result))
        return result;
    if (FDevice.DemonstrationData()) {
        Log(FLogID, FName + ".GetESPReport umschalten auf Demodaten");
        FGetReport = &TPramix_ReportDevice::DemoGetReport;
        return DemoGetReport(text);
    }
    if (!FReportQueue.empty()) {
        text = FReportQueue.front();
        FReportQueue.pop_front();
        if (FDevice.LowLevelLog())
            Log(FLogID, FName + ".GetESPReport saved data=" + StrToHex(text));
    } else {
        try {
            result = ESPDecodeFrame(text);
        } catch (const std::exception& e) {
            // The exception is logged and passed on, so the caller still has to handle it.
            LogException(FLogID, FName + ".GetESPReport.Read TransmitReport failed", e);
            throw;
        }
    }
    FinishDecodingPass();
    return result;
}

// Takes one complete frame from the buffer, turns it into zero or more reports, returns the first
// in `text` and queues the rest in order. A frame that yields no report leaves `text` empty with
// Pramix_No_Err.
Pramix_Result TPramix_ReportDevice::ESPDecodeFrame(std::string& text) {
    text.clear();
    tReport frame;
    // Only peeked at, so an incomplete header stays in the buffer for the next call and a bad one
    // can be searched for the next magic.
    const std::string header = FDevice.PeekData(ReportHeaderLength);
    if (header.size() < ReportHeaderLength)
        return ESPFrameIncomplete(nullptr, text);
    if (!ParseReport(frame, header, true))
        return ESPResynchronise(text);
    const std::size_t length = ReportLength(frame);
    // The cast loses nothing: ParseReport has limited ValueCount to 24, so a frame has at most 16
    // + 192 = 208 bytes.
    const std::string bytes = FDevice.DeviceReadShort(static_cast<std::uint8_t>(length));
    if (bytes.size() < length)
        return ESPFrameIncomplete(&frame, text);
    // The first parse read only the header and left Values zero; this one fills them.
    ParseReport(frame, bytes, false);
    // A good frame ends the broken stretch, so the next one is reported again.
    FESP.OutOfStep = false;

    const bool flagVersion = FDevice.FlagVersion();
    if (FDevice.LowLevelLog())
        Log(FLogID, FName + ".GetESPReport " + DumpReportWithValues(frame, flagVersion));
    // Zero means not set. ESPCheckHeartbeat measures from this tick while neither a timestamp nor
    // measurement data has come.
    if (FESP.FirstFrameTick == 0)
        FESP.FirstFrameTick = FDevice.TickCount();

    const std::string converted = ReportToLegacy(frame, flagVersion);
    std::vector<std::string> reports;
    // Each handler decides whether the converted report is passed on, and may put others before or
    // after it.
    if (frame.Type == 'r') {
        ESPTakeTimestamp(frame, converted, reports);
    } else if (frame.Type == 'p' && ReportMessage(frame) == VersionReportCode) {
        ESPTakeVersion(frame, reports);
    } else if (frame.Type == '}') {
        ESPCheckHeartbeat(converted, reports);
    } else if (IsMeasurementReport(frame)) {
        ESPCheckMeasurement(frame, converted, reports);
    } else {
        if (ChangesMeasurementSetup(converted)) {
            ESPRestartTimeCheck();
            // ReferenceClock holds back the missing-data warning of ESPCheckHeartbeat: 0x7FF9 sets
            // it and 0x7FF8 clears it.
            if (frame.Type == 'p' && ReportMessage(frame) == 0x7FF8)
                FESP.ReferenceClock = false;
            if (frame.Type == 'p' && ReportMessage(frame) == 0x7FF9)
                FESP.ReferenceClock = true;
        }
        reports.push_back(converted);
    }
    // An empty report would look to the caller like a call without data, and would hold back the
    // reports behind it.
    std::erase_if(reports, [](const std::string& r) { return r.empty(); });

    // This call is used to return the recovered state, so all reports of the frame are queued, the
    // first included.
    if (FDevice.ErrorCode() == Pramix_No_Err_Recovered) {
        FReportQueue.insert(FReportQueue.end(), reports.begin(), reports.end());
        return CheckDeviceError(text);
    }
    if (!reports.empty()) {
        text = reports.front();
        FReportQueue.insert(FReportQueue.end(), reports.begin() + 1, reports.end());
    }
    return Pramix_No_Err;
}

// `header` is null when not even the header has arrived. Missing bytes alone are no error: the
// result is whatever CheckDeviceError finds.
Pramix_Result TPramix_ReportDevice::ESPFrameIncomplete(const tReport* header, std::string& text) {
    const Pramix_Result result = CheckDeviceError(text);
    if (result != Pramix_No_Err) {
        LogError(FLogID, FName + ".GetESPReport.Header DeviceError(" + Pramix_ResultToStr(result) +
                             ")=" + text);
        // Frames are lost in both cases, so comparing the next FPGA time with the last one would
        // give a false timing error.
        if (result == Pramix_Err_ReceiveBufferOverflow || result == Pramix_DeviceNotConnected)
            ESPRestartTimeCheck();
        if (result == Pramix_DeviceNotConnected) {
            // Forgets the old ticks so that the time without a connection does not count as
            // silence; the next frame sets FirstFrameTick again.
            FESP.FirstFrameTick = 0;
            FESP.LastTimestampTick = 0;
            FESP.LastMeasurementTick = 0;
        }
    }
    if (header != nullptr)
        LogError(FLogID, FName + ".GetESPReport Header=" +
                             DumpReportHeader(*header, FDevice.FlagVersion()));
    return result;
}

Pramix_Result TPramix_ReportDevice::ESPResynchronise(std::string& text) {
    // A stream out of step would stall on the same bytes for ever: skip to
    // the next frame magic, and report the broken stretch once.
    const std::uint32_t held = FDevice.ReceiveBuffer().Count();
    const std::string bytes =
        FDevice.PeekData(static_cast<std::uint32_t>(std::min<std::size_t>(held, ResyncWindow)));
    // Starts at 1 because the rejected header may itself begin with a valid magic, followed by a
    // ValueCount above 24. With no further magic in 100 bytes, 97 are skipped and 3 kept.
    const std::size_t magic = bytes.find(ReportMagic, 1);
    // Without a magic, keep the last bytes: they may begin the next one.
    const std::size_t skip = magic != std::string::npos
                                 ? magic
                                 : bytes.size() - std::min(bytes.size(), ReportMagic.size() - 1);
    // At least one byte goes, so that a repeated call cannot meet the same bytes again.
    SkipBytes(std::max<std::size_t>(skip, 1));
    LogError(FLogID, FName + ".GetESPReport no report header, skipped " + std::to_string(skip) +
                         ": " + StrToHex(bytes.substr(0, std::min<std::size_t>(skip, 64))));
    // Further skips in the same broken stretch are logged but return an empty text without an
    // error.
    if (FESP.OutOfStep)
        return Pramix_No_Err;
    FESP.OutOfStep = true;
    ESPRestartTimeCheck();
    text = "GetESPReport: no report header";
    return Pramix_Err_BadFormat;
}

void TPramix_ReportDevice::ESPTakeTimestamp(const tReport& frame, const std::string& converted,
                                            std::vector<std::string>& reports) {
    const std::int32_t fpgaTime = ReportFPGAtime(frame);
    FTimestampCounter = Report100msCounter(frame);
    // Widened before multiplying, since a 32-bit counter times 100 can overflow 32 bits. Counter
    // 1234 with FPGA time 3400 gives 123400 ms.
    FDeviceMs = std::int64_t{FTimestampCounter} * 100 + fpgaTime % 100;
    // The start of the current 100 ms step, 3400 for a time of 3456. ESPCheckMeasurement counts
    // the steps since then when it makes up timestamps.
    FESP.FPGAOffset = fpgaTime - fpgaTime % 100;
    const std::string values = " FPGAtime=" + std::to_string(fpgaTime) +
                               " 100msCount=" + std::to_string(FTimestampCounter) +
                               " FDeviceMs=" + std::to_string(FDeviceMs);
    // A timestamp off the 100 ms grid is not delivered and does not count as a sign of life,
    // though the counter and offset above are already taken from it.
    if (fpgaTime % 100 != 0) {
        Log(FLogID, FName + ".GetESPReport ersten timestamp ignorieren:" + values);
        ESPRestartTimeCheck();
        return;
    }
    if (FDevice.LowLevelLog())
        Log(FLogID, FName +
                        ".GetESPReport timestamp: FPGAoffset=" + std::to_string(FESP.FPGAOffset) +
                        " 100msCount=" + std::to_string(FTimestampCounter) +
                        " FDeviceMs=" + std::to_string(FDeviceMs));
    // A first timestamp of zero means that the device clock has just started. It is delivered, but
    // LastTimestampTick stays 0, so it does not count against silence; FreshStart later selects
    // the wording of the warning.
    if (FESP.LastTimestampTick == 0 && FDeviceMs == 0) {
        FESP.FreshStart = true;
    } else {
        FESP.LastTimestampTick = FDevice.TickCount();
        FESP.WarningIssued = false;
    }
    reports.push_back(converted);
}

void TPramix_ReportDevice::ESPTakeVersion(const tReport& frame, std::vector<std::string>& reports) {
    // The answer is here, so a version command still waiting at the front need not be sent. This
    // also holds for a repeated or an invalid version text.
    if (!FCmdList.empty() && IsVersionCommand(FCmdList.front())) {
        Log(FLogID, FName + ".GetESPReport version received -> delete version cmd");
        FCmdList.pop_front();
    }
    const std::string report = ReportCode(VersionReportCode) + ReportText(frame);
    if (FVersionReceived) {
        if (FDevice.LowLevelLog())
            Log(FLogID,
                FName + ".GetESPReport Ignore multiple version string: " + StrToHex(report));
        return;
    }
    // FVersionReceived stays false, so the answer to the command written here is evaluated afresh.
    if (!ESPExtractFirmware(report)) {
        LogError(FLogID, FName + ".GetESPReport invalid version string -> send cmd");
        FDevice.DeviceWrite("\x01");
        return;
    }
    const TPramix_VersionInfo& v = FVersion;
    if (v.UserID != TPramix_VersionInfo::NoUserID)
        FDevice.SetCFUserID(v.UserID);
    FDevice.SetESPFirmwareVersion(v.Major, v.Minor);
    FDevice.SetFirmwareVersionNumber(v.FirmwareNumber);
    Log(FLogID, FName + ".GetESPReport version string -> FlagVersion=" +
                    (FDevice.FlagVersion() ? "1" : "0"));
    FESP.MeasIntervalEnd = v.FirmwareNumber > MeasIntervalEndFirmware;
    if (FESP.MeasIntervalEnd)
        Log(FLogID, FName + ".GetESPReport version string -> FPLVMeasIntervalEnd");
    // Optional parts are handed to the device only when the version text contained them, so a
    // missing part does not erase an earlier value.
    if (!v.FPGAVersion.empty())
        FDevice.SetFFPGAVersion(v.FPGAVersion);
    if (v.SerialNumber != -1) {
        FDevice.SetSerialNumberValue(v.SerialNumber);
        // The list is keyed by serial number, so only a device that has stated one is recorded.
        // For a known device AddDeviceInfo just fills the gaps.
        if (const std::optional<TPramix_DeviceInfo> info = FDevice.MakeDeviceInfo()) {
            Log(FLogID, FName + ".GetESPReport add DeviceInfo");
            AddDeviceInfo(DeviceInfoList(), *info);
        }
    }
    // A missing serial number, -1, appears as FFFFFFFF.
    const std::string serial = IntToHex(static_cast<std::uint32_t>(v.SerialNumber), 8);
    Log(FLogID, FName + ".GetESPReport FirmwareVersion=" + std::to_string(v.Major) + "." +
                    std::to_string(v.Minor) + " -> " + std::to_string(v.FirmwareNumber) +
                    " Date=" + v.Date + " Feature=" + IntToHex(v.Feature, 4) +
                    " FPGAVersion=" + v.FPGAVersion + " SerialNumber=0x" + serial + " IP=" + v.IP +
                    " User-ID=" + std::to_string(v.UserID));
    // From now on ESPCheckMeasurement checks the timing, and further version texts are ignored.
    FVersionReceived = true;
    reports.push_back(ReportCode(VersionReportCode) + "VERSION " + v.HardwareText + " / # " +
                      serial + " User " + std::to_string(v.UserID) + " / " + v.FirmwareText +
                      " / HW: " + v.FPGAVersion + " / IP: " + v.IP);
}

// The heartbeat itself is passed on in every case; a warning, when due, is placed in front of it.
void TPramix_ReportDevice::ESPCheckHeartbeat(const std::string& converted,
                                             std::vector<std::string>& reports) {
    const std::uint64_t now = FDevice.TickCount();
    const auto silentSince = [&](std::uint64_t tick) {
        return tick == 0 || now - tick > TESPStreamState::MissingDataMs;
    };
    // Before the first timestamp or measurement, silence is counted from the first frame.
    // Afterwards both kinds must have been missing for longer than MissingDataMs, so either one
    // alone prevents the warning.
    const bool nothingYet = FESP.LastTimestampTick == 0 && FESP.LastMeasurementTick == 0;
    const bool silent =
        nothingYet ? now - FESP.FirstFrameTick > TESPStreamState::MissingDataMs
                   : silentSince(FESP.LastTimestampTick) && silentSince(FESP.LastMeasurementTick);
    if (FESP.WarningIssued || FESP.ReferenceClock || !silent) {
        reports.push_back(converted);
        return;
    }
    LogError(FLogID, FName + ".GetESPReport.Heartbeat: no measurement/timestamp received -> 7FF7");
    const std::string message =
        FESP.FreshStart
            ? "Device does not send measurement data: Please check reference clock and re-power!"
            : "Device does not send measurement data: Please check reference!";
    Log(FLogID, FName + ".GetESPReport: " + message);
    reports.push_back(ReportCode(NoMeasurementDataReportCode) + message);
    reports.push_back(converted);
    // Holds back further warnings until a measurement or a counted timestamp clears it. With the
    // ticks at zero, the next frame starts the waiting time anew.
    FESP.WarningIssued = true;
    FESP.FirstFrameTick = 0;
    FESP.LastTimestampTick = 0;
    FESP.LastMeasurementTick = 0;
}

void TPramix_ReportDevice::ESPCheckMeasurement(const tReport& frame, const std::string& converted,
                                               std::vector<std::string>& reports) {
    // The timing rules depend on the firmware number, so until the version is known the report
    // passes unchecked and does not count as a sign of life.
    if (!FVersionReceived) {
        Log(FLogID, FName + ".GetESPReport no version string -> ignore measurement");
        reports.push_back(converted);
        return;
    }
    FESP.LastMeasurementTick = FDevice.TickCount();
    FESP.WarningIssued = false;
    // The first type is only noted. A later change can bring a new interval, so the next FPGA time
    // must not be compared with the old one.
    if (FESP.ModeRate == TESPStreamState::NoModeRate) {
        FESP.ModeRate = frame.Type;
    } else if (FESP.ModeRate != frame.Type) {
        Log(FLogID, FName + ".GetESPReport ModeRate changed old=" + IntToHex(FESP.ModeRate, 2) +
                        " new=" + IntToHex(frame.Type, 2));
        FESP.ModeRate = frame.Type;
        ESPRestartTimeCheck();
    }
    const int interval = ReportRateMs(frame);
    const std::int32_t firmware = FVersion.FirmwareNumber;
    const bool olderFirmware = firmware < OwnTimestampsFirmware;
    // This firmware range puts the current counter into the measurement frame, so it need not be
    // counted up below.
    if (FESP.MeasIntervalEnd && olderFirmware)
        FTimestampCounter = Report100msCounter(frame);
    std::int32_t fpgaTime = ReportFPGAtime(frame);
    // Times of this type are moved back by one millisecond, across the end of the cycle if need
    // be: 500 becomes 499 and 0 becomes 19999.
    if (frame.Type == OffsetTimeType)
        fpgaTime = fpgaTime == 0 ? FPGACycleMs - 1 : fpgaTime - 1;

    const auto madeTimestamp = [this](std::uint32_t counter) {
        std::string report = TimestampReport(counter);
        if (FDevice.LowLevelLog())
            Log(FLogID, FName + ".GetESPReport create PramixtimestampReport=" + StrToHex(report));
        return report;
    };
    // Kept apart because the order of delivery matters: errors and the timestamp that opens a step
    // precede the measurement, the timestamp that closes one follows it.
    std::vector<std::string> before;
    std::vector<std::string> after;
    if (interval <= 0) {
        // The two unused rates have no interval to check against: the check
        // starts again with the next report that has one.
        ESPRestartTimeCheck();
    } else {
        // Must be read before LastFPGATime is overwritten below.
        const bool restarted = FESP.LastFPGATime == TESPStreamState::TimeCheckRestarted;
        // With MeasIntervalEnd the time is the last millisecond of the interval, so at 100 ms both
        // 99 with it and 100 without it leave remainder 0.
        const std::int32_t remainder = (fpgaTime + (FESP.MeasIntervalEnd ? 1 : 0)) % interval;
        // Only the first time after a restart is checked against the interval grid. At 100 ms
        // without MeasIntervalEnd, 130 leaves 30, so the message expects 100.
        if (restarted && remainder != 0) {
            const std::string message = FPGATimeError(fpgaTime - remainder, fpgaTime);
            LogError(FLogID, FName + ".GetESPReport falscher Startwert: " + message + " ms=" +
                                 std::to_string(interval) + " aInt=" + std::to_string(remainder));
            before.push_back(ReportCode(TimingErrorReportCode) + message);
        }
        if (!restarted) {
            // The modulo carries the check over the end of the cycle: after 19900 at 100 ms the
            // next time is 0.
            const std::int32_t expected = (FESP.LastFPGATime + interval) % FPGACycleMs;
            if (expected != fpgaTime) {
                const std::string message = FPGATimeError(expected, fpgaTime);
                LogError(FLogID, FName + ".GetESPReport: " + message);
                before.push_back(ReportCode(TimingErrorReportCode) + message);
            }
        }
        // Taken over even after an error, so that one gap gives one message and not one for each
        // later frame.
        FESP.LastFPGATime = fpgaTime;
        if (olderFirmware && interval <= LongestTimestampedInterval) {
            if (!FESP.MeasIntervalEnd) {
                // Counts the 100 ms steps since the last offset. From offset 19900 to time 0 the
                // difference is -19900, corrected to 100, so the counter rises by 1. At 50 ms
                // intervals, time 50 after offset 0 adds nothing.
                std::int32_t elapsed = fpgaTime - FESP.FPGAOffset;
                if (elapsed < 0)
                    elapsed += FPGACycleMs;
                FTimestampCounter += static_cast<std::uint32_t>(elapsed / 100);
                FESP.FPGAOffset = fpgaTime - fpgaTime % 100;
                // Only a measurement exactly on a step gets a timestamp, so shorter intervals do
                // not repeat it.
                if (fpgaTime % 100 == 0)
                    before.push_back(madeTimestamp(FTimestampCounter));
            } else if ((fpgaTime + 1) % 100 == 0) {
                // A time ending in 99 completes the step, so the timestamp carries the number of
                // the step about to begin.
                after.push_back(madeTimestamp(FTimestampCounter + 1));
            }
        }
    }
    // A negative value means that no device time is known yet; it is left for ESPTakeTimestamp to
    // set.
    if (FDeviceMs >= 0)
        FDeviceMs = std::int64_t{FTimestampCounter} * 100 + fpgaTime % 100;
    if (ReportFlags(frame) != 0)
        Log(FLogID, FName + ".GetESPReport Flags=" + IntToHex(ReportFlags(frame), 8) +
                        " Data=" + StrToHex(converted));
    // Replaces the contents of `reports`, which the caller passes in empty.
    reports = std::move(before);
    reports.push_back(converted);
    reports.insert(reports.end(), after.begin(), after.end());
}
