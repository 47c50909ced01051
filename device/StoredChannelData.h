#pragma once
// The stored channel data ("FHR" data) of a device: two values and an active
// flag per measurement channel, read from the device in four slices of six
// channels each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TPramix_StoredChannelEntry {
    double First = 0;
    double Second = 0;
    long double Factor = 1; // 10 000 000 / (First - Second), or 1 (see Complete)
    bool Active = false;
};

class TPramix_StoredChannelData {
public:
    static constexpr std::size_t EntryCount = 24;
    static constexpr std::size_t EntriesPerSlice = 6;
    static constexpr std::size_t SliceCount = EntryCount / EntriesPerSlice;
    // First value, second value (8 bytes each, in the device's memory order) and the active flag.
    static constexpr std::size_t StoredEntrySize = 17;

    // All entries empty, no active entry.
    void Reset();
    // Fills the entries of slice 1 to 4 from `entries`, the stored entries one
    // after the other; only complete entries are taken, at most six. Another
    // slice number changes nothing.
    void FillSlice(int slice, const std::string& entries);
    // Computes the derived factors and the active count.
    void Complete();

    // The entries joined by "/", each as first ";" second ";" and "1" or "0".
    std::string Text() const;

    // Entry 1 to 24.
    const TPramix_StoredChannelEntry& Entry(std::size_t number) const;
    int ActiveCount() const { return FActiveCount; }

private:
    std::array<TPramix_StoredChannelEntry, EntryCount> FEntries{};
    int FActiveCount = 0;
};
