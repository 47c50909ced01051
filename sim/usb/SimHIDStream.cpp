/*
 * Builds one fixed-size report from a message, cuts it into two packets and carries the running
 * read pointer from call to call.
 */
#include "sim/usb/SimHIDStream.h"

#include <stdexcept>

namespace {

void AppendBigEndian32(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

} // namespace

std::vector<std::string> TSimHIDStream::Report(const std::string& message) {
    if (message.size() > MaxMessage)
        throw std::invalid_argument("HID message longer than one report");
    FReadPtr += static_cast<std::uint32_t>(message.size());
    // A 5-byte message gets the length byte 13 and fills 14 bytes, so 114 bytes of padding follow.
    std::string report(1, static_cast<char>(message.size() + TrailerSize));
    report += message;
    AppendBigEndian32(report, FReadPtr); // everything written was read
    AppendBigEndian32(report, FReadPtr);
    report.resize(ReportSize, '\0');
    return {report.substr(0, PacketSize), report.substr(PacketSize)};
}
