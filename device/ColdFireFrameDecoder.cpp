// Decoder of the framed text stream of ColdFire devices (USB and network).
// One report on the wire:
//   start byte BF or BD | E: escape count | L: length (Lv = L, or L + 256 when
//   L < 4) | Lv + E - 1 bytes: Lv - 2 report bytes and a checksum, escaped.
// The start byte of a report is also the end of the one before. Bytes BC to BF
// never appear unescaped inside a frame: v is sent as BC followed by v + 4. The
// report bytes and the checksum sum to 0 modulo 256 (only the low 7 bits when
// the first report byte has bit 7 set).
#include "device/ReportDevice.h"

#include "base/HexText.h"

namespace {

constexpr std::uint8_t EscapeByte = 0xBC;
constexpr std::uint8_t IllegalByte = 0xBE;
constexpr std::uint8_t StartBD = 0xBD;
constexpr std::uint8_t StartBF = 0xBF;
// Undoes the sender's shift: BF travels as BC C3, and C3 - 4 gives BF again.
constexpr int EscapeCorrection = -4;

bool IsStartByte(std::uint8_t byte) {
    return byte == StartBF || byte == StartBD;
}

std::uint8_t At(const std::string& bytes, std::size_t i) {
    // The cast keeps bytes from 80 up positive where char is signed; otherwise comparisons with
    // the marker constants would fail.
    return static_cast<std::uint8_t>(bytes[i]);
}

std::size_t LengthValue(std::uint8_t l) {
    // Lengths therefore run from 4 to 259: L = 2 stands for 258, L = 4 for itself.
    return l < 4 ? l + 256u : l;
}

} // namespace

Pramix_Result TPramix_ReportDevice::USBGetReport(std::string& text) {
    Pramix_Result result = Pramix_No_Err;
    // A command step that is due goes first, and when it yields a result no frame is read in this
    // call.
    if (RunDueCommandStep(text, result))
        return result;
    if (FDevice.DemonstrationData()) {
        Log(FLogID, FName + ".USBGetReport umschalten auf Demodaten");
        // Replacing the FGetReport pointer makes later calls through it go straight to the other
        // reader; this call is answered by that reader too.
        FGetReport = &TPramix_ReportDevice::DemoGetReport;
        return DemoGetReport(text);
    }
    if (FDevice.PeerType() == TPramix_PeerType::ptESP) {
        Log(FLogID, FName + ".USBGetReport umschalten auf ESP");
        FGetReport = &TPramix_ReportDevice::GetESPReport;
        return GetESPReport(text);
    }
    try {
        result = USBDecodeFrame(text);
    } catch (const std::exception& e) {
        LogException(FLogID, FName + ".USBGetReport.ReadReport", e);
        throw;
    }
    FinishDecodingPass();
    return result;
}

