// The HID side of the USB device object: its channel, its reports and the
// thread that writes its commands and reads its reports.
#include "usb/UsbDevice.h"

#include "base/HexText.h"
#include "device/AnswerLogText.h"
#include "device/CommandLogText.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace {

constexpr std::uint32_t OpenErrorNumber = 6;
// A failed read with this number or the next one marks the device as no longer connected; other
// numbers stay plain read errors.
constexpr std::uint32_t NoDeviceNumber = 4;
constexpr std::uint32_t IOErrorNumber = 1;
// Two 32-bit pointers of 4 bytes each, the write pointer first, which the device appends to its
// message and counts in the message length.
constexpr std::size_t TrailerLength = 8;

// The bytes 00 00 12 34 give 0x1234. The cast to an unsigned byte is needed: where char is signed,
// a byte from 0x80 up would otherwise set all higher bits. The caller makes sure that four bytes
// exist from the given position.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

} // namespace

// Opens and resets the device as one step: if either throws, the channel is dropped again, so a
// non-null FHIDChannel stands for a completed open. Exceptions end here and become the system
// error of this object.
bool TPramix_UsbDevice::HIDOpen() {
    try {
        FHIDChannel = std::make_unique<TPramix_LibUsbDeviceHID>(
            LogID(), Identity().VendorID, Identity().ProductID, Identity().SerialNumber);
        try {
            FHIDChannel->Handle().ResetDevice();
            Log(LogID(), "LibUsb Pramix_HID device reset");
        } catch (const std::exception& e) {
            LogException(LogID(), "LibUsb Pramix_HID device reset", e);
            // Passed on to the outer handler, so that a failed reset fails the whole open.
            throw;
        }
        // The report buffer gets the size of a full input report before the first read. The read
        // pointer is forgotten too, since the first report after an open has no predecessor to be
        // compared with.
        FHIDReport.assign(FHIDChannel->InputReportLength(), '\0');
        FLastHIDReadPtr = NoHIDReadPtr;
        ClearError();
        return true;
    } catch (const std::exception& e) {
        FHIDChannel.reset();
        SetSystemError(OpenErrorNumber,
                       "Error open Pramix device \"" + GetDeviceLabel() + "\": " + e.what());
        // Repeated failures are logged once until ClearError resets the flag.
        if (!FHIDOpenErrorLogged)
            LogError(LogID(), "### " + ErrorMessage() + " ###");
        FHIDOpenErrorLogged = true;
        return false;
    }
}

// The HID thread must not be running here, as its callbacks use the channel and the report buffer.
// ClosePort ends the thread first, and HIDCheckReceiveState recovers only once it is suspended.
bool TPramix_UsbDevice::HIDClose() {
    if (FHIDChannel != nullptr) {
        FHIDChannel.reset();
        Log(LogID(), "HID Device closed " + GetDeviceLabel());
    }
    FHIDReport.clear();
    return true;
}

void TPramix_UsbDevice::HIDStartThread() {
    // A suspended thread is resumed as it is; one that is not suspended is destroyed and built
    // anew.
    if (FHIDThread != nullptr && !FHIDThread->Suspended())
        FHIDThread.reset();
    if (FHIDThread == nullptr) {
        // The callbacks capture this object, so the thread has to end before the object does. The
        // chunk size is one less than a report because HIDWriteReport puts a zero byte in front.
        FHIDThread = std::make_unique<THIDThread>(
            LogID(), ReceiveBuffer(),
            [this](std::string& message) { return HIDReadReport(message); },
            [this](const std::string& chunk) { return HIDWriteReport(chunk); },
            TPramix_LibUsbDeviceHID::ReportLength - 1);
    } else {
        FHIDThread->Resume();
    }
}

void TPramix_UsbDevice::HIDCloseThread() {
    if (FHIDThread == nullptr)
        return;
    Log(LogID(), "UsbDevice.HIDCloseThread");
    FHIDThread->Terminate();
    // Gives the thread up to 10 * 100 ms to finish before the long wait is logged.
    for (int i = 0; i < 10 && !FHIDThread->Finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!FHIDThread->Finished()) {
        // A read in progress ends with its transfer's time-out; the thread is
        // waited for rather than killed, so that nothing it uses is freed under it.
        Log(LogID(), "UsbDevice.HIDCloseThread: KillThread");
        LogError(LogID(), "### HID thread terminated ###");
    }
    Log(LogID(), "UsbDevice.HIDCloseThread: HIDThread.Free");
    FHIDThread.reset();
}

