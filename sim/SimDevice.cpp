#include "sim/SimDevice.h"

#include "sim/SimFrames.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

constexpr std::uint32_t ScrambleMask = 0x5A3C96E1;

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char digits[4];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X",
                      static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        text += digits;
    }
    return text;
}

TSimAnswer Reply(std::string bytes) {
    TSimAnswer answer;
    answer.Bytes = std::move(bytes);
    return answer;
}

} // namespace

std::string TSimEndpoint::Text() const {
    return std::to_string(Address[0]) + "." + std::to_string(Address[1]) + "." +
           std::to_string(Address[2]) + "." + std::to_string(Address[3]) + ":" +
           std::to_string(Port);
}

TSimDevice::TSimDevice(TSimOptions options)
    : FOptions(std::move(options)), FConfig(FOptions.Peer == TSimPeer::ESP, FOptions.SerialNumber,
                                            FOptions.Address, FOptions.Password.value_or(0)),
      FBusyLeft(FOptions.BusyAnswers), FRefusedDisconnectsLeft(FOptions.RefusedDisconnects) {
    if (FOptions.TooManyUsers)
        for (std::uint8_t i = 0; i < 4; ++i)
            FSlots[i] = {true, {{10, 0, 0, static_cast<std::uint8_t>(20 + i)}, 4000}};
}

bool TSimDevice::Answering() const {
    std::lock_guard<std::mutex> guard(FLock);
    return NowMs() >= FPausedUntil;
}

std::string TSimDevice::ScrambledPassword(std::uint32_t password) {
    const std::uint32_t word = password ^ ScrambleMask;
    std::string bytes;
    sim::PutBigEndian(bytes, word, 4);
    for (int i = 3; i >= 0; --i)
        bytes += static_cast<char>(~static_cast<std::uint8_t>(bytes[i]));
    return bytes;
}

