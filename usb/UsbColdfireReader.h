#pragma once
// The reader of a ColdFire device's stream: blocks of a 32-byte header
// (TCDCHeaderBlock) and Size payload bytes; the first 64-byte bulk packet
// holds the header, the rest of the block is read in one transfer. One
// read step reads one block, decides from the header which device object it
// belongs to (tools data to the sender of the last tools command, report data
// by the user number in the header, assigning user numbers to objects that
// joined), applies the header's stream flags to that object and writes the
// block's data into its receive or tools buffer.
//
// Runs on the connection thread (or on the owner's thread in tools context).

#include "device/CDCHeader.h"
#include "usb/UsbStreamReader.h"

#include <cstdint>
#include <string>

class TPramix_UsbThread;
class TPramix_UsbUser;

class TPramix_UsbColdfireReader : public TPramix_UsbStreamReader {
public:
    static constexpr std::uint32_t PacketLength = 64;
    static constexpr std::uint32_t PayloadLength = 1024;
    static constexpr std::uint32_t FormatError = 74;

    explicit TPramix_UsbColdfireReader(TPramix_UsbThread& thread);

    // ReadCDCBlock: true when a block was read completely.
    bool ReadStep() override;
    // Routes one complete block (header and payload) as read from the stream.
    void Route(const std::uint8_t* block, std::size_t count);

private:
    struct TBlock {
        TCDCHeaderBlock Header;
        std::string Raw;  // the 32 header bytes as received
        std::string Dump; // DumpCDCHeader
        TPramix_UsbUser* Target = nullptr;
        std::uint32_t User = 255;
        bool Drop = false;
    };

    // Reads the rest of the payload; false (thread ended) on a failed read.
    bool ReadPayload(TBlock& block, std::uint32_t& p);
    bool ParseHeader(TBlock& block, const std::uint8_t* bytes);
    void ChooseTarget(TBlock& block);
    TPramix_UsbUser* AssignWaiting(std::uint32_t user);
    void HeaderEffects(TBlock& block);
    void Deliver(TBlock& block, std::uint32_t p);
    void DeliverReport(TBlock& block, std::string data);
    void InsertReport(TPramix_UsbUser& target, const std::string& report);
    void ReadFailed(TPramix_UsbUser& device, const std::string& message, std::uint32_t error,
                    const std::string& dump, std::uint32_t received);
    void LogBoth(const TPramix_UsbUser* target, const std::string& text, bool error = false);

    TPramix_UsbThread& FThread;
    std::uint8_t FPayload[PayloadLength + PacketLength];
};
