/*
 * Two independent builders produce the bytes of a device's bulk stream, and both carry a ring
 * position from call to call. The first advances one pointer per user, puts a header before the
 * data and pads it to a fixed block, which can then be cut into packets. The second fills in a
 * report and passes it through Frame, which stamps the shared position and moves it on, so the
 * order of the calls is the order in the stream.
 */
#include "sim/usb/SimStreams.h"

#include <cstring>

namespace {

constexpr std::uint32_t SmallRingMask = 0x1FFFF;
constexpr int SmallRingUserShift = 17;

void PutBigEndian(std::string& bytes, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((word >> shift) & 0xFF);
}

} // namespace

std::string TSimColdfireStream::Block(std::uint8_t user, const std::string& data,
                                      std::uint32_t flags, bool tools) {
    // The user must be 1 to 4, because it indexes the four pointers directly.
    std::uint32_t& readPtr = FReadPtr[user - 1];
    readPtr = (readPtr + static_cast<std::uint32_t>(data.size())) & SmallRingMask;
    // The user sits in the two bits above the ring pointer; ReadPtr is the
    // position after this block's data, WritePtr a little ahead of it.
    const std::uint32_t userBits = static_cast<std::uint32_t>(user - 1) << SmallRingUserShift;
    // For user 2 a first block of 16 bytes gives the read pointer 0x20010 and the write pointer
    // 0x20050.
    const std::uint32_t writePtr = userBits | ((readPtr + 0x40) & SmallRingMask);
    return Make(writePtr, userBits | readPtr, flags | (tools ? 0x02U : 0U), data);
}

std::string TSimColdfireStream::NoUserBlock(const std::string& data) {
    return Make(0, 0, 0, data);
}

std::string TSimColdfireStream::Make(std::uint32_t writePtr, std::uint32_t readPtr,
                                     std::uint32_t flags, const std::string& data) {
    std::string block;
    PutBigEndian(block, CDCHeaderMagic);
    PutBigEndian(block, BlockSize);
    PutBigEndian(block, static_cast<std::uint32_t>(data.size()));
    PutBigEndian(block, 0); // Offset
    PutBigEndian(block, flags);
    PutBigEndian(block, writePtr);
    PutBigEndian(block, readPtr);
    PutBigEndian(block, 0);
    std::string payload = data;
    // The padding makes each block 32 + 1024 = 1056 bytes, while the header still tells the real
    // data size.
    payload.resize(BlockSize, '\0');
    return block + payload;
}

std::vector<std::string> TSimColdfireStream::Packets(const std::string& block) {
    std::vector<std::string> packets;
    // A block of 1056 bytes gives 16 full packets and a last one of 32 bytes.
    for (std::size_t at = 0; at < block.size(); at += 64)
        packets.push_back(block.substr(at, 64));
    return packets;
}

std::string TSimESPStream::Frame(tReport& report, std::uint8_t user) {
    std::memcpy(report.Magic.data(), ReportMagic.data(), ReportMagic.size());
    // The report must carry its own position before NextBufferPtr is given the report to find the
    // next one.
    report.Packed = PackReportWord(FBufferPtr, 0, user, 0);
    FBufferPtr = NextBufferPtr(report);
    return ReportBytes(report);
}

std::string TSimESPStream::Measurement(std::uint8_t user, std::uint8_t type, std::uint8_t values,
                                       std::uint64_t first) {
    tReport report;
    report.Type = type;
    report.ValueCount = values;
    for (std::uint8_t i = 0; i < values; ++i) {
        // The values count upwards, so a test can tell them apart: first 10 with three values
        // gives 10, 11 and 12.
        const std::uint64_t value = first + i;
        std::memcpy(&report.Values[i * ReportValueLength], &value, ReportValueLength);
    }
    return Frame(report, user);
}

std::string TSimESPStream::Status(std::uint8_t user, std::uint16_t status) {
    tReport report;
    report.Type = 's';
    report.Word6 = status;
    return Frame(report, user);
}

std::string TSimESPStream::Message(std::uint8_t user, std::uint16_t message) {
    tReport report;
    report.Type = 'p';
    report.Word6 = message;
    return Frame(report, user);
}

std::string TSimESPStream::Text(std::uint8_t user, char type, const std::string& text,
                                std::uint16_t word6) {
    tReport report = MakeTextReport(text);
    report.Type = static_cast<std::uint8_t>(type);
    report.Word6 = word6;
    return Frame(report, user);
}

std::string TSimESPStream::Login(std::uint8_t user) {
    std::string bytes = Status(user, 255); // the frames in stream order
    bytes += Message(user, 0x7001);
    return bytes;
}
