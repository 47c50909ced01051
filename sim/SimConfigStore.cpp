/*
 * Keeps a simulated device's configuration in two forms, an 80-byte flash block and numbered
 * integer and string items, and answers the binary commands that read or change them. The
 * constructor fills both forms from the same serial number, address and password, and later writes
 * to one form do not reach the other. Command matches the first bytes and the length, then changes
 * the form that belongs to the device kind. Commands and direct accessors share the same data
 * under one lock, and a countdown set beforehand can make a chosen write fail.
 */
#include "sim/SimConfigStore.h"

#include "sim/SimFrames.h"

#include <cstdio>

namespace {

// The block without its last four bytes, which hold the password, so a write of this size leaves
// the stored password as it was.
constexpr std::size_t NetworkBlockSize = 76;
constexpr std::uint8_t LastIntegerItem = 10;
constexpr std::uint8_t LastStringItem = 1;

// Compares by explicit length, so a prefix or command may contain zero bytes. The size test makes
// a short command a plain mismatch.
bool StartsWith(const std::string& command, const char* prefix, std::size_t length) {
    return command.size() >= length && command.compare(0, length, prefix, length) == 0;
}

// The result has four bytes in reading order whatever the text holds. A part that sscanf cannot
// read stays 0.
std::string DottedBytes(const std::string& address) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}

// The four bytes in dotted order read as a little-endian number (the NVS form).
std::int32_t AddressValue(const std::string& dotted) {
    // Starting at the last byte puts the first one lowest: bytes 01 02 03 04 give 0x04030201.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(dotted[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

// The caller must have checked that four bytes follow `pos`, since the index is not tested here.
std::uint32_t BigEndianAt(const std::string& bytes, std::size_t pos) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[pos + i]);
    return value;
}

std::int32_t LittleEndianAt(const std::string& bytes, std::size_t pos) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[pos + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

} // namespace

// Builds the block strictly in field order, because each append fixes the offset of the next: name
// 0, eight fixed bytes 40, serial number 48, address 52, mask 56, gateway 60, four numbers from 64
// and the password at 76. The total must come to BlockSize, since reads index the block up to that
// size.
TSimConfigStore::TSimConfigStore(bool esp, std::uint32_t serialNumber, const std::string& address,
                                 std::uint32_t password)
    : FESP(esp) {
    const std::string ip = DottedBytes(address);
    // The explicit length keeps the final zero byte, at which a plain C string would end.
    const std::string mask("\xFF\xFF\xFF\x00", 4);
    std::string nickName = "SIMDEV";
    // The name ends with a zero byte and the rest of its 40 bytes is filled with FF.
    nickName += '\0';
    nickName.resize(40, '\xFF');
    FBlock = nickName + "\x11\x22\x33\x44\x55\x66\x77\x88";
    sim::PutBigEndian(FBlock, serialNumber, 4);
    FBlock += ip + mask + std::string(4, '\xFF'); // gateway not set
    sim::PutBigEndian(FBlock, 1024, 2);
    sim::PutBigEndian(FBlock, 0x0005, 2);
    sim::PutBigEndian(FBlock, 0x00000100, 4);
    sim::PutBigEndian(FBlock, 0x80000200, 4);
    sim::PutBigEndian(FBlock, password, 4);

    FIntegers = {{0, static_cast<std::int32_t>(serialNumber)},
                 {1, static_cast<std::int32_t>(password)},
                 {2, AddressValue(ip)},
                 {3, AddressValue(mask)},
                 {4, -1},
                 {5, 0x00004005},
                 {6, static_cast<std::int32_t>(0x80000200)},
                 {7, 0x00000100},
                 {8, 42},
                 {9, 1152},
                 {10, 0}};
    FStrings = {{0, "plv-sim"}, {1, std::string(1, '\0')}};
}

// Counts down one well-formed write and is true for the one that reaches 0. With FRefuseIn at 2
// the first call leaves 1 and is false, the second leaves 0 and is true, and later calls are false
// again. The caller holds FLock.
bool TSimConfigStore::TakeRefusal() {
    if (FRefuseIn == 0)
        return false;
    return --FRefuseIn == 0;
}

