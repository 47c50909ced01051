#pragma once
// What is learnt about a device, collected in one process-wide list keyed by
// the device's serial number.

#include "device/PramixEnums.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

constexpr std::size_t DeviceInfoValueCount = 24;

struct TPramix_DeviceInfo {
    std::uint32_t HardFeature32 = 0; // hardware-feature bits; 0 = not known
    std::int32_t Index = -1;         // position in the list, set when the record is added
    std::string Text;                // descriptive text; empty = not known
    // One value per measurement channel, channel 1 at [0]; 0 = not known.
    std::array<double, DeviceInfoValueCount> Values{};
    TPramix_PeerType PeerType = TPramix_PeerType::ptUnknown;
    std::int32_t SerialNumber = -1; // the key of the list; -1 = none
};

// A list of device records; every operation may be called from any thread.
class TPramix_DeviceInfoList {
public:
    std::size_t Count() const;
    // A copy of the record with `serialNumber`, if there is one.
    std::optional<TPramix_DeviceInfo> Find(std::int32_t serialNumber) const;

private:
    friend std::int32_t AddDeviceInfo(TPramix_DeviceInfoList& list, const TPramix_DeviceInfo& info);

    mutable std::mutex FLock;
    std::vector<TPramix_DeviceInfo> FItems;
};

// Merges `info` into `list` by its SerialNumber. A record with the same serial
// number gets its unknown fields (HardFeature32 0, Text empty, each Value 0,
// PeerType unknown) filled from `info`; otherwise a copy of `info` is appended.
// Returns the position of the record in the list (also stored in its Index), or
// -1 when `info` has no serial number (-1) and nothing was added.
std::int32_t AddDeviceInfo(TPramix_DeviceInfoList& list, const TPramix_DeviceInfo& info);

// The process-wide list.
TPramix_DeviceInfoList& DeviceInfoList();
