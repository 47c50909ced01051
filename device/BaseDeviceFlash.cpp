// The flash read over the tools channel, which yields the serial number.

#include "device/BaseDevice.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"

namespace {

// The request is these two bytes, then the flash address, then a single byte with the number of
// bytes wanted.
const std::string FlashReadCommandPrefix("\x85\x40", 2);

} // namespace

// Runs one step of a state machine and never waits for the device, so it has to be called again
// until the read is done. An idle read sends the request, a sent one looks for the answer, and a
// waiting one looks again or gives up.
void TPramix_BaseDevice::ReadFlash() {
    const TPramix_InterfaceKind kind = FInterfaceKind;
    if (kind != TPramix_InterfaceKind::Pramix_CDC && kind != TPramix_InterfaceKind::Pramix_Remote) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash not supported for device type " +
                             InterfaceKindToStr(kind));
        return;
    }
    const TPramix_PeerType peer = FPeerType;
    if (peer != TPramix_PeerType::ptColdfire) {
        LogError(FLogID,
                 "TPramix_BaseDevice.ReadFlash not supported for peer type " + PeerTypeToStr(peer));
        return;
    }
    const std::int32_t firmware = FFirmwareVersionNumber;
    // Version 19 is the first one accepted. The field starts at 0, so the firmware version has to
    // be set before this can work.
    if (firmware <= 18) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash not supported FirmwareVersion=" +
                             std::to_string(firmware));
        return;
    }

    // Guards the flash state for the whole step, except while FlashStartRequest is writing.
    std::unique_lock lock(FFlashLock);
    Log(FLogID, "TPramix_BaseDevice.ReadFlash status=" + std::to_string(FFlashReadState));
    switch (FFlashReadState) {
    case FlashIdle:
        FlashStartRequest(lock);
        break;
    case FlashRequestSent:
        FlashTakeAnswer();
        break;
    case FlashWaiting:
        FlashWaitAnswer();
        break;
    // FlashDone lands here: a finished read is not repeated by further calls.
    default:
        break;
    }
    Log(FLogID, "TPramix_BaseDevice.ReadFlash END status=" + std::to_string(FFlashReadState));
}

// Expects the lock held and returns with it held. It is passed by reference so that it can be
// released around the write.
void TPramix_BaseDevice::FlashStartRequest(std::unique_lock<std::mutex>& lock) {
    // FlashTakeAnswer judges by the byte count alone, so leftovers of an earlier answer would pass
    // for the new one.
    FToolsBuffer.Clear();
    FToolsBuffer.TakeBufferCleared();
    FFlashReadDone = false;
    {
        std::lock_guard guard(FFieldLock);
        FToolsBufferText.clear();
    }
    FFlashAmount = FlashReadAmount;
    const std::string command =
        FlashReadCommandPrefix + LongToBytesBE(FlashAddress) + static_cast<char>(FFlashAmount);
    // Set before the write, so that a step running during the write looks for the answer instead
    // of sending a second request.
    FFlashReadState = FlashRequestSent;
    Log(FLogID, "{" + StrToHex(command) + "}");
    // The transport may take its own lock while writing, and its thread runs
    // ReadFlash under that lock when tools data arrive: write without ours.
    // Steps that run meanwhile measure the answer time from here.
    FFlashReadStart = TickNow();
    lock.unlock();
    const bool written = DeviceWrite(command);
    lock.lock();
    if (written) {
        // Restarts the clock, so that the time spent writing does not count against the answer
        // timeout.
        FFlashReadStart = TickNow();
        return;
    }
    FFlashReadState = FlashIdle;
    LogError(FLogID, "TPramix_BaseDevice.ReadFlash Block1 failed: ErrorCode=" +
                         Pramix_ResultToStr(FErrorCode));
}

// Expects FFlashLock held. If FFlashAmount were 16 and 40 bytes were buffered, two blocks would be
// read, the second would count and 8 bytes would stay in the buffer.
void TPramix_BaseDevice::FlashTakeAnswer() {
    std::uint32_t count = FToolsBuffer.Count();
    if (count < FFlashAmount) {
        // A partial answer ends the attempt here, and the next step sends a new request. In
        // FlashWaiting, a partial answer is given time to grow instead.
        if (count > 0) {
            Log(FLogID, "TPramix_BaseDevice.ReadFlash failed Amount=" + std::to_string(count) +
                            ", requested=" + std::to_string(FFlashAmount));
            FFlashReadState = FlashIdle;
        } else {
            FFlashReadState = FlashWaiting;
            Log(FLogID, "TPramix_BaseDevice.ReadFlash start wait Amount=0");
        }
        return;
    }
    // Only the last complete block counts.
    std::string block;
    while (count >= FFlashAmount) {
        std::string piece = FToolsBuffer.ReadAnsiString(FFlashAmount);
        if (piece.size() != FFlashAmount)
            break;
        block = std::move(piece);
        count -= FFlashAmount;
    }
    if (block.empty()) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash ToolsBuffer discarded");
        FFlashReadState = FlashIdle;
        return;
    }
    FFlashReadState = FlashDone;
    Log(FLogID, "TPramix_BaseDevice.ReadFlash ToolsBuffer=" + StrToHex(block));
    // BigEndianWord checks no bounds, so FlashReadAmount must reach at least four bytes past
    // FlashSerialNumberOffset.
    const std::uint32_t serial = BigEndianWord(block, FlashSerialNumberOffset);
    {
        std::lock_guard guard(FFieldLock);
        FToolsBufferText = block;
    }
    FSerialNumberValue = static_cast<std::int32_t>(serial);
    Log(FLogID, "TPramix_BaseDevice.ReadFlash SerialNumberValue=" + IntToHex(serial, 8));
    // Set last, after the text and the serial number are stored.
    FFlashReadDone = true;
}

void TPramix_BaseDevice::FlashWaitAnswer() {
    Log(FLogID, "TPramix_BaseDevice.ReadFlash wait for Amount=" + std::to_string(FFlashAmount));
    const std::uint32_t count = FToolsBuffer.Count();
    if (count >= FFlashAmount) {
        FFlashReadState = FlashRequestSent;
        FlashTakeAnswer();
        return;
    }
    // The start time is not renewed by waiting steps, so the limit covers the whole wait. Going
    // idle makes the next step ask again.
    if (MsSince(FFlashReadStart) >= FlashAnswerTimeoutMs) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash wait Failed Amount=" +
                             std::to_string(count) + ", requested=" + std::to_string(FFlashAmount));
        FFlashReadState = FlashIdle;
    } else {
        LogError(FLogID,
                 "TPramix_BaseDevice.ReadFlash wait again, Amount=" + std::to_string(count));
    }
}
