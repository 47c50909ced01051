/*
 * Encodes device output as byte strings. ColdFireBlock writes its header words big endian,
 * ESPFrame little endian, and ESPTextFrame only prepares values for ESPFrame. Nothing is
 * remembered between calls, so stream positions come from the caller.
 */
#include "sim/SimFrames.h"

namespace sim {

void PutBigEndian(std::string& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutLittleEndian(std::string& out, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string FrameColdFireReport(const std::string& report) {
    std::uint8_t sum = 0;
    for (const char c : report)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    std::string plain = report;
    // Brings the byte sum to 0 modulo 256. The checksum is escaped like the text: "A" (0x41) gives
    // 0xBF, so the frame is 01 03 41 BC C3 BF. The length byte does not count escapes.
    plain += static_cast<char>(static_cast<std::uint8_t>(0x100 - sum));
    std::string body;
    std::uint8_t escapes = 0;
    for (const char c : plain) {
        const auto v = static_cast<std::uint8_t>(c);
        if (v >= 0xBC && v <= 0xBF) {
            body += static_cast<char>(0xBC);
            body += static_cast<char>(v + 4);
            ++escapes;
        } else {
            body += c;
        }
    }
    std::string frame;
    frame += static_cast<char>(escapes);
    frame += static_cast<char>((report.size() + 2) & 0xFF);
    return frame + body + static_cast<char>(0xBF);
}

std::string ColdFireBlock(const std::string& data, std::uint32_t streamEnd, std::uint8_t user,
                          std::uint32_t flags) {
    std::uint32_t size = 16;
    // Doubles from 16: 20 data bytes get size 32 and 12 zero bytes; empty data still gets 16.
    while (size < data.size())
        size *= 2;
    const std::uint32_t readPtr = streamEnd & 0xFFFFF;
    // The user replaces the read position's bits from 17 up: user 3 at 0x20010 gives 0x40010.
    const std::uint32_t writePtr =
        (static_cast<std::uint32_t>(user - 1) << 17) | (readPtr & 0x1FFFF);
    std::string block;
    for (const std::uint32_t word : {0xBFBFBFBFu, size, static_cast<std::uint32_t>(data.size()), 0u,
                                     flags, writePtr, readPtr, 0u})
        PutBigEndian(block, word, 4);
    block += data;
    block.append(size - data.size(), '\0');
    return block;
}

std::string ESPFrame(char type, std::uint16_t word6, std::uint32_t word8, std::uint8_t user,
                     std::uint32_t bufferPtr, const std::string& values) {
    std::string frame = "PLV2";
    frame += type;
    frame += static_cast<char>(values.size() / 8);
    PutLittleEndian(frame, word6, 2);
    PutLittleEndian(frame, word8, 4);
    const std::uint32_t packed =
        (bufferPtr & 0x3FFFF) | (static_cast<std::uint32_t>(user - 1) << 20);
    PutLittleEndian(frame, packed, 4);
    return frame + values;
}

std::string ESPTextFrame(char type, std::uint16_t word6, std::uint8_t user,
                         const std::string& text) {
    std::string values;
    values += static_cast<char>(text.size());
    values += text;
    // The outer modulo avoids a needless extra group: 5 characters plus the length byte take 2
    // zero bytes, 7 characters take none.
    values.append((8 - values.size() % 8) % 8, '\0');
    return ESPFrame(type, word6, 0, user, 0, values);
}

} // namespace sim
