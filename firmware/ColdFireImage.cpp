/*
 * Turns the lines of an S-record file into what is sent to a device: a list of staging writes with
 * their progress steps and log notes, plus a flat copy of the bytes for lookups by address. The
 * lines are first checked as a whole, then sorted against the target's address range into records,
 * packed into writes and finally laid out as content. The first fault ends this and is kept as the
 * image's result, so a caller asks Ok() before using the rest.
 */
#include "firmware/ColdFireImage.h"

#include "firmware/FirmwareResult.h"
#include "firmware/SRecord.h"

#include "base/HexText.h"

#include <algorithm>

namespace {

using namespace PramixColdFireMemory;

// Both bounds are inclusive. The text in `outside` ends in "0x" because the offending address is
// appended to it in hex.
struct TTargetRange {
    std::uint32_t first;
    std::uint32_t last;
    std::int32_t refusal; // result of a file that does not fit
    const char* outside;  // the message for a byte outside the range
    const char* name;
};

TTargetRange RangeOf(TSRecordTarget target) {
    switch (target) {
    case TSRecordTarget::Bootloader:
        return {BootloaderFirst, BootloaderLast, PramixFW::NotABootloaderFile,
                "No Bootloader address: 0x", "bootloader"};
    case TSRecordTarget::Application:
        return {ApplicationFirst, ApplicationLast, PramixFW::NotAFirmwareFile,
                "No Firmware address: 0x", "firmware"};
    case TSRecordTarget::SystemCode:
        break;
    }
    return {SystemCodeFirst, SystemCodeLast, PramixFW::InvalidParameter,
            "No internal RAM address: 0x", "flash routine"};
}

std::string Canceled(std::int32_t result) {
    return "Transmit canceled: " + ResultToText(result);
}

} // namespace

// Joins records that follow each other without a gap into writes of at most MaxWriteData bytes; a
// longer record is split. Records must come in file order, since the progress count relies on
// rising line numbers.
std::vector<TStagingWrite> PackStagingWrites(const std::vector<TStagedRecord>& records,
                                             std::size_t lines) {
    std::vector<TStagingWrite> writes;
    // Lines already counted as progress steps of a write.
    std::size_t done = 0;
    for (const TStagedRecord& record : records) {
        std::size_t taken = 0;
        while (taken < record.data.size()) {
            const std::uint32_t address = record.address + static_cast<std::uint32_t>(taken);
            // The sum is taken in 64 bits so that a write ending at the top of the address space
            // does not wrap to 0 and join a record there.
            const bool joins =
                !writes.empty() &&
                writes.back().data.size() < PramixColdFireStaging::MaxWriteData &&
                std::uint64_t{writes.back().address} + writes.back().data.size() == address;
            if (!joins)
                writes.push_back({address, {}, 0, {}});
            TStagingWrite& write = writes.back();
            // Notes go with the write that carries the record's first byte, so a split record does
            // not repeat them.
            if (taken == 0)
                write.notes.insert(write.notes.end(), record.notes.begin(), record.notes.end());
            const std::size_t room = PramixColdFireStaging::MaxWriteData - write.data.size();
            const std::size_t piece = std::min(room, record.data.size() - taken);
            write.data += record.data.substr(taken, piece);
            taken += piece;
        }
        // The record's line, and the lines before it that carried nothing,
        // are done with the write that carries its last byte.
        if (!record.data.empty() && record.line > done) {
            writes.back().lines += record.line - done;
            done = record.line;
        }
    }
    if (!writes.empty() && lines > done)
        writes.back().lines += lines - done;
    return writes;
}

TColdFireImage TColdFireImage::FromFile(const std::string& fileName, TSRecordTarget target,
                                        const std::function<bool()>& canceled) {
    std::vector<std::string> lines;
    const TFirmwareFileRead read = LoadSRecordFile(fileName, lines, canceled);
    if (read.Result != PramixFW::NoError) {
        TColdFireImage image;
        image.FTarget = target;
        image.Refuse(read.Result, "", read.Error);
        return image;
    }
    // The end record is demanded only here; lines passed directly to FromLines may lack it.
    TColdFireImage image = FromLines(lines, target);
    // A file cut at a line boundary reads without fault up to its cut.
    if (image.Ok() && !image.FEndRecord)
        image.Refuse(PramixFW::FormatError, "",
                     "Line " + std::to_string(lines.size()) +
                         ": the file ends without its end record (S7, S8 or S9): it is cut short");
    return image;
}

