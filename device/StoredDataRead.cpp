/*
 * Reads the stored channel data slice by slice and turns the answers into one text report. Request
 * sends the request for slice FReadCount + 1; Check7902Report stores the answer, advances
 * FReadCount and sets RequestNext to have the caller request again. After slice 4 the collected
 * data become the report text and the counters start over. FLastRead holds the last count
 * requested, which is how a repeated request is recognised.
 */
#include "device/StoredDataRead.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"

#include <algorithm>

namespace {

// The slice number and six stored entries.
constexpr std::size_t MaxSliceDataSize =
    1 + TPramix_StoredChannelData::EntriesPerSlice * TPramix_StoredChannelData::StoredEntrySize;
// Signed, for comparison with the read count and the selector, which are signed too.
constexpr auto SliceCount = static_cast<std::int32_t>(TPramix_StoredChannelData::SliceCount);

} // namespace

TPramix_StoredDataRead::TPramix_StoredDataRead(TLogID logID, TLink& link)
    : FLogID(logID), FLink(link) {}

bool TPramix_StoredDataRead::Request(TPramix_CommandSender* sender, TPramix_PeerType peer) {
    FSender = sender;
    const std::int32_t n = FReadCount;
    Log(FLogID, "TPramix_BaseDevice.ReadFHRData: FHRReadCount=" + std::to_string(n));
    // FReadCount counts from 0, so 0 to 3 are valid. Another value resets the read, and the next
    // request starts at slice 1.
    if (n < 0 || n >= SliceCount) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFHRData failed: invalid FHRReadCount=" +
                             std::to_string(n));
        FReadCount = 0;
        FLastRead = -1;
        return false;
    }
    if (sender == nullptr) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFHRData failed: no report device");
        return false;
    }
    const char slice = static_cast<char>(n + 1);
    // The literal is split because a hexadecimal escape takes in every hex digit after it, and E
    // and b are such digits. For slice 2 the ESP form is 85 'E' 'b' 02, the other form 03 02.
    std::string request = peer == TPramix_PeerType::ptESP ? std::string("\x85"
                                                                        "Eb") +
                                                                slice
                                                          : std::string{'\x03', slice};
    if (n == FLastRead) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFHRData repeat FHRReadCount=" + std::to_string(n));
        // Only the delay for a missing report is lifted here; other delays stay in force for the
        // repeated request.
        if (FLink.GetDelayNextCmdMs() == TPramix_CommandDelay::ReportMissing)
            FLink.SetDelayNextCmdMs(TPramix_CommandDelay::None);
    }
    const bool sent = sender->SendCommand(request) == Pramix_No_Err;
    // Recorded even when sending failed, so another attempt for the same slice counts as a repeat.
    FLastRead = n;
    return sent;
}

void TPramix_StoredDataRead::Forget(const TPramix_CommandSender* sender) {
    if (FSender == sender)
        FSender = nullptr;
}

// FData is kept, so the values can still be read through Data() after the read has ended.
void TPramix_StoredDataRead::Finish() {
    FReadCount = 0;
    FLastRead = -1;
    FSender = nullptr;
}

TPramix_StoredDataRead::TAnswer TPramix_StoredDataRead::Empty(const char* logText) {
    FData.Reset();
    const std::string result = "7902; " + FData.Text();
    Finish();
    Log(FLogID, logText + result);
    FLink.SetDelayNextCmdMs(TPramix_CommandDelay::None);
    return {result};
}

TPramix_StoredDataRead::TAnswer TPramix_StoredDataRead::Check7902Report(const std::string& data,
                                                                        std::uint16_t hardFeature) {
    Log(FLogID, "TPramix_BaseDevice.Check7902Report " + StrToHex(data));
    // Empty data give selector 0 and end in the all-zero check below, which holds for an empty
    // range.
    const int selector = data.empty() ? 0 : static_cast<unsigned char>(data[0]);

    if (selector == NothingStored) {
        if ((hardFeature & StoredDataInFRAM) == 0)
            return Empty("TPramix_BaseDevice.Check7902Report empty Flash Result=");
        if (FSender == nullptr)
            return {};
        Log(FLogID, "TPramix_BaseDevice.Check7902Report repeat read " + std::to_string(FReadCount));
        // FReadCount stays unchanged, so the next Request asks for the same slice.
        FLink.SetDelayNextCmdMs(TPramix_CommandDelay::None);
        return {{}, true};
    }

    if (selector >= 1 && selector <= SliceCount) {
        Log(FLogID, "TPramix_BaseDevice.Check7902Report slice=" + std::to_string(selector));
        FLink.SetDelayNextCmdMs(TPramix_CommandDelay::None);
        // The first slice clears what an earlier read left, so that old entries do not mix with
        // new ones.
        if (selector == 1)
            FData.Reset();
        // Drops the selector byte and anything beyond 1 + 6 * 17 = 103 bytes.
        FData.FillSlice(selector, data.substr(1, std::min(data.size(), MaxSliceDataSize) - 1));
        if (selector == SliceCount) {
            FData.Complete();
            const std::string result = "7902; " + FData.Text();
            Finish();
            Log(FLogID, "TPramix_BaseDevice.Check7902Report Result=" + result);
            return {result};
        }
        if (FSender == nullptr)
            return {};
        // The selector counts from 1 and FReadCount from 0, so the number just received is the
        // count of the next slice: after slice 2 it is 2, and Request asks for slice 3.
        FReadCount = selector;
        Log(FLogID, "TPramix_BaseDevice.Check7902Report next read " + std::to_string(selector));
        return {{}, true};
    }

    // The selector itself is not tested; the minimum keeps the start within empty data.
    if (std::all_of(data.begin() + std::min<std::size_t>(data.size(), 1), data.end(),
                    [](char byte) { return byte == 0; }))
        return Empty("TPramix_BaseDevice.Check7902Report empty FRAM Result=");
    std::string result = "7902;";
    // Other data are shown as words of four bytes, the selector included. Of 10 bytes two words
    // are written and the last two bytes left out.
    for (std::size_t offset = 0; offset + 4 <= data.size(); offset += 4)
        result += " " + IntToHex(BigEndianWord(data, offset), 8);
    Log(FLogID, "TPramix_BaseDevice.Check7902Report Result=" + result);
    FLink.SetDelayNextCmdMs(TPramix_CommandDelay::None);
    return {result};
}