std::string TSimDevice::VersionText(std::uint8_t user) const {
    char serial[16];
    std::snprintf(serial, sizeof(serial), "%08X", FOptions.SerialNumber);
    if (FOptions.Peer == TSimPeer::ColdFire)
        return "VERSION PLV: 120 UCF 2024-06-03 SIM / 240101.01 / " + std::string(serial) + " / " +
               FOptions.Address + " / User " + std::to_string(user);
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(FOptions.Address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    char ip[16];
    std::snprintf(ip, sizeof(ip), "%02X%02X%02X%02X", d & 0xFF, c & 0xFF, b & 0xFF, a & 0xFF);
    return "PLV-SIM / " + std::string(serial) + " " + std::to_string(user) +
           " / FW: X-1.14 2024-06-03 / HW: 240101.01 / IP: " + ip;
}

void TSimDevice::Note(const std::string& line) {
    FRequests.push_back(line);
}

int TSimDevice::FindSlot(const TSimEndpoint& endpoint) const {
    for (int i = 0; i < 4; ++i)
        if (FSlots[i].Used && FSlots[i].Endpoint == endpoint)
            return i;
    return -1;
}

std::string TSimDevice::UserTable() const {
    std::string table;
    for (const TSlot& slot : FSlots)
        table += slot.Used ? std::string(slot.Endpoint.Address.begin(), slot.Endpoint.Address.end())
                           : std::string(4, '\0');
    return table;
}

TSimAnswer TSimDevice::Connect(int userDigit, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    Note("CONNECT " + std::to_string(userDigit + 1) + " " + endpoint.Text());
    if (FindSlot(endpoint) >= 0)
        return Reply("sv\r\n");
    int slot = -1;
    if (userDigit >= 0 && userDigit < 4) {
        if (!FSlots[userDigit].Used)
            slot = userDigit;
    } else {
        for (int i = 0; i < 4 && slot < 0; ++i)
            if (!FSlots[i].Used)
                slot = i;
    }
    if (slot < 0)
        return Reply("ab\r\n" + UserTable());
    FSlots[slot] = {true, endpoint};
    const auto user = static_cast<std::uint8_t>(slot + 1);
    TStream& stream = FStreams[user];
    stream.Started = false;
    // An ESP device greets a new user with its version; a ColdFire device
    // waits for the version command.
    if (FOptions.Peer == TSimPeer::ESP)
        stream.Queued += sim::ESPTextFrame('p', 0x7001, user, VersionText(user));
    return {"ok\r\n", true, false, user, endpoint};
}

TSimAnswer TSimDevice::Disconnect(int userDigit, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    Note("DISCONN " + std::to_string(userDigit + 1) + " " + endpoint.Text());
    if (FRefusedDisconnectsLeft > 0) {
        --FRefusedDisconnectsLeft;
        return Reply("er\r\n");
    }
    int slot = userDigit >= 0 && userDigit < 4 && FSlots[userDigit].Used &&
                       FSlots[userDigit].Endpoint == endpoint
                   ? userDigit
                   : FindSlot(endpoint);
    if (slot < 0)
        return Reply("ok\r\n");
    FSlots[slot].Used = false;
    FStreams.erase(static_cast<std::uint8_t>(slot + 1)); // a new login starts a new stream
    return {"ok\r\n", false, true, static_cast<std::uint8_t>(slot + 1), endpoint};
}

TSimAnswer TSimDevice::Try(int userDigit, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    Note("TRYBABY " + std::to_string(userDigit + 1) + " " + endpoint.Text());
    return Reply(FindSlot(endpoint) >= 0 ? "ok\r\n" : "nc\r\n");
}

bool TSimDevice::TakeBusy() {
    if (FBusyLeft == 0)
        return false;
    --FBusyLeft;
    return true;
}

void TSimDevice::QueueReport(std::uint8_t user, const std::string& report, bool tools) {
    TStream& stream = FStreams[user];
    if (FOptions.Peer == TSimPeer::ESP)
        stream.Queued += report;
    else if (tools)
        stream.QueuedTools += report;
    else
        stream.Queued += sim::FrameColdFireReport(report);
}

TSimAnswer TSimDevice::Command(const TSimEndpoint& endpoint, const std::string& command) {
    std::lock_guard<std::mutex> guard(FLock);
    const bool login = command.size() >= 2 && command[0] == '\x85' && command[1] == '\x12';
    Note("CMD " + (login ? std::string("8512 <password>") : Hex(command)));
    if (TakeBusy())
        return Reply("bu\r\n");
    const int slot = FindSlot(endpoint);
    if (slot < 0)
        return Reply("nc\r\n");
    const auto user = static_cast<std::uint8_t>(slot + 1);
    const bool esp = FOptions.Peer == TSimPeer::ESP;
    const auto first = static_cast<std::uint8_t>(command.empty() ? 0 : command[0]);
    if ((first & 0x80) != 0 && first != 0x85 && (first < 0xBC || first > 0xBF))
        FStreams[user].Fresh = true; // the device restarts its stream, marked "buffer cleared"
    if (command == std::string(1, '\x01') || command == std::string(1, '\x81')) {
        const std::string text = VersionText(user);
        QueueReport(user, esp ? sim::ESPTextFrame('p', 0x7001, user, text) : "\x70\x01" + text,
                    false);
    } else if (login) {
        const bool accepted =
            !FOptions.RefuseLogin &&
            (!FOptions.Password || command.substr(2) == ScrambledPassword(*FOptions.Password));
        if (!accepted)
            return Reply("pw\r\n");
    } else if (command == std::string("\x85\x42\x01", 3)) {
        QueueReport(user, esp ? sim::ESPTextFrame('q', 0, user, UserTable()) : UserTable(), true);
    } else if (const auto config = FConfig.Command(command)) {
        if (config->Refused)
            return Reply("er\r\n");
        if (!config->Data.empty())
            QueueReport(user,
                        esp ? sim::ESPTextFrame('x', config->NVSWord, user, config->Data)
                            : config->Data,
                        true);
    } else if (command == std::string("\x85\x50", 2)) {
        FPausedUntil = NowMs() + FOptions.ResetPauseMs;
        for (TSlot& s : FSlots)
            s.Used = false;
        FStreams.clear();
        return {"ok\r\n", false, true, user, endpoint};
    }
    return Reply("ok\r\n");
}

std::string TSimDevice::BlockStart(std::uint32_t length, std::uint32_t offset, bool encrypted) {
    std::lock_guard<std::mutex> guard(FLock);
    Note(std::string(encrypted ? "BLO " : "BLK ") + std::to_string(length) + " " +
         std::to_string(offset));
    if (TakeBusy())
        return "bu\r\n";
    if (length > 0x100000)
        return "tl\r\n";
    FBlockLength = length;
    FBlockOffset = offset;
    FBlockEncrypted = encrypted;
    FBlocks[offset].clear();
    return "ok\r\n";
}

void TSimDevice::BlockData(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(FLock);
    FBlocks[FBlockOffset] += bytes;
}

std::string TSimDevice::BlockStop() {
    std::lock_guard<std::mutex> guard(FLock);
    const bool complete = FBlocks[FBlockOffset].size() == FBlockLength;
    Note(std::string("BLOCK END ") + (complete ? "complete" : "incomplete"));
    FLastBlockEncrypted = FBlockEncrypted;
    return complete ? "ok\r\n" : "ln\r\n";
}

std::string TSimDevice::StoredBlock(std::uint32_t offset) const {
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FBlocks.find(offset);
    return it == FBlocks.end() ? std::string() : it->second;
}

bool TSimDevice::LastBlockEncrypted() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLastBlockEncrypted;
}

