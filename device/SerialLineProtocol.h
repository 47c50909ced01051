#pragma once
// State of the half-duplex serial line protocol (TPramix_ReportDevice::
// SerialGetReport and ProcessCommandSerial). A frame on the line is the length
// byte, the report bytes and the checksum, escaped like the USB frames, then
// the end byte BD or BF, which the host answers: the end byte itself accepts
// the frame, the end byte with bit 0 cleared rejects it, and BC alone polls
// the device after a silence. A command is sent byte by byte, each byte
// echoed by the device; its first byte takes the place of an acknowledgment.

#include <cstdint>
#include <string>

struct TSerialLineState {
    static constexpr std::size_t MaxFrameLength = 260;
    static constexpr std::uint8_t PollByte = 0xBC;
    static constexpr std::uint64_t PollAfterMs = 1000;

    // Unescaped bytes of the frame being received, with their running sum.
    std::string Frame;
    std::uint8_t Sum = 0;
    // -4 after an escape byte, else 0.
    int Correction = 0;
    // The last unescaped byte: the claimed checksum when the frame ends.
    std::uint8_t LastDataByte = 0;
    std::uint8_t LastEndByte = 0;
    // The answer to the last frame.
    std::uint8_t AckByte = 0;
    // Tick count of the last byte received or poll sent; 0 = never.
    std::uint64_t LastActivity = 0;
    // The command being sent, the 1-based index of its byte last sent, and
    // the echo received so far.
    std::string Command;
    std::size_t NextIndex = 1;
    std::string Echo;
};
