#include "firmware/SRecordFile.h"

#include "firmware/SRecord.h"

#include "base/HexText.h"

#include <algorithm>

namespace {

// Expects a hex digit in either case; any other character falls through to the last line and gives
// a meaningless value.
int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

// The bytes from the count field to the checksum. Only for a line that Parse
// read without fault and whose length matches its count, so every pair is hex.
std::string RecordBytes(const std::string& line) {
    std::string bytes;
    // Starts at 2 to pass over the "S" and the type digit.
    for (std::size_t i = 2; i + 1 < line.size(); i += 2)
        bytes += static_cast<char>(DigitValue(line[i]) * 16 + DigitValue(line[i + 1]));
    return bytes;
}

// The checksum a record must carry: the ones' complement of the low byte of
// the sum of count, address and data bytes.
std::uint8_t ExpectedChecksum(const std::string& bytes) {
    unsigned sum = 0;
    // Leaves out the last byte, which is the checksum itself. For S5030003F9 the sum is 03 + 00 +
    // 03 = 06, and its complement is F9.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    return static_cast<std::uint8_t>(~sum);
}

// The highest address that the type's address field can express: two bytes give 0xFFFF, four give
// 0xFFFFFFFF. The shift is done in 64 bits because shifting a 32-bit value by 32 is undefined.
std::uint64_t AddressSpaceEnd(std::uint8_t type) {
    return (std::uint64_t{1} << (8 * AddressBytes(type))) - 1;
}

// The reason why a parsed line is not sound, or an empty text.
std::string LineFault(const std::string& line, const TSRecord& record,
                      const TSRecordFileSummary& summary) {
    // The count covers address, data and checksum; the 4 stands for "S", the type and the two
    // count digits. Count 3 thus needs 10 characters. This test comes first because RecordBytes
    // relies on the length.
    if (line.size() != 4 + 2 * std::size_t{record.count})
        return "Byte count $" + IntToHex(record.count, 2) + " does not match the line length " +
               std::to_string(line.size());
    const std::uint8_t expected = ExpectedChecksum(RecordBytes(line));
    if (record.checksum != expected)
        return "Wrong checksum $" + IntToHex(record.checksum, 2) + ", expected $" +
               IntToHex(expected, 2);
    // The S5 field has 16 bits, so the total is compared modulo 65536: after 65537 data records
    // the field must hold 1.
    if (record.type == 5 && record.address != (summary.dataRecords & 0xFFFF))
        return "Record count " + std::to_string(record.address) + " differs from " +
               std::to_string(summary.dataRecords) + " data records";
    // Computed in 64 bits so that an S3 record near 0xFFFFFFFF cannot wrap. An S1 record at 0xFFF0
    // may hold 16 bytes, ending at 0xFFFF, but not 17.
    if (!record.data.empty() &&
        record.address + std::uint64_t{record.data.size()} - 1 > AddressSpaceEnd(record.type))
        return "Data beyond the end of the address space at 0x" + IntToHex(record.address, 8);
    return {};
}

void Record(const std::string& line, const TSRecord& record, TSRecordFileSummary& summary) {
    if (IsDataRecord(record.type)) {
        ++summary.dataRecords;
        summary.dataBytes += record.data.size();
        // A data record without bytes still counts as a record, but it has no last address and so
        // adds no range.
        if (!record.data.empty())
            summary.ranges.push_back(
                {record.address,
                 static_cast<std::uint32_t>(record.address + record.data.size() - 1)});
    } else if (record.type == 0 && summary.header.empty()) {
        const std::string bytes = RecordBytes(line);
        // Drops the count byte and two address bytes in front and the checksum behind. A sound S0
        // has at least these four bytes, so the length cannot go below zero.
        summary.header = bytes.substr(3, bytes.size() - 4);
    } else if (record.type >= 7) {
        summary.startAddress = record.address;
    }
}

} // namespace

void MergeRanges(std::vector<TSRecordRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const TSRecordRange& a, const TSRecordRange& b) { return a.first < b.first; });
    std::vector<TSRecordRange> merged;
    for (const TSRecordRange& range : ranges) {
        // Widened to 64 bits because adding 1 to a last address of 0xFFFFFFFF would wrap to 0.
        // Ranges 0x4000 to 0x400F and 0x4010 to 0x401F touch and become one; std::max keeps the
        // end when the later range lies inside the earlier.
        if (!merged.empty() && range.first <= std::uint64_t{merged.back().last} + 1)
            merged.back().last = std::max(merged.back().last, range.last);
        else
            merged.push_back(range);
    }
    ranges = std::move(merged);
}

std::vector<std::string> SplitSRecordText(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF is passed over as one break; taking it as two would add an empty line, which Parse
        // reports as a fault.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

TFirmwareFileRead LoadSRecordFile(const std::string& fileName, std::vector<std::string>& lines,
                                  const std::function<bool()>& canceled) {
    TFirmwareFileRead read =
        ReadFirmwareFile(fileName, LargestSRecordFile, "S-record file of the device", canceled);
    if (read.Result == 0)
        lines = SplitSRecordText(read.Bytes);
    read.Bytes.clear();
    return read;
}

TSRecordFileSummary CheckSRecordLines(const std::vector<std::string>& lines) {
    TSRecordFileSummary summary;
    for (const std::string& line : lines) {
        ++summary.lines;
        const TSRecord record = Parse(line);
        // LineFault runs only after a clean parse, and before Record, so an S5 record is compared
        // with the data records above it.
        std::string fault = record.error.empty() ? LineFault(line, record, summary) : record.error;
        if (!fault.empty()) {
            summary.errorLine = summary.lines;
            summary.error = "Line " + std::to_string(summary.lines) + ": " + fault;
            break;
        }
        Record(line, record, summary);
    }
    MergeRanges(summary.ranges);
    return summary;
}
