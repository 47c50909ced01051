/*
 * Renders binary reports as text and builds framed messages. The report functions read through
 * bounds-checked helpers, so a short report yields zeros or fewer values instead of a read past
 * its end. The message makers only assemble data bytes; checksum, escaping and frame bytes are all
 * added in FrameStreamMessage.
 */
#include "base/StreamMessage.h"

#include "base/HexText.h"
#include "base/NumberFormat.h"

#include <cstring>

namespace {

// Offsets count from 0, so the report's byte 5 is at offset 4.
constexpr std::size_t CodeOffset = 4;
constexpr std::size_t CountOffset = 6;
constexpr std::size_t PayloadOffset = 7;

constexpr std::uint8_t EscapeByte = 0xBC;
constexpr std::uint8_t EndByte = 0xBF;
constexpr std::uint8_t EscapeShift = 4;

std::uint8_t ByteAt(const std::string& bytes, std::size_t index) {
    return index < bytes.size() ? static_cast<std::uint8_t>(bytes[index]) : 0;
}

std::uint32_t BigEndianAt(const std::string& bytes, std::size_t index, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | ByteAt(bytes, index + i);
    return value;
}

std::string Payload(const std::string& report) {
    return report.size() > PayloadOffset ? report.substr(PayloadOffset) : std::string();
}

} // namespace

std::string ReportValuesText(const std::string& report) {
    std::string text = IntToHex(BigEndianAt(report, CodeOffset, 2), 4);
    const std::size_t count = ByteAt(report, CountOffset);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = PayloadOffset + i * sizeof(double);
        // The count comes from the report itself and may promise more values than it holds; a
        // partly present last value is dropped.
        if (offset + sizeof(double) > report.size())
            break;
        double value;
        // Copied because the payload starts at offset 7, which need not be aligned for a double.
        std::memcpy(&value, report.data() + offset, sizeof value);
        text += "; " + FloatToStr(value);
    }
    return text;
}

std::string ReportMessageText(const std::string& report) {
    const std::uint32_t code = BigEndianAt(report, CodeOffset, 2);
    const std::string payload = Payload(report);
    std::string text = IntToHex(code, 4);
    switch (code) {
    case 0x7001:
        return text + payload;
    case 0x7015:
        // Missing bytes are the low ones: a payload of the single byte 01 gives 16777216.
        return text + "; " + std::to_string(BigEndianAt(payload, 0, 4));
    case 0x7020:
        return text + "; " + IntToHex(BigEndianAt(payload, 0, 2), 4);
    default:
        return text + "; " + StrToHex(payload);
    }
}

std::string FrameStreamMessage(const std::string& data) {
    // The reader takes the escape count and the length byte as they stand and
    // sums only the data and the checksum, so only these are escaped and summed.
    std::string body = data;
    std::uint8_t sum = 0;
    for (const char c : data)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    // Appended before the escaping loop, since the checksum itself can fall in BC to BF. Data 01
    // 02 sums to 3 and gets FD.
    body += static_cast<char>(-sum);

    std::string escaped;
    escaped.reserve(2 * body.size() + 3);
    std::uint8_t replacements = 0;
    for (const char c : body) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= EscapeByte && byte <= EndByte) {
            escaped += static_cast<char>(EscapeByte);
            escaped += static_cast<char>(byte + EscapeShift);
            ++replacements;
        } else {
            escaped += c;
        }
    }
    // The length is that of the data before escaping. A counter message for 0 becomes 00 07 70 21
    // 00 00 00 6F BF.
    return std::string{static_cast<char>(replacements), static_cast<char>(data.size() + 2)} +
           escaped + static_cast<char>(EndByte);
}

std::string MakeCounterMessage(std::uint32_t value) {
    // The character list keeps zero bytes, which a C string would end at.
    return FrameStreamMessage({'p', '!', static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)});
}

std::string MakeUsbReadErrorMessage() {
    return FrameStreamMessage("\x7F!Read error on USB. USB frames lost");
}
