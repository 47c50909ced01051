#pragma once
// What the emulated devices send on their bulk stream: the ColdFire block
// stream (a 32-byte header per block, up to four users multiplexed by the
// user bits of WritePtr) and the ESP frame stream (report frames that carry
// their user number and their position in the device's send ring). Each
// builder keeps the device's send-ring positions, so that the stream it
// makes is continuous unless a test asks for a gap.

#include "device/CDCHeader.h"
#include "device/ESPReport.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TSimColdfireStream {
public:
    static constexpr std::uint32_t BlockSize = 1024;

    // One block of report data (`tools` false) or tools data for `user` (1-4),
    // with extra header flags; the data must fit into one block.
    std::string Block(std::uint8_t user, const std::string& data, std::uint32_t flags = 0,
                      bool tools = false);
    // A block whose header carries no user (WritePtr and ReadPtr 0).
    std::string NoUserBlock(const std::string& data);
    // The block cut into the 64-byte packets of the bulk endpoint.
    static std::vector<std::string> Packets(const std::string& block);
    // The stream address that follows the last block of `user`.
    std::uint32_t Address(std::uint8_t user) const { return FReadPtr[user - 1]; }

private:
    std::string Make(std::uint32_t writePtr, std::uint32_t readPtr, std::uint32_t flags,
                     const std::string& data);
    std::array<std::uint32_t, 4> FReadPtr{};
};

class TSimESPStream {
public:
    // A measurement frame of `user` (1-4) with `values` 8-byte values.
    std::string Measurement(std::uint8_t user, std::uint8_t type, std::uint8_t values,
                            std::uint64_t first = 0);
    // A status frame ('s'): 255 the buffer was cleared (the device's first
    // answer to a login), 254 too many users; below 240 a measurement header.
    std::string Status(std::uint8_t user, std::uint16_t status);
    // A message frame ('p') with its code; 0x7001 answers a version request.
    std::string Message(std::uint8_t user, std::uint16_t message);
    // A text frame ('q', tools data) or stored item ('x') with its text.
    std::string Text(std::uint8_t user, char type, const std::string& text,
                     std::uint16_t word6 = 0);
    // The login confirmation of a user: buffer cleared, then the version.
    std::string Login(std::uint8_t user);
    // The position of the next frame in the send ring.
    std::uint32_t BufferPtr() const { return FBufferPtr; }
    void SetBufferPtr(std::uint32_t pointer) { FBufferPtr = pointer; }

private:
    std::string Frame(tReport& report, std::uint8_t user);
    std::uint32_t FBufferPtr = 0x100;
};
