/*
 * Decides from a data record's start address and the load target whether the record is sent,
 * skipped or makes the file unfit. The two flash targets share one rule with different bounds, and
 * the RAM target has its own. FindRejectedRecord runs the same decision over parsed lines and
 * stops at the first rejection, so a check beforehand and the per-record decision cannot disagree.
 */
#include "firmware/SRecordAddress.h"

#include "firmware/SRecord.h"

#include "base/HexText.h"

namespace {

using namespace PramixColdFireMemory;

std::string Address(std::uint32_t address) {
    return "0x" + IntToHex(address, 8);
}

TSRecordDecision FlashDecision(std::uint32_t address, std::uint32_t first, std::uint32_t last,
                               const std::string& rejectText) {
    if (address >= first && address <= last)
        return {};
    // Flash outside the target's range rejects, anything higher is only skipped: for Application,
    // 0x00002000 rejects, while 0x20000000 is skipped.
    if (address < FlashSpaceEnd)
        return {TSRecordAction::Reject, rejectText + Address(address)};
    return {TSRecordAction::Skip, "No Flash address: " + Address(address)};
}

} // namespace

TSRecordDecision ClassifyDataRecord(TSRecordTarget target, std::uint32_t address) {
    switch (target) {
    case TSRecordTarget::Bootloader:
        return FlashDecision(address, BootloaderFirst, BootloaderLast, "No Bootloader address: ");
    case TSRecordTarget::Application:
        return FlashDecision(address, ApplicationFirst, ApplicationLast, "No Firmware address: ");
    case TSRecordTarget::SystemCode:
        break;
    }
    // This range lies inside internal RAM, so it must be tested first; otherwise 0x2000F700 would
    // be skipped. No address rejects a SystemCode file.
    if (address >= SystemCodeFirst && address <= SystemCodeLast)
        return {};
    if (address >= InternalRAMFirst && address <= InternalRAMLast)
        return {TSRecordAction::Skip, "Ignore internal RAM address: " + Address(address)};
    return {TSRecordAction::Skip, "No internal RAM address: " + Address(address)};
}

std::optional<TSRecordRejection> FindRejectedRecord(const std::vector<std::string>& lines,
                                                    TSRecordTarget target) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TSRecord record = Parse(lines[i]);
        if (!record.error.empty() || !IsDataRecord(record.type))
            continue;
        TSRecordDecision decision = ClassifyDataRecord(target, record.address);
        if (decision.action == TSRecordAction::Reject)
            return TSRecordRejection{i + 1, std::move(decision.message)};
    }
    return std::nullopt;
}
