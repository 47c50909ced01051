/*
 * Keeps one record per serial number in a process-wide list and completes it as more is learnt.
 * Adding searches and changes the list under a single lock, so two threads cannot both append the
 * same serial number. Records are never removed or reordered here, which keeps a returned position
 * valid.
 */
#include "device/DeviceInfo.h"

#include <algorithm>

namespace {

// A known field is never overwritten, so the first value learnt stays even if a later one differs.
void FillUnknownFields(TPramix_DeviceInfo& known, const TPramix_DeviceInfo& learnt) {
    if (known.HardFeature32 == 0)
        known.HardFeature32 = learnt.HardFeature32;
    if (known.Text.empty())
        known.Text = learnt.Text;
    for (std::size_t i = 0; i < known.Values.size(); ++i) {
        if (known.Values[i] == 0)
            known.Values[i] = learnt.Values[i];
    }
    if (known.PeerType == TPramix_PeerType::ptUnknown)
        known.PeerType = learnt.PeerType;
}

} // namespace

std::size_t TPramix_DeviceInfoList::Count() const {
    std::lock_guard lock(FLock);
    return FItems.size();
}

std::optional<TPramix_DeviceInfo> TPramix_DeviceInfoList::Find(std::int32_t serialNumber) const {
    std::lock_guard lock(FLock);
    const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) {
        return item.SerialNumber == serialNumber;
    });
    if (it == FItems.end())
        return std::nullopt;
    // The copy is made while the lock is held, so later merges do not affect it.
    return *it;
}

std::int32_t AddDeviceInfo(TPramix_DeviceInfoList& list, const TPramix_DeviceInfo& info) {
    if (info.SerialNumber == -1)
        return -1;
    std::lock_guard lock(list.FLock);
    auto& items = list.FItems;
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) {
        return item.SerialNumber == info.SerialNumber;
    });
    // Taken before push_back, which may invalidate the iterator. For a new record it equals the
    // old size, the index the record is about to get.
    const auto position = static_cast<std::int32_t>(it - items.begin());
    if (it != items.end()) {
        FillUnknownFields(*it, info);
        it->Index = position;
        return position;
    }
    items.push_back(info);
    items.back().Index = position;
    return position;
}

TPramix_DeviceInfoList& DeviceInfoList() {
    static TPramix_DeviceInfoList list;
    return list;
}
