#pragma once
// Cuts the data stream of a network device into ColdFire blocks or ESP report
// frames and delivers their data into the device's receive buffer or tools
// buffer. Runs on the data server's connection thread; keeps the bytes of an
// incomplete block or frame for the next pass.

#include <atomic>
#include <cstdint>
#include <string>

class TPramix_NetworkDevice;
struct TCDCHeaderBlock;
struct tReport;

class TPramix_NetStreamParser {
public:
    explicit TPramix_NetStreamParser(TPramix_NetworkDevice& device) : FDevice(device) {}

    // The remaining bytes of the last pass in front of `bytes`.
    std::string TakeRemaining(const std::string& bytes);
    void ParseColdFireStream(std::string bytes);
    void ParseESPStream(const std::string& bytes);
    // Forgets remaining bytes and the last block (a new data connection).
    void Reset();
    // The bytes of an incomplete block or frame kept for the next pass.
    const std::string& RemainingData() const { return FRemainingData; }

    // The port was reopened (by the recovery, or on request after a day): the
    // next complete ColdFire block is checked against the stream address.
    void MarkReconnected(bool requested);
    void ClearReconnected() { FReconnected = false; }
    bool Reconnected() const { return FReconnected; }

    // The largest payload a ColdFire block can carry: the device's send ring
    // from which it is taken. A larger Size is a format error.
    static std::uint32_t MaxColdFireBlockSize(const TCDCHeaderBlock& header);

private:
    // Writes report data into the receive buffer; on overflow clears it and writes again.
    void Deliver(const std::string& data, bool insert);
    void LogStreamData(const std::string& bytes);
    void ClearReceiveBuffer(const char* logText);
    // The block repeats data already received (after a reopen); false: deliver it.
    bool CheckAfterReconnect(std::uint32_t readPtr, std::uint32_t byteCount, bool consistent,
                             bool bufferCleared);
    void HandleESPFrame(const tReport& frame, const std::string& bytes);
    void ConfirmByMeasurement(std::uint16_t oldHeader, std::uint16_t newHeader);

    TPramix_NetworkDevice& FDevice;
    std::string FRemainingData;
    std::string FLastBlockDump;
    std::uint32_t FStreamAddress = 0;
    std::atomic<bool> FReconnected = false;
    std::atomic<bool> FRequestedReconnect = false;
};
