/*
 * Adapts one session and one device to the interface that the ColdFire transfer code works on.
 * Calls are passed through, so the transmitted count and the address range live in the session and
 * outlast the link, which can be built anew for a single step. The link's own state is the count
 * of send buffer clearings it last saw. A new range needs ResetRange before its ExtendRange calls.
 */
#pragma once
// The session as the ColdFire transfer sees it: its command primitives on
// one device, its messages, progress and cancel flag, and its counters.
// Only for the session's own files.

#include "firmware/ColdFireTransfer.h"
#include "firmware/FirmwareClass.h"
#include "firmware/SessionLog.h"

#include <algorithm>
#include <utility>

class TPramixFirmwareClass::TColdFireLink final : public TColdFireTransfer::TLink {
public:
    // Starts from the device's present count, so clearings from before this link are not reported
    // by AnswersLost.
    TColdFireLink(TPramixFirmwareClass& session, TPramix_BaseDevice& device)
        : FSession(session), FDevice(device), FClearings(device.SendBufferClearings()) {}

    std::int32_t Write(const std::string& command) override {
        return FSession.WriteDevice(FDevice, command);
    }
    std::string Read(std::uint32_t address, std::uint8_t count) override {
        return FSession.ReadDevice(FDevice, address, count);
    }
    // Returns the result code of the send, not data: the answer is picked up later through
    // TakeAnswers.
    std::int32_t SendRead(std::uint32_t address, std::uint8_t count) override {
        return FSession.WriteDevice(FDevice, MemoryReadCommand(address, count));
    }
    std::string TakeAnswers() override {
        // A read of one byte also lets a device that reads for itself only
        // when asked (tools context) fetch what has arrived.
        std::string data = FDevice.ToolsRead(1);
        return data.empty() ? data : data + FDevice.ReadAllTools();
    }
    // Compares and stores in one step, so a change is reported once: with 3 seen and 5 now it
    // gives true, and the next call gives false unless another clearing came.
    bool AnswersLost() override {
        const std::uint32_t clearings = FDevice.SendBufferClearings();
        return std::exchange(FClearings, clearings) != clearings;
    }
    bool ReadsInFlight() const override {
        return FDevice.InterfaceKind() != TPramix_InterfaceKind::Pramix_HID;
    }
    bool PasswordReadable() const override { return FSession.AsNetwork(&FDevice) == nullptr; }
    std::uint64_t TickCount() override { return FSession.FEnvironment->TickCount(); }
    void Pause(std::uint32_t ms) override { FSession.Sleep(ms); }
    std::int32_t LastResult() const override { return FSession.FLastResult; }
    std::string DeviceErrorText() const override { return FDevice.ErrorMessage(); }
    void Message(const std::string& text, TMessageKind kind) override {
        FSession.Message(text, kind);
    }
    void Progress(TProgressKind kind, std::int32_t value, const std::string& text) override {
        FSession.Progress(kind, value, text);
    }
    void ProcessEvents() override { FSession.ProcessEvents(); }
    void Log(const std::string& text) override { ::Log(FSession.FLogId, SessionLogPrefix + text); }
    void Separator() override { FSession.Separator(); }
    bool Canceled() const override { return FSession.CancelPending(); }
    bool Verbose() const override { return FSession.FVerbose; }
    void ResetTransmitted() override { FSession.FBytesTransmitted = 0; }
    void AddTransmitted(std::uint32_t bytes) override { FSession.FBytesTransmitted += bytes; }
    std::uint32_t Transmitted() const override { return FSession.FBytesTransmitted; }
    // The inverted range stands for an empty one: the first ExtendRange replaces both ends through
    // min and max.
    void ResetRange() override {
        FSession.FStartAddress = 0xFFFFFFFF;
        FSession.FEndAddress = 0;
    }
    // Keeps a single span, gaps included: 0x1000...0x10FF and then 0x3000...0x30FF leave
    // 0x1000...0x30FF.
    void ExtendRange(std::uint32_t first, std::uint32_t last) override {
        FSession.FStartAddress = std::min(FSession.FStartAddress, first);
        FSession.FEndAddress = std::max(FSession.FEndAddress, last);
    }

private:
    TPramixFirmwareClass& FSession;
    TPramix_BaseDevice& FDevice;
    std::uint32_t FClearings; // the device's clearings seen
};