Pramix_Result TPramix_ReportDevice::USBDecodeFrame(std::string& text) {
    text.clear();
    std::uint8_t byte = 0;
    if (FIgnoreNextBF) {
        // The flag stays set while no byte has arrived, so the closing start byte of the previous
        // report is still expected on the next call.
        if (!FDevice.PeekByte(byte))
            return NoDataResult("USBGetReport", text);
        FIgnoreNextBF = false;
        if (IsStartByte(byte))
            FDevice.Skip(1);
        else if (FRawLogging)
            Log(FLogID, FName + ".USBGetReport.ignoreNextBF: NICHT überlesen=" + IntToHex(byte, 2));
    }
    if (FMissingBF) {
        std::string skipped;
        // Resynchronises after a framing error by discarding bytes up to and including the next
        // start byte. If the data run out first, FMissingBF stays set and the search goes on in
        // the next call.
        while (FDevice.PeekByte(byte)) {
            FDevice.Skip(1);
            if (IsStartByte(byte)) {
                FMissingBF = false;
                break;
            }
            skipped += static_cast<char>(byte);
        }
        LogError(FLogID, FName + ".USBGetReport.missingBF überlesen (" +
                             std::to_string(skipped.size()) + "): " + StrToHex(skipped));
        if (FMissingBF)
            return NoDataResult("USBGetReport", text);
    }

    const std::string escLen = FDevice.PeekData(2);
    if (escLen.size() < 2)
        return NoDataResult("USBGetReport", text);
    const std::size_t escapes = At(escLen, 0);
    const std::size_t length = LengthValue(At(escLen, 1));
    // E and L themselves plus Lv + E - 1 bytes. With L = 5 and E = 1 that is 7: two head bytes,
    // three report bytes, the checksum and one escape byte.
    const std::size_t frameSize = length + escapes + 1;
    const std::string frame = FDevice.PeekData(static_cast<std::uint32_t>(frameSize));
    // Up to here the frame has only been peeked at, so an incomplete one stays queued and is
    // decoded from its start again later.
    if (frame.size() < frameSize)
        return NoDataResult("USBGetReport", text);
    // The two peeks are separate calls, and the queue may have changed between them. Nothing is
    // consumed and the empty text tells the caller that no report came.
    if (frame.compare(0, 2, escLen) != 0) {
        LogError(FLogID, FName + ".USBGetReport.escLenStr(" + StrToHex(escLen) +
                             ") stimmt nicht mehr. Wurde Puffer gelöscht? s=" +
                             StrToHex(frame.substr(0, 2)));
        return Pramix_No_Err;
    }

    // Walk the escaped bytes after E and L.
    std::string unescaped;
    std::uint8_t sum = 0;
    int correction = 0;
    std::size_t walked = 0;
    Pramix_Result result = Pramix_No_Err;
    bool good = false;
    for (std::size_t i = 2; i < frameSize; ++i) {
        const std::uint8_t b = At(frame, i);
        ++walked;
        if (b == EscapeByte) {
            correction = EscapeCorrection;
        } else if (b == IllegalByte) {
            LogError(FLogID, FName + ".USBGetReport.unerlaubtes $BE empfangen ! ####");
            Log(FLogID, FName + ".USBGetReport.bisher verarbeitet($BE): " +
                            StrToHex(frame.substr(0, i + 1)));
            result = FramingError("GetReport: received illegal $BE", text, false);
            // The stream position is no longer known after this byte, so the next call must search
            // for a start byte.
            FMissingBF = true;
            break;
        } else if (IsStartByte(b)) {
            LogError(FLogID,
                     FName + ".USBGetReport.USB unerwartetes $BF, $BD empfangen ! ###############");
            Log(FLogID, FName + ".USBGetReport.bisher verarbeitet($BF/$BD): " +
                            StrToHex(frame.substr(0, i + 1)));
            // The unexpected byte is the start byte of the next report.
            result = FramingError("GetReport: unexpected end character received", text, true);
            break;
        } else {
            const auto value = static_cast<std::uint8_t>(b + correction);
            unescaped += static_cast<char>(value);
            sum = static_cast<std::uint8_t>(sum + value);
            correction = 0;
        }
        if (i + 1 == frameSize) {
            const bool highBit = !unescaped.empty() && (At(unescaped, 0) & 0x80) != 0;
            // At least one report byte and the checksum are required. Report bytes 10 20 with
            // checksum D0 add up to 0x100, which is 0 in eight bits. With bit 7 set in the first
            // report byte, a sum of 80 passes as well.
            good = unescaped.size() >= 2 && (sum == 0 || (highBit && (sum & 0x7F) == 0));
            if (!good) {
                const std::uint8_t claimed =
                    unescaped.empty() ? 0 : At(unescaped, unescaped.size() - 1);
                LogError(FLogID,
                         FName + ".USBGetReport.CHK error: Len=" + std::to_string(length) +
                             " ChkFound=" + IntToHex(static_cast<std::uint8_t>(sum - claimed), 2) +
                             " ChkClaimed=" + IntToHex(claimed, 2));
                Log(FLogID, FName + ".USBGetReport.bisher verarbeitet(CheckSum): " +
                                StrToHex(frame.substr(0, i + 1)));
                result = FramingError("GetReport: CheckSum error", text, true);
                FMissingBF = true;
            }
        }
    }
    // Consumes E, L and the bytes walked, including the one that stopped the loop; the rest of a
    // broken frame stays queued. At most 515 bytes are skipped, which fits 16 bits.
    FDevice.Skip(static_cast<std::uint16_t>(2 + walked));
    if (!good)
        return result;

    std::string report = unescaped.substr(0, unescaped.size() - 1);
    FIgnoreNextFormatError = false;
    CheckTimestamps(report, 0);
    if (!FDevice.PeekByte(byte)) {
        // The closing start byte has not arrived yet. The report is delivered without waiting for
        // it, and the next call removes it before reading E and L.
        FIgnoreNextBF = true;
        Log(FLogID, FName + ".USBGetReport.ignoreNextBF");
    } else if (IsStartByte(byte)) {
        FDevice.Skip(1);
    } else {
        LogError(FLogID, FName + ".USBGetReport nächstes Zeichen kein BF: " + IntToHex(byte, 2));
    }
    if (!TakeColdFireVersion("USBGetReport", report))
        report.clear();
    LogRawReport(frame);
    text = report;
    return Pramix_No_Err;
}

Pramix_Result TPramix_ReportDevice::FramingError(const char* message, std::string& text,
                                                 bool swallowable) {
    // An error reported by the device takes precedence over the framing error and leaves
    // FIgnoreNextFormatError untouched.
    const Pramix_Result deviceError = CheckDeviceError(text);
    if (deviceError != Pramix_No_Err)
        return deviceError;
    if (swallowable && FIgnoreNextFormatError) {
        Log(FLogID, FName + ".USBGetReport.IgnoreNextFormatError");
        // The permission covers one error only; a good frame cancels it too.
        FIgnoreNextFormatError = false;
        text.clear();
        return Pramix_No_Err;
    }
    text = message;
    return Pramix_Err_BadFormat;
}
