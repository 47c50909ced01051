// Decoder of demonstration data: blocks of a 7-byte head (big-endian
// identifier, report code, count) and a payload. Identifier FBFBFBFB carries
// count measurement values of 8 bytes, FBFBFBFC count bytes.
#include "device/ReportDevice.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "device/ReportToLegacy.h"

#include <algorithm>

namespace {

constexpr std::size_t DemoHeadLength = 7;
constexpr std::uint32_t DemoValuesID = 0xFBFBFBFB;
constexpr std::uint32_t DemoBytesID = 0xFBFBFBFC;
constexpr char DemoIDByte = '\xFB';
// Upper bound on what one call with a wrong identifier examines and drops. A longer broken stretch
// takes several calls, each of which returns Pramix_Err_BadFormat.
constexpr std::size_t DemoResyncWindow = 260;
// Feature word of the device that the demonstration data stand for.
constexpr std::uint16_t DemoHardFeature = 0x4005;

} // namespace

// A command step that is due takes the whole call. Otherwise one call delivers at most one block,
// and a block that has not fully arrived gives the result of NoDataResult.
Pramix_Result TPramix_ReportDevice::DemoGetReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    if (RunDueCommandStep(text, result))
        return result;
    if (!FDevice.DemonstrationData()) {
        Log(FLogID, FName + ".DemoGetReport umschalten auf CDC-Daten");
        // Later calls go straight to the other decoder, and this call is completed by it as well.
        FGetReport = &TPramix_ReportDevice::USBGetReport;
        return USBGetReport(text);
    }
    // Decoding sits in a lambda so that each of its early returns still passes through
    // FinishDecodingPass.
    result = [&]() -> Pramix_Result {
        text.clear();
        // The head is only peeked at, because the DeviceRead below fetches it again together with
        // the payload.
        const std::string head = FDevice.PeekData(DemoHeadLength);
        if (head.size() < DemoHeadLength)
            return NoDataResult("DemoGetReport", text);
        const std::uint32_t id = BigEndianWord(head, 0);
        // The cast keeps counts from 128 to 255 positive where char is signed.
        const std::size_t count = static_cast<std::uint8_t>(head[6]);
        if (id != DemoValuesID && id != DemoBytesID) {
            LogError(FLogID, FName + ".DemoGetReport falsche Kennung: " + IntToHex(id, 8));
            // Resynchronise on the next run of identifier bytes after this head.
            const std::uint32_t held = FDevice.ReceiveBuffer().Count();
            const std::string bytes = FDevice.PeekData(
                static_cast<std::uint32_t>(std::min<std::size_t>(held, DemoResyncWindow)));
            // Starting at 1 guarantees progress: a wrong head may itself begin with FB, and
            // finding that byte again would skip nothing.
            const std::size_t next = bytes.find(DemoIDByte, 1);
            const std::size_t skip = next == std::string::npos ? bytes.size() : next;
            if (next != std::string::npos)
                LogError(FLogID, FName + ".DemoGetReport missingKennung überlesen (" +
                                     std::to_string(skip) +
                                     "): " + StrToHex(bytes.substr(0, skip)));
            if (!SkipBytes(skip))
                Log(FLogID, FName + ".DemoGetReport confirmPeekedData failed!");
            text = "DemoGetReport: wrong identifier " + IntToHex(id, 8);
            return Pramix_Err_BadFormat;
        }
        // A count of 3 means 24 payload bytes for measurement values, so 31 with the head, but 3
        // payload bytes for the other identifier.
        const std::size_t payloadLength = id == DemoValuesID ? count * 8 : count;
        const std::string block =
            FDevice.DeviceRead(static_cast<std::uint32_t>(DemoHeadLength + payloadLength));
        if (block.size() < DemoHeadLength + payloadLength)
            return NoDataResult("DemoGetReport", text);
        // The report keeps the code from offsets 4 and 5; the identifier and the count byte are
        // dropped.
        const std::string code = block.substr(4, 2);
        const std::string payload = block.substr(DemoHeadLength);
        std::string report = code + payload;
        if (id == DemoValuesID || code == ReportCode(0x7015) || code == ReportCode(0x7016))
            CheckTimestamps(report, 0);
        if (code == ReportCode(0x7001)) {
            Log(FLogID, FName + ".DemoGetReport " + payload);
            // The feature word does not come from the payload, which is only logged and passed on.
            // FVersion and the device get the same fixed value.
            FVersion.Feature = DemoHardFeature;
            FDevice.SetHardFeature(DemoHardFeature);
        } else if (code == ReportCode(0x7902)) {
            // The result replaces the whole report, including the code in front of the payload.
            report = FDevice.Check7902Report(payload);
            Log(FLogID, FName + ".DemoGetReport -> 7902=" + report);
        }
        text = report;
        return Pramix_No_Err;
    }();
    FinishDecodingPass();
    return result;
}