// Reads into FHIDReport from its start and returns the byte count, with 0 standing for failure. A
// later read overwrites the buffer, so callers copy what they need first.
std::uint32_t TPramix_UsbDevice::HIDReadOneReport() {
    const std::uint32_t length = FHIDChannel->InputReportLength();
    std::uint32_t count = 0;
    if (FHIDChannel->Read(FHIDReport, length, count))
        return count;
    const std::uint32_t number = FHIDChannel->SystemLastError();
    SetSystemError(number, "HIDReadOneReport: Read failed");
    LogError(LogID(), "### " + ErrorMessage() + " ###");
    LogError(LogID(), "### BytesToRead=" + std::to_string(length) +
                          ", BytesRead=" + std::to_string(count) + " ###");
    if (number == NoDeviceNumber || number == IOErrorNumber)
        SetDeviceNotConnected();
    return 0;
}

// Turns one or more raw reports into a message of length byte and data, with the pointers split
// off. In a report, byte 0 is skipped, byte 1 is the length m, then come m bytes and one closing
// byte. With n = 65 and m = 62, the message takes bytes 1 to 55 and the trailer bytes 56 to 63.
bool TPramix_UsbDevice::HIDReadReport(std::string& message) {
    if (FHIDChannel == nullptr)
        return false;
    const std::uint32_t n = HIDReadOneReport();
    if (n == 0) {
        if (LowLevelLog())
            Log(LogID(),
                "###################   HIDReadReport: 0 Bytes read   #####################");
        return false;
    }
    // Nine bytes or fewer cannot hold the length and the eight pointer bytes along with the outer
    // bytes. The check also keeps the subtractions below from wrapping round.
    if (n <= TrailerLength + 1) {
        LogError(LogID(),
                 "################### unexpected byte count, expected=" + std::to_string(n) +
                     ", got=" + IntToHex(FLastHIDReadPtr, 4) +
                     " new=" + std::to_string(FHIDReport.size()) + " #####################");
        return false;
    }
    const std::uint32_t m = static_cast<std::uint8_t>(FHIDReport[1]);
    std::string trailer;
    // The message goes on in further reports. With n = 65 and m = 100 the first report gives 63
    // bytes and the second another 63; the sum is cut to 101, the length byte and 100 more. The
    // last 8 are the trailer, which leaves 92 data bytes.
    if (m > n - 3) {
        Log(LogID(), "####   HIDReadReport: read more than one report usb_len=" +
                         std::to_string(m) + "(0x" + IntToHex(m, 2) + ")");
        message = FHIDReport.substr(1, n - 2);
        while (message.size() < m + 1) {
            const std::uint32_t next = HIDReadOneReport();
            // Stops at a failed read, and also at a single byte, for which next - 2 would wrap
            // round.
            if (next < 2)
                break;
            message += FHIDReport.substr(1, next - 2);
        }
        message.resize(std::min<std::size_t>(message.size(), m + 1));
        trailer =
            message.substr(message.size() - std::min<std::size_t>(message.size(), TrailerLength));
        message.resize(message.size() - trailer.size());
        Log(LogID(), "#### counter cleared, data=" + AnswerLengthText(message.size()));
    } else {
        // The message is followed by the device's write and read pointers.
        message = FHIDReport.substr(1, m + 1 - std::min<std::uint32_t>(m, TrailerLength));
        trailer = FHIDReport.substr(message.size() + 1, TrailerLength);
    }
    if (!ContextTool()) {
        const std::string dump = StrToHex(FHIDReport.substr(0, n));
        // Compares the whole raw report, pointers included, so equal data at a new stream position
        // is not taken for a repeat.
        FHIDRepeatedReport = dump == FLastReportHex;
        if (FHIDRepeatedReport && LowLevelLog())
            Log(LogID(), "################### duplicated string #####################");
        FLastReportHex = dump;
    }
    if (trailer.size() == TrailerLength) {
        const std::uint32_t writePtr = BigEndian32(trailer, 0);
        const std::uint32_t readPtr = BigEndian32(trailer, 4);
        // The read pointer should have moved on by the data bytes, m - 8. With m = 62 and an old
        // value of 0x0010, the new one is 0x0046, and 0x46 - 62 + 8 gives 0x10 again. The mask
        // lets the 16-bit count wrap. A mismatch is only logged and the message is still
        // delivered.
        if (FLastHIDReadPtr != NoHIDReadPtr &&
            ((readPtr - m + TrailerLength) & 0xFFFF) != FLastHIDReadPtr && LowLevelLog())
            Log(LogID(),
                "################### unexpected counter! old=" + IntToHex(FLastHIDReadPtr, 4) +
                    " neu=" + IntToHex(readPtr, 8) + " #####################");
        FLastHIDReadPtr = readPtr & 0xFFFF;
        if (LowLevelLog())
            Log(LogID(), "####   HIDReadReport: Schreibzeiger/Lesezeiger: " +
                             IntToHex(writePtr, 8) + " " + IntToHex(readPtr, 8));
    }
    // True when a single report held exactly the message: m bytes plus the three bytes around
    // them. HIDReadDirect needs it to judge an empty report.
    FHIDReportComplete = n == m + 3;
    // The device's length included the trailer; the receiver gets the count of data bytes, so 62
    // becomes 54.
    message[0] = static_cast<char>(message.size() - 1);
    return true;
}