std::optional<TSimConfigAnswer> TSimConfigStore::Command(const std::string& command) {
    std::lock_guard<std::mutex> guard(FLock);
    const bool esp = FESP;
    TSimConfigAnswer answer;
    // The count is one byte, so at most 255 bytes are read. Bytes outside the block stay zero:
    // four bytes from 0x0007EFFE give two zeros and then the first two block bytes.
    if (command.size() == 7 && StartsWith(command, "\x85\x40", 2)) {
        const std::uint32_t address = BigEndianAt(command, 2);
        answer.Data.assign(static_cast<std::uint8_t>(command[6]), '\0');
        for (std::size_t i = 0; i < answer.Data.size(); ++i) {
            const std::uint32_t at = address + static_cast<std::uint32_t>(i);
            if (at >= FlashAddress && at < FlashAddress + BlockSize)
                answer.Data[i] = FBlock[at - FlashAddress];
        }
        return answer;
    }
    const bool write = StartsWith(command, "\x85\x22", 2) || StartsWith(command, "\x85\x24", 2) ||
                       StartsWith(command, "\x85\x25", 2);
    if (!esp && StartsWith(command, "\x85\x22", 2)) {
        const std::size_t size = command.size() - 2;
        // The size test comes first, so a write of the wrong size is refused without using up the
        // countdown. The same order holds for the item numbers below.
        answer.Refused = (size != NetworkBlockSize && size != BlockSize) || TakeRefusal();
        if (!answer.Refused)
            FBlock.replace(0, size, command.substr(2));
    } else if (esp && command == std::string("\x85\x24", 2)) {
        answer.Refused = TakeRefusal();
        if (!answer.Refused) {
            FIntegers.clear();
            FStrings.clear();
        }
    } else if (esp && command.size() == 8 && StartsWith(command, "\x85\x25\x69", 3)) {
        const auto number = static_cast<std::uint8_t>(command[3]);
        answer.Refused = number > LastIntegerItem || TakeRefusal();
        if (!answer.Refused)
            FIntegers[number] = LittleEndianAt(command, 4);
    } else if (esp && command.size() >= 4 && StartsWith(command, "\x85\x25\x73", 3)) {
        const auto number = static_cast<std::uint8_t>(command[3]);
        answer.Refused = number > LastStringItem || TakeRefusal();
        if (!answer.Refused)
            FStrings[number] = command.substr(4);
    } else if (esp && command.size() == 4 && StartsWith(command, "\x85\x45", 2) &&
               (command[2] == 'i' || command[2] == 's')) {
        const auto number = static_cast<std::uint8_t>(command[3]);
        // Kind 'i' (0x69) with number 3 gives 0x0369.
        answer.NVSWord =
            static_cast<std::uint16_t>(static_cast<std::uint8_t>(command[2]) | (number << 8));
        // An integer that is not stored reads as -1, so the answer cannot be told from a stored
        // -1. Integer() can tell them apart.
        if (command[2] == 'i') {
            const auto it = FIntegers.find(number);
            sim::PutLittleEndian(
                answer.Data, static_cast<std::uint32_t>(it == FIntegers.end() ? -1 : it->second),
                4);
        } else {
            // An item that is not stored reads as the empty text.
            const auto it = FStrings.find(number);
            // One zero byte stands for the empty text, because empty Data would mean that there is
            // no answer to send.
            answer.Data =
                it == FStrings.end() || it->second.empty() ? std::string(1, '\0') : it->second;
        }
        return answer;
    } else {
        return std::nullopt;
    }
    if (write && !answer.Refused)
        ++FWrites;
    return answer;
}

std::string TSimConfigStore::Block() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FBlock;
}

// Cuts or pads with FF to exactly BlockSize, which keeps the indexing in Command within the
// string.
void TSimConfigStore::SetBlock(const std::string& block) {
    std::lock_guard<std::mutex> guard(FLock);
    FBlock = block.substr(0, BlockSize);
    FBlock.resize(BlockSize, '\xFF');
}

std::optional<std::int32_t> TSimConfigStore::Integer(std::uint8_t number) const {
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FIntegers.find(number);
    return it == FIntegers.end() ? std::nullopt : std::optional<std::int32_t>(it->second);
}

std::optional<std::string> TSimConfigStore::String(std::uint8_t number) const {
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FStrings.find(number);
    return it == FStrings.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void TSimConfigStore::SetInteger(std::uint8_t number, std::int32_t value) {
    std::lock_guard<std::mutex> guard(FLock);
    FIntegers[number] = value;
}

void TSimConfigStore::SetString(std::uint8_t number, const std::string& text) {
    std::lock_guard<std::mutex> guard(FLock);
    FStrings[number] = text;
}

void TSimConfigStore::RefuseWrite(std::uint32_t n) {
    std::lock_guard<std::mutex> guard(FLock);
    FRefuseIn = n;
}

std::uint32_t TSimConfigStore::Writes() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FWrites;
}
