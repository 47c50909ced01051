// The sliced read of the stored channel data ("FHR" data) and the decoding of
// its answers (7902 reports).

#include "device/BaseDevice.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "device/ReportDevice.h"

#include <algorithm>

namespace {

constexpr unsigned char NothingStored = 255;
constexpr std::uint16_t StoredDataInFRAM = 0x4000; // HardFeature bit 14
// The slice number and six stored entries.
constexpr std::size_t MaxSliceDataSize =
    1 + TPramix_StoredChannelData::EntriesPerSlice * TPramix_StoredChannelData::StoredEntrySize;

} // namespace

// Only sends the request. The answer arrives in Check7902Report, which advances FFHRReadCount and
// calls this again for the next slice.
bool TPramix_BaseDevice::ReadFHRData(TPramix_ReportDevice* reportDevice) {
    FFHRReportDevice = reportDevice;
    const std::int32_t n = FFHRReadCount;
    Log(FLogID, "TPramix_BaseDevice.ReadFHRData: FHRReadCount=" + std::to_string(n));
    // Valid counts run from 0 to SliceCount - 1. Anything else restarts the sequence, so the next
    // call asks for slice 1.
    if (n < 0 || n >= static_cast<std::int32_t>(TPramix_StoredChannelData::SliceCount)) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFHRData failed: invalid FHRReadCount=" +
                             std::to_string(n));
        FFHRReadCount = 0;
        FLastFHRRead = -1;
        return false;
    }
    if (reportDevice == nullptr) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFHRData failed: no report device");
        return false;
    }
    const char slice = static_cast<char>(n + 1);
    // With count 0 an ESP gets the bytes 85 45 62 01, other peers get 03 01. The literal is split
    // because E and b are hex digits and would otherwise be read as part of the \x85 escape.
    std::string request = FPeerType == TPramix_PeerType::ptESP ? std::string("\x85"
                                                                             "Eb") +
                                                                     slice
                                                               : std::string{'\x03', slice};
    // The same count as last time means that the slice is being asked for again. Only a delay that
    // reads exactly 1 is lifted for it.
    if (n == FLastFHRRead) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFHRData repeat FHRReadCount=" + std::to_string(n));
        if (GetDelayNextCmdMs() == 1)
            SetDelayNextCmdMs(0);
    }
    const bool sent = reportDevice->SendCommand(request) == Pramix_No_Err;
    // Recorded even when sending failed, so another try for this slice counts as a repeat.
    FLastFHRRead = n;
    return sent;
}

// The pointer is not owned. It must be dropped before the report device is destroyed, or the next
// slice answer would call through it.
void TPramix_BaseDevice::ForgetFHRReportDevice(const TPramix_ReportDevice* reportDevice) {
    if (FFHRReportDevice == reportDevice)
        FFHRReportDevice = nullptr;
}

// The value -1 matches no valid count, so the next read is not taken for a repeat. Without a
// report device, a late answer triggers no further request.
void TPramix_BaseDevice::FinishFHRRead() {
    FFHRReadCount = 0;
    FLastFHRRead = -1;
    FFHRReportDevice = nullptr;
}

std::string TPramix_BaseDevice::Check7902Empty(const char* logText) {
    FStoredChannelData.Reset();
    const std::string result = "7902; " + FStoredChannelData.Text();
    FinishFHRRead();
    Log(FLogID, logText + result);
    SetDelayNextCmdMs(0);
    return result;
}

// The first byte selects the branch: 255, a slice number, or anything else. Empty data counts as
// selector 0 and ends up as an empty result.
std::string TPramix_BaseDevice::Check7902Report(const std::string& data) {
    Log(FLogID, "TPramix_BaseDevice.Check7902Report " + StrToHex(data));
    const int selector = data.empty() ? 0 : static_cast<unsigned char>(data[0]);

    if (selector == NothingStored) {
        // Without the FRAM bit, 255 means that nothing is stored and the read ends. With it, the
        // same slice is requested again, since FFHRReadCount is unchanged.
        if ((FHardFeature & StoredDataInFRAM) == 0)
            return Check7902Empty("TPramix_BaseDevice.Check7902Report empty Flash Result=");
        if (FFHRReportDevice != nullptr) {
            Log(FLogID,
                "TPramix_BaseDevice.Check7902Report repeat read " + std::to_string(FFHRReadCount));
            SetDelayNextCmdMs(0);
            ReadFHRData(FFHRReportDevice);
        }
        return {};
    }

    if (selector >= 1 && selector <= static_cast<int>(TPramix_StoredChannelData::SliceCount)) {
        Log(FLogID, "TPramix_BaseDevice.Check7902Report slice=" + std::to_string(selector));
        SetDelayNextCmdMs(0);
        if (selector == 1)
            FStoredChannelData.Reset();
        // Drops the selector byte and cuts off surplus bytes. The data hold at least the selector
        // here, so the subtraction cannot wrap.
        FStoredChannelData.FillSlice(selector,
                                     data.substr(1, std::min(data.size(), MaxSliceDataSize) - 1));
        if (selector == static_cast<int>(TPramix_StoredChannelData::SliceCount)) {
            FStoredChannelData.Complete();
            const std::string result = "7902; " + FStoredChannelData.Text();
            FinishFHRRead();
            Log(FLogID, "TPramix_BaseDevice.Check7902Report Result=" + result);
            return result;
        }
        if (FFHRReportDevice != nullptr) {
            // Slice numbers start at 1 and the count at 0, so the number just received is the next
            // count: after slice 2 the count is 2 and slice 3 is requested.
            FFHRReadCount = selector;
            Log(FLogID, "TPramix_BaseDevice.Check7902Report next read " + std::to_string(selector));
            ReadFHRData(FFHRReportDevice);
        }
        return {};
    }

    // The first byte is left out of the zero test, and the minimum keeps the start within empty
    // data.
    if (std::all_of(data.begin() + std::min<std::size_t>(data.size(), 1), data.end(),
                    [](char byte) { return byte == 0; }))
        return Check7902Empty("TPramix_BaseDevice.Check7902Report empty FRAM Result=");
    std::string result = "7902;";
    // Prints whole words from the first byte on, selector included. Of 10 bytes, two words are
    // shown and the last two bytes are dropped.
    for (std::size_t offset = 0; offset + 4 <= data.size(); offset += 4)
        result += " " + IntToHex(BigEndianWord(data, offset), 8);
    Log(FLogID, "TPramix_BaseDevice.Check7902Report Result=" + result);
    SetDelayNextCmdMs(0);
    return result;
}
