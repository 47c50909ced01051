#pragma once
// What a ColdFire S-record file will do to a device, worked out before the
// device is touched: every line checked, every data record classified, the
// data packed into the write commands that will carry it, the range that
// the flash routine will program and the bytes that a verification reads
// back. The dry run, the questions before an update and the transfer all
// read this one result.

#include "firmware/SRecordAddress.h"
#include "firmware/SRecordFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace PramixColdFireStaging {
// Region flag of writes whose data is destined for flash.
constexpr std::uint32_t FlashRegion = 0x30000000;
// Data bytes of one write command (85 20, 4 address bytes, data; below 128).
constexpr std::size_t MaxWriteData = 121;
// The configuration block at the top of the application range.
constexpr std::uint32_t ConfigurationFirst = 0x0007F000;
constexpr std::uint32_t ConfigurationLast = 0x0007F04F;
} // namespace PramixColdFireStaging

// One write command's data: bytes for consecutive addresses.
struct TStagingWrite {
    std::uint32_t address = 0; // destination address, without the region flag
    std::string data;          // 1 ... MaxWriteData bytes
    // Lines of the file finished once this write is sent (progress steps).
    std::size_t lines = 0;
    // Verbose notes of records skipped before this write's first byte.
    std::vector<std::string> notes;
    bool operator==(const TStagingWrite&) const = default;
};

// A data record that is sent: its destination, its bytes and its line.
struct TStagedRecord {
    std::uint32_t address = 0;
    std::string data;
    std::size_t line = 0; // 1-based
    // Verbose notes of records skipped since the previous sent record.
    std::vector<std::string> notes = {};
};

// Packs records, in file order, into write commands: bytes that land right
// after the previous byte join its command until it holds MaxWriteData bytes;
// a record longer than that is sent in pieces. The bytes staged at every
// address are the same as with one command per record. `lines` is the
// number of lines of the file: the last write finishes them all. A record's
// notes go with the write that carries its first byte.
std::vector<TStagingWrite> PackStagingWrites(const std::vector<TStagedRecord>& records,
                                             std::size_t lines);

// True when one of `ranges` holds a byte of the configuration block.
bool TouchesConfigurationBlock(const std::vector<TSRecordRange>& ranges);

// Why a file is refused: the result code and the messages of the refusal.
struct TColdFireImageFault {
    std::int32_t result = 0;
    std::string info;  // a line of information before the error (may be empty)
    std::string error; // the error shown to the user
};

class TColdFireImage {
public:
    // Checks `lines` as a file of `target`.
    static TColdFireImage FromLines(const std::vector<std::string>& lines, TSRecordTarget target);
    // Loads and checks a file (see LoadSRecordFile); a file that cannot be
    // read is refused with -1, one that is too large with -15, and a cancel
    // while it is read gives 1. Besides the faults of its lines a file
    // without its end record (S7, S8 or S9) is refused (-4): it was cut short.
    static TColdFireImage FromFile(const std::string& fileName, TSRecordTarget target,
                                   const std::function<bool()>& canceled = nullptr);

    bool Ok() const { return FFault.result == 0; }
    const TColdFireImageFault& Fault() const { return FFault; }
    TSRecordTarget Target() const { return FTarget; }
    const std::vector<TStagingWrite>& Writes() const { return FWrites; }
    // Verbose notes of records skipped after the last write.
    const std::vector<std::string>& TrailingNotes() const { return FTrailingNotes; }
    std::size_t Lines() const { return FLines; }
    std::size_t SentRecords() const { return FSentRecords; }
    // Data bytes that the writes carry.
    std::uint32_t Bytes() const { return FBytes; }
    // Lowest and highest address written; only meaningful when Ok().
    std::uint32_t First() const { return FFirst; }
    std::uint32_t Last() const { return FLast; }
    // The addresses the file defines, ascending and merged.
    const std::vector<TSRecordRange>& Defined() const { return FDefined; }
    // The byte the file leaves at `address` (the last record that writes it
    // wins); only for addresses inside Defined().
    std::uint8_t ByteAt(std::uint32_t address) const;
    // True when an application file has data for the configuration block.
    bool WritesConfigurationBlock() const;

private:
    void Refuse(std::int32_t result, std::string info, std::string error);
    void Classify(const std::vector<std::string>& lines);
    void Fill();

    TSRecordTarget FTarget = TSRecordTarget::Application;
    TColdFireImageFault FFault;
    std::vector<TStagedRecord> FRecords;
    std::vector<TStagingWrite> FWrites;
    std::vector<std::string> FTrailingNotes;
    std::size_t FLines = 0;
    bool FEndRecord = false;
    std::size_t FSentRecords = 0;
    std::uint32_t FBytes = 0;
    std::uint32_t FFirst = 0xFFFFFFFF;
    std::uint32_t FLast = 0;
    std::vector<TSRecordRange> FDefined;
    // The file's bytes from FFirst to FLast.
    std::string FContent;
};