// Collects messages without their length bytes until n bytes are there or a read fails, so the
// result can be shorter than n. The last message is cut to the room that is left.
std::string TPramix_UsbDevice::HIDReadDirect(std::uint32_t n) {
    std::string result;
    std::string message;
    while (result.size() < n && HIDReadReport(message)) {
        std::string bytes = message.substr(1);
        FHIDEmptyReport = FHIDReportComplete &&
                          std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
        bytes.resize(std::min<std::size_t>(bytes.size(), n - result.size()));
        result += bytes;
    }
    return result;
}

// Puts the length byte in front and sends the command in pieces of ReportLength - 1 bytes. The
// last piece is filled with zeros: a command of 3 bytes goes out as 03, its bytes and zeros up to
// the full size.
bool TPramix_UsbDevice::HIDWrite(const std::string& bytes) {
    if (LowLevelLog())
        Log(LogID(), "#### HIDWrite: " + CommandLogHex(bytes) + " ###");
    const std::size_t chunk = TPramix_LibUsbDeviceHID::ReportLength - 1;
    FHIDWriteData += static_cast<char>(bytes.size() & 0xFF) + bytes;
    bool result = true;
    while (result && !FHIDWriteData.empty()) {
        if (FHIDWriteData.size() < chunk)
            FHIDWriteData.resize(chunk, '\0');
        result = HIDWriteReport(FHIDWriteData.substr(0, chunk));
        if (!result)
            LogError(LogID(), "#### HIDWrite failed: " + CommandLogHex(bytes) + " ###");
        FHIDWriteData.erase(0, chunk);
    }
    if (result)
        Log(LogID(), "{" + CommandLogHex(bytes) + "}");
    return result;
}

// The zero byte in front makes a full chunk exactly one report long. Serves both as the HID
// thread's write callback and for the direct writes of tools context.
bool TPramix_UsbDevice::HIDWriteReport(const std::string& bytes) {
    const std::string report = '\0' + bytes;
    std::uint32_t written = 0;
    const bool ok = FHIDChannel != nullptr && FHIDChannel->Write(report, written);
    // A write that was accepted but moved fewer bytes than the report has counts as failed too.
    // Without a channel there is no system error to ask for, so the open error stands in.
    if (!ok || written < report.size()) {
        SetSystemError(FHIDChannel != nullptr ? FHIDChannel->SystemLastError() : OpenErrorNumber,
                       "HIDWriteReport: Write(" + std::to_string(bytes.size()) + " bytes)  failed");
        LogError(LogID(), "### " + ErrorMessage() + " ###");
        if (ok)
            LogError(LogID(), "BytesToWrite=" + std::to_string(report.size()) +
                                  ", BytesWritten=" + std::to_string(written));
        return false;
    }
    if (LowLevelLog())
        // A report may hold any piece of a command, the password too: its
        // command is logged, the report only by its length.
        Log(LogID(), "#### HIDWriteReport: --> " + std::to_string(report.size()) + " bytes");
    return true;
}
