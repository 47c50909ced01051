#pragma once
// The address rules by which a ColdFire update decides, per data record, what
// it sends, what it skips and what makes it reject the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PramixColdFireMemory {
constexpr std::uint32_t BootloaderFirst = 0x00000000;
constexpr std::uint32_t BootloaderLast = 0x00003FFF;
constexpr std::uint32_t ApplicationFirst = 0x00004000;
constexpr std::uint32_t ApplicationLast = 0x0007FFFF;
constexpr std::uint32_t ConfigurationBlock = 0x0007F000;
// Data records below this address lie in flash.
constexpr std::uint32_t FlashSpaceEnd = 0x01000000;
constexpr std::uint32_t InternalRAMFirst = 0x20000000;
constexpr std::uint32_t InternalRAMLast = 0x2000FFFF;
// The part of internal RAM that takes the flash-programming routine.
constexpr std::uint32_t SystemCodeFirst = 0x2000F700;
constexpr std::uint32_t SystemCodeLast = 0x2000FFFF;
constexpr std::uint32_t SystemCodeEntry = 0x2000FBF0;
} // namespace PramixColdFireMemory

// What an S-record file is loaded as.
enum class TSRecordTarget { Bootloader, Application, SystemCode };

enum class TSRecordAction { Send, Skip, Reject };

struct TSRecordDecision {
    TSRecordAction action = TSRecordAction::Send;
    // For Skip the verbose message, for Reject the message shown; empty for Send.
    std::string message;
};

// The decision for a data record that starts at `address`.
TSRecordDecision ClassifyDataRecord(TSRecordTarget target, std::uint32_t address);

// A data record that makes the whole file be rejected.
struct TSRecordRejection {
    std::size_t line = 0; // 1-based
    std::string message;  // "No Firmware address: 0x..." or "No Bootloader address: 0x..."
};

// The first data record of `lines` that makes a file of `target` be rejected,
// so that an update can refuse the file before it sends anything. Lines that
// do not parse are left to the whole-file check.
std::optional<TSRecordRejection> FindRejectedRecord(const std::vector<std::string>& lines,
                                                    TSRecordTarget target);