std::vector<std::string> TSimDevice::Requests() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
}

void TSimDevice::OccupySlot(std::uint8_t user, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    FSlots[user - 1] = {true, endpoint};
}

void TSimDevice::SetBusyAnswers(std::uint32_t count) {
    std::lock_guard<std::mutex> guard(FLock);
    FBusyLeft = count;
}

void TSimDevice::SetSilent(bool silent) {
    FSilent = silent;
}

void TSimDevice::ForgetUser(std::uint8_t user) {
    std::lock_guard<std::mutex> guard(FLock);
    FSlots[user - 1].Used = false;
}

void TSimDevice::DataConnectionLost(std::uint8_t user) {
    std::lock_guard<std::mutex> guard(FLock);
    FStreams[user].Started = false;
}

std::string TSimDevice::NextStreamBytes(std::uint8_t user) {
    std::lock_guard<std::mutex> guard(FLock);
    TStream& stream = FStreams[user];
    return FOptions.Peer == TSimPeer::ESP ? ESPBytes(stream, user) : ColdFireBytes(stream, user);
}

std::string TSimDevice::ColdFireBytes(TStream& stream, std::uint8_t user) {
    std::string out;
    if (!stream.Started && !stream.Fresh)
        out = stream.LastBlock; // the device cannot know whether it arrived
    if (stream.Fresh)
        stream.QueuedTools.clear();
    if (!stream.QueuedTools.empty()) {
        stream.Position += static_cast<std::uint32_t>(stream.QueuedTools.size());
        out += sim::ColdFireBlock(stream.QueuedTools, stream.Position, user,
                                  sim::ColdFireFlagToolsData);
        stream.QueuedTools.clear();
    }
    std::string report("\x60\x00", 2);
    sim::PutBigEndian(report, stream.Counter++, 4);
    const std::string data = stream.Queued + sim::FrameColdFireReport(report);
    stream.Queued.clear();
    stream.Position += static_cast<std::uint32_t>(data.size());
    const std::uint32_t flags = stream.Fresh ? sim::ColdFireFlagBufferCleared : 0;
    stream.LastBlock = sim::ColdFireBlock(data, stream.Position, user, flags);
    stream.Fresh = false;
    stream.Started = true;
    return out + stream.LastBlock;
}

std::string TSimDevice::ESPBytes(TStream& stream, std::uint8_t user) {
    std::string out;
    if (stream.Fresh)
        out += sim::ESPFrame('s', 255, 0, user, 0, {}); // send buffer cleared
    stream.Fresh = false;
    stream.Started = true;
    out += stream.Queued;
    stream.Queued.clear();
    std::string value;
    sim::PutLittleEndian(value, stream.Counter++, 8);
    out += sim::ESPFrame('\x01', 0, 0, user, stream.Position++, value);
    return out;
}
