/*
 * Keeps the stored values of 24 measurement channels and turns them into factors and text.
 * FillSlice copies raw entries into one of four ranges, and Complete must follow the last slice,
 * since Factor and the active count are computed there and not while filling. Text needs only the
 * copied values, not Complete.
 */
#include "device/StoredChannelData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// 12 decimals in fixed notation; a zero is written as "0".
std::string ValueText(double value) {
    // Negative zero also compares equal to 0 and gives "0".
    if (value == 0)
        return "0";
    // The first call only measures. The second writes one character more than the length, the
    // terminating null, which lands on the string's own terminator.
    const int length = std::snprintf(nullptr, 0, "%.12f", value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.12f", value);
    return text;
}

double StoredDouble(const char* bytes) {
    double value;
    // Copied bytewise because entries are 17 bytes long, so most doubles start at unaligned
    // addresses.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

void TPramix_StoredChannelData::Reset() {
    FEntries.fill({});
    FActiveCount = 0;
}

void TPramix_StoredChannelData::FillSlice(int slice, const std::string& entries) {
    if (slice < 1 || slice > static_cast<int>(SliceCount))
        return;
    const std::size_t first = EntriesPerSlice * static_cast<std::size_t>(slice - 1);
    // Slice 2 starts at index 6. With 101 bytes, 101 / 17 = 5 entries are taken, and the sixth
    // keeps its previous content.
    const std::size_t complete = std::min(entries.size() / StoredEntrySize, EntriesPerSlice);
    for (std::size_t i = 0; i < complete; ++i) {
        const char* stored = entries.data() + i * StoredEntrySize;
        TPramix_StoredChannelEntry& entry = FEntries[first + i];
        entry.First = StoredDouble(stored);
        entry.Second = StoredDouble(stored + 8);
        entry.Active = stored[16] != 0;
    }
}

void TPramix_StoredChannelData::Complete() {
    // Counted afresh, so repeated calls do not add up.
    FActiveCount = 0;
    for (TPramix_StoredChannelEntry& entry : FEntries) {
        // For First = 30 and Second = 10 the factor is 10000000 / 20 = 500000.
        const long double difference =
            static_cast<long double>(entry.First) - static_cast<long double>(entry.Second);
        // Equal values would divide by zero: such an entry keeps the neutral factor.
        if (entry.First != 0 && entry.Second != 0 && difference != 0)
            entry.Factor = 10000000.0L / difference;
        else
            entry.Factor = 1;
        if (entry.Active)
            ++FActiveCount;
    }
}

std::string TPramix_StoredChannelData::Text() const {
    std::string text;
    for (const TPramix_StoredChannelEntry& entry : FEntries) {
        if (!text.empty())
            text += '/';
        text += ValueText(entry.First) + ';' + ValueText(entry.Second) + ';' +
                (entry.Active ? '1' : '0');
    }
    return text;
}

const TPramix_StoredChannelEntry& TPramix_StoredChannelData::Entry(std::size_t number) const {
    // Numbers start at 1, so 0 is refused before the subtraction below could wrap.
    if (number < 1 || number > EntryCount)
        throw std::out_of_range("stored channel entry " + std::to_string(number));
    return FEntries[number - 1];
}
