#pragma once
// The report stream of an emulated older HID device on its interrupt IN
// endpoint. Each report of 128 bytes holds the length byte m (the message plus
// an 8-byte trailer), the message, the trailer (the device's write and read
// pointers, 4 bytes each, big-endian), one more byte and zero padding; it
// travels as two packets of 64 bytes. The read pointer advances by the length
// of each message, as the device's does while the host keeps up.

#include <cstdint>
#include <string>
#include <vector>

class TSimHIDStream {
public:
    static constexpr std::size_t ReportSize = 128;
    static constexpr std::size_t PacketSize = 64;
    static constexpr std::size_t TrailerSize = 8;
    // The longest message that fits one report.
    static constexpr std::size_t MaxMessage = ReportSize - 2 - TrailerSize - 1;

    // The packets of the next report carrying `message` (at most MaxMessage bytes).
    std::vector<std::string> Report(const std::string& message);

private:
    std::uint32_t FReadPtr = 0;
};