TColdFireImage TColdFireImage::FromLines(const std::vector<std::string>& lines,
                                         TSRecordTarget target) {
    TColdFireImage image;
    image.FTarget = target;
    image.FLines = lines.size();
    const TSRecordFileSummary summary = CheckSRecordLines(lines);
    if (!summary.Ok()) {
        image.Refuse(PramixFW::FormatError, "", summary.error);
        return image;
    }
    image.FEndRecord = summary.startAddress.has_value();
    image.Classify(lines);
    if (image.Ok())
        image.Fill();
    return image;
}

// Dropping the records keeps those accepted before the fault from being used.
void TColdFireImage::Refuse(std::int32_t result, std::string info, std::string error) {
    FFault = {result, std::move(info), std::move(error)};
    FRecords.clear();
}

void TColdFireImage::Classify(const std::vector<std::string>& lines) {
    const TTargetRange range = RangeOf(FTarget);
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TSRecord record = Parse(lines[i]);
        if (!IsDataRecord(record.type) || record.data.empty())
            continue;
        const TSRecordDecision decision = ClassifyDataRecord(FTarget, record.address);
        if (decision.action == TSRecordAction::Reject) {
            Refuse(range.refusal, decision.message, Canceled(range.refusal));
            return;
        }
        if (decision.action == TSRecordAction::Skip) {
            // Held back until the next accepted record takes it; what remains after the last one
            // becomes the trailing notes.
            notes.push_back(decision.message);
            continue;
        }
        // A record may start inside the range and run past its end. If the range ended at 0x3FFFF,
        // 16 bytes at 0x3FFF8 would end at 0x40007, and the message names 0x40000, the first
        // address outside.
        const std::uint64_t end = std::uint64_t{record.address} + record.data.size() - 1;
        if (end > range.last) {
            Refuse(range.refusal, range.outside + IntToHex(range.last + 1, 8),
                   Canceled(range.refusal));
            return;
        }
        FRecords.push_back({record.address, std::move(record.data), i + 1, std::move(notes)});
        notes.clear();
    }
    if (FRecords.empty()) {
        Refuse(range.refusal, "",
               "Transmit canceled: the file holds no data for the " + std::string(range.name) +
                   " range 0x" + IntToHex(range.first, 8) + " ... 0x" + IntToHex(range.last, 8));
        return;
    }
    // Must happen before Fill, which empties FRecords.
    FWrites = PackStagingWrites(FRecords, FLines);
    FTrailingNotes = std::move(notes);
}

// Needs at least one record, which Classify ensures by refusing a file without data.
void TColdFireImage::Fill() {
    FSentRecords = FRecords.size();
    std::vector<TSRecordRange> ranges;
    for (const TStagedRecord& record : FRecords) {
        const auto last = static_cast<std::uint32_t>(record.address + record.data.size() - 1);
        FFirst = std::min(FFirst, record.address);
        FLast = std::max(FLast, last);
        ranges.push_back({record.address, last});
        FBytes += static_cast<std::uint32_t>(record.data.size());
    }
    MergeRanges(ranges);
    FDefined = std::move(ranges);
    // Gaps between records read as FF; only FDefined tells them from stored FF bytes. Where
    // records overlap, the later one in the file wins, while FBytes counts both.
    FContent.assign(FLast - FFirst + 1, '\xFF');
    for (const TStagedRecord& record : FRecords)
        FContent.replace(record.address - FFirst, record.data.size(), record.data);
    FRecords.clear();
}

// An address outside FFirst to FLast throws std::out_of_range; one below FFirst wraps to a large
// offset and throws as well.
std::uint8_t TColdFireImage::ByteAt(std::uint32_t address) const {
    return static_cast<std::uint8_t>(FContent.at(address - FFirst));
}

bool TouchesConfigurationBlock(const std::vector<TSRecordRange>& ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [](const TSRecordRange& range) {
        // Two inclusive ranges overlap when each starts no later than the other ends, so a single
        // shared byte is enough.
        return range.first <= PramixColdFireStaging::ConfigurationLast &&
               range.last >= PramixColdFireStaging::ConfigurationFirst;
    });
}

bool TColdFireImage::WritesConfigurationBlock() const {
    return FTarget == TSRecordTarget::Application && TouchesConfigurationBlock(FDefined);
}
