#pragma once
// A ColdFire transfer link that records the commands and answers memory
// reads from a map: one at a time, or in flight as a device's stream does,
// in one of the ways a device may answer them. Its clock moves only by its
// pauses.

#include "firmware/ColdFireTransfer.h"
#include "firmware/FirmwareResult.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TFakeLink : public TColdFireTransfer::TLink {
public:
    std::int32_t Write(const std::string& command) override {
        if (FailWritesFrom >= 0 && static_cast<int>(Commands.size()) >= FailWritesFrom)
            return Last = PramixFW::NoConnection;
        Commands.push_back(command);
        return Last = PramixFW::NoError;
    }
    std::string Read(std::uint32_t address, std::uint8_t count) override {
        ReadSizes.push_back(count);
        ReadAddresses.push_back(address);
        // Answers held back arrive now; what has arrived first is taken.
        Tools += std::exchange(Held, std::string());
        Tools += MemoryAt(address, count);
        const std::string data = Tools.substr(0, count);
        Tools.erase(0, data.size());
        Last = data.size() == count ? PramixFW::NoError : PramixFW::ReadError;
        return data;
    }
    // A read in flight: answered into the tools data as the device's answer
    // mode says.
    std::int32_t SendRead(std::uint32_t address, std::uint8_t count) override {
        if (FailWritesFrom >= 0 && static_cast<int>(SentReads.size()) >= FailWritesFrom)
            return Last = PramixFW::NoConnection;
        SentReads.push_back(address);
        SentSizes.push_back(count);
        std::string answer = MemoryAt(address, count);
        const std::size_t index = SentReads.size() - 1;
        switch (Answers) {
        case TAnswers::InOrder:
            break;
        case TAnswers::OneAtATime: // a read while an answer waits is lost
            if (!Tools.empty())
                answer.clear();
            break;
        case TAnswers::Never:
            answer.clear();
            break;
        case TAnswers::SecondLate: // only the second answer comes, after all others
            if (index == 1)
                Held = answer;
            answer.clear();
            break;
        case TAnswers::OneShort:
            if (index == ShortRead)
                answer.pop_back();
            break;
        case TAnswers::RingCleared: // the answers waiting are lost, once
            if (index == ClearedAt && !ClearedOnce) {
                Tools.clear();
                answer.clear();
                Cleared = ClearedOnce = true;
            }
            break;
        }
        Tools += answer;
        return Last = PramixFW::NoError;
    }
    std::string TakeAnswers() override { return std::exchange(Tools, std::string()); }
    bool AnswersLost() override { return std::exchange(Cleared, false); }
    bool ReadsInFlight() const override { return InFlight; }
    bool PasswordReadable() const override { return PasswordReadable_; }
    std::uint64_t TickCount() override { return Clock; }
    void Pause(std::uint32_t ms) override { Clock += ms; }
    std::int32_t LastResult() const override { return Last; }
    std::string DeviceErrorText() const override { return "connection refused"; }
    void Message(const std::string& text, TMessageKind kind) override {
        Messages.push_back({text, kind});
    }
    void Progress(TProgressKind kind, std::int32_t value, const std::string&) override {
        if (kind == pkAdvance) {
            Advanced += value;
            TransmittedSeen = std::max(TransmittedSeen, Transmitted_);
        }
    }
    void ProcessEvents() override {}
    void Log(const std::string&) override {}
    void Separator() override {}
    bool Canceled() const override {
        return CancelAfter >= 0 && static_cast<int>(Commands.size()) >= CancelAfter;
    }
    bool Verbose() const override { return false; }
    void ResetTransmitted() override { Transmitted_ = 0; }
    void AddTransmitted(std::uint32_t bytes) override { Transmitted_ += bytes; }
    std::uint32_t Transmitted() const override { return Transmitted_; }
    void ResetRange() override {
        First = 0xFFFFFFFF;
        Last_ = 0;
    }
    void ExtendRange(std::uint32_t first, std::uint32_t last) override {
        First = std::min(First, first);
        Last_ = std::max(Last_, last);
    }

    std::string MemoryAt(std::uint32_t address, std::uint8_t count) const {
        std::string data;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto byte = Memory.find(address + i);
            if (byte == Memory.end())
                break;
            data += static_cast<char>(byte->second);
        }
        return data;
    }
    bool HasMessage(const std::string& text, TMessageKind kind) const {
        for (const auto& [t, k] : Messages)
            if (t == text && k == kind)
                return true;
        return false;
    }
    bool HasMessageStarting(const std::string& text) const {
        for (const auto& m : Messages)
            if (m.first.rfind(text, 0) == 0)
                return true;
        return false;
    }

    std::vector<std::string> Commands;
    std::vector<std::uint8_t> ReadSizes; // reads one at a time
    std::vector<std::uint32_t> ReadAddresses;
    std::vector<std::uint32_t> SentReads; // reads in flight
    std::vector<std::uint8_t> SentSizes;
    std::string Tools; // answers not yet taken
    std::string Held;  // answers that arrive at the next read one at a time
    enum class TAnswers { InOrder, OneAtATime, Never, SecondLate, OneShort, RingCleared };
    std::size_t ClearedAt = 0; // RingCleared: at this read in flight
    bool Cleared = false;      // the device said it cleared its ring
    bool ClearedOnce = false;
    TAnswers Answers = TAnswers::InOrder;
    std::size_t ShortRead = 0; // OneShort: this read's answer lacks its last byte
    bool InFlight = false;
    bool PasswordReadable_ = true;
    std::uint64_t Clock = 0;
    std::vector<std::pair<std::string, TMessageKind>> Messages;
    std::map<std::uint32_t, std::uint8_t> Memory;
    int FailWritesFrom = -1;
    int CancelAfter = -1;
    std::int32_t Last = PramixFW::NoError;
    std::int64_t Advanced = 0;
    std::uint32_t Transmitted_ = 0;
    std::uint32_t TransmittedSeen = 0; // the most at a progress step
    std::uint32_t First = 0x12345678;
    std::uint32_t Last_ = 0x12345678;
};
