/*
 * Reads a block of device flash with a small state machine that advances one step per call. Step
 * rejects unsuitable devices, takes FLock and dispatches on FState: StartRequest sends the
 * command, TakeAnswer collects the bytes from FToolsBuffer, and WaitAnswer polls until they are
 * complete or time runs out. A failed read goes back to Idle, so the next Step sends a fresh
 * request, while no step here leaves Done. The block ends up in FBlock and its serial number goes
 * to the link.
 */
#include "device/FlashRead.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "base/TickCount.h"

namespace {

const std::string FlashReadCommandPrefix("\x85\x40", 2);

} // namespace

TPramix_FlashRead::TPramix_FlashRead(TLogID logID, TLink& link, TCircularBuffer& toolsBuffer)
    : FLogID(logID), FLink(link), FToolsBuffer(toolsBuffer) {}

std::string TPramix_FlashRead::Block() const {
    std::lock_guard guard(FLock);
    return FBlock;
}

bool TPramix_FlashRead::Supported(TPramix_InterfaceKind kind, TPramix_PeerType peer,
                                  std::int32_t firmware) const {
    if (kind != TPramix_InterfaceKind::Pramix_CDC && kind != TPramix_InterfaceKind::Pramix_Remote) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash not supported for device type " +
                             InterfaceKindToStr(kind));
        return false;
    }
    if (peer != TPramix_PeerType::ptColdfire) {
        LogError(FLogID,
                 "TPramix_BaseDevice.ReadFlash not supported for peer type " + PeerTypeToStr(peer));
        return false;
    }
    if (firmware < FirstToolsChannelFirmware) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash not supported FirmwareVersion=" +
                             std::to_string(firmware));
        return false;
    }
    return true;
}

void TPramix_FlashRead::Step(TPramix_InterfaceKind kind, TPramix_PeerType peer,
                             std::int32_t firmware) {
    if (!Supported(kind, peer, firmware))
        return;
    std::unique_lock lock(FLock);
    Log(FLogID, "TPramix_BaseDevice.ReadFlash status=" + std::to_string(FState));
    switch (FState) {
    case Idle:
        StartRequest(lock);
        break;
    case RequestSent:
        TakeAnswer();
        break;
    case Waiting:
        WaitAnswer();
        break;
    default:
        break;
    }
    Log(FLogID, "TPramix_BaseDevice.ReadFlash END status=" + std::to_string(FState));
}

// Expects the lock to be held and returns with it held again, but releases it during the write.
void TPramix_FlashRead::StartRequest(std::unique_lock<std::mutex>& lock) {
    FToolsBuffer.Clear();
    FToolsBuffer.TakeBufferCleared();
    FSerialNumberKnown = false;
    FBlock.clear();
    FAmount = ReadAmount;
    const std::string command =
        FlashReadCommandPrefix + LongToBytesBE(FlashAddress) + static_cast<char>(FAmount);
    // Set before the lock is released: a step that runs during the write must find RequestSent and
    // look for the answer, not send a second request.
    FState = RequestSent;
    Log(FLogID, "{" + StrToHex(command) + "}");
    // The transport may take its own lock while writing, and its thread runs
    // the steps under that lock when tools data arrive: write without ours.
    // Steps that run meanwhile measure the answer time from here.
    FRequestTime = FLink.TickNow();
    lock.unlock();
    const bool written = FLink.DeviceWrite(command);
    lock.lock();
    if (written) {
        // Restarts the timeout once the write is done, so a slow write does not use up the answer
        // time.
        FRequestTime = FLink.TickNow();
        return;
    }
    FState = Idle;
    LogError(FLogID, "TPramix_BaseDevice.ReadFlash Block1 failed: ErrorCode=" +
                         Pramix_ResultToStr(FLink.ErrorCode()));
}

// Needs FLock held. An empty buffer leads to Waiting, whereas a partial amount ends the read here:
// 40 of 76 bytes gives Idle.
void TPramix_FlashRead::TakeAnswer() {
    std::uint32_t count = FToolsBuffer.Count();
    if (count < FAmount) {
        if (count > 0) {
            Log(FLogID, "TPramix_BaseDevice.ReadFlash failed Amount=" + std::to_string(count) +
                            ", requested=" + std::to_string(FAmount));
            FState = Idle;
        } else {
            FState = Waiting;
            Log(FLogID, "TPramix_BaseDevice.ReadFlash start wait Amount=0");
        }
        return;
    }
    // Only the last complete block counts.
    std::string block;
    // With 160 bytes buffered, two blocks are read, the second replaces the first and 8 bytes stay
    // behind.
    while (count >= FAmount) {
        std::string piece = FToolsBuffer.ReadAnsiString(FAmount);
        if (piece.size() != FAmount)
            break;
        block = std::move(piece);
        count -= FAmount;
    }
    if (block.empty()) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash ToolsBuffer discarded");
        FState = Idle;
        return;
    }
    FState = Done;
    Log(FLogID, "TPramix_BaseDevice.ReadFlash ToolsBuffer=" + StrToHex(block));
    const std::uint32_t serial = BigEndianWord(block, SerialNumberOffset);
    FBlock = std::move(block);
    // This call runs with FLock held, and std::mutex is not recursive, so the link must not call
    // Step or Block from it.
    FLink.FlashSerialNumberRead(serial);
    Log(FLogID, "TPramix_BaseDevice.ReadFlash SerialNumberValue=" + IntToHex(serial, 8));
    FSerialNumberKnown = true;
}

void TPramix_FlashRead::WaitAnswer() {
    Log(FLogID, "TPramix_BaseDevice.ReadFlash wait for Amount=" + std::to_string(FAmount));
    const std::uint32_t count = FToolsBuffer.Count();
    // Data is checked before time, so a complete answer found after 1200 ms is still accepted;
    // without one, 999 ms keeps waiting and 1000 ms gives up.
    if (count >= FAmount) {
        FState = RequestSent;
        TakeAnswer();
        return;
    }
    if (TicksBetween(FRequestTime, FLink.TickNow()) >= AnswerTimeoutMs) {
        LogError(FLogID, "TPramix_BaseDevice.ReadFlash wait Failed Amount=" +
                             std::to_string(count) + ", requested=" + std::to_string(FAmount));
        FState = Idle;
    } else {
        LogError(FLogID,
                 "TPramix_BaseDevice.ReadFlash wait again, Amount=" + std::to_string(count));
    }
}
