// The ESP firmware update's steps.

#include "firmware/ESPUpdate.h"

#include "firmware/ESPReadyWait.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SessionLog.h"

#include "base/HexText.h"
#include "base/NumberFormat.h"
#include "net/NetworkDevice.h"

namespace {
const std::string Prefix = SessionLogPrefix + "TransmitESPCode ";

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

// 85, the command code and a 32-bit value, most significant byte first.
std::string Command(char code, std::uint32_t value) {
    // Code 26 with the value 0x1234 gives 85 26 00 00 12 34. Each cast keeps the low eight bits of
    // the shifted value, and the braces would not accept the wider type without it.
    return std::string{'\x85',
                       code,
                       static_cast<char>(value >> 24),
                       static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8),
                       static_cast<char>(value)};
}
} // namespace

// Session and device are kept by reference and must outlive this object.
TPramixESPUpdate::TPramixESPUpdate(TPramixESPUpdateSession& session, TPramix_BaseDevice& device)
    : FSession(session), FDevice(device), FLog(session.LogId()) {}

// FBytes is more than a display value: SendChunks sends it as the offset of the next chunk, and
// the decrypt and program commands carry it as the total. It may therefore grow only after a chunk
// has gone out.
void TPramixESPUpdate::Advance(std::size_t count) {
    FBytes += static_cast<std::uint32_t>(count);
    FSession.SetBytesTransmitted(FBytes);
    FSession.Progress(pkAdvance, static_cast<std::int32_t>(count), "");
}

void TPramixESPUpdate::TransmitFailed(const std::string& text) {
    LogError(FLog, Prefix + text);
    FSession.Message(text, mkErrorBox);
}

std::int32_t TPramixESPUpdate::Transmit(const std::string& fileName) {
    Log(FLog, Prefix + "file=" + fileName);
    const TPramixESPImage image = LoadESPImage(fileName);
    if (image.Result != PramixFW::NoError) {
        LogError(FLog, Prefix + "failed, file=" + fileName + ": " + image.Error);
        FSession.Message(image.Error, mkErrorBox);
        return image.Result;
    }
    return Transmit(image);
}

std::int32_t TPramixESPUpdate::Transmit(const TPramixESPImage& image) {
    const auto size = static_cast<std::int32_t>(image.Bytes.size());
    Log(FLog,
        Prefix + "file size=" + std::to_string(size) + " crypted=" + BoolText(image.Encrypted));
    FSession.Progress(pkPosition, 0, "");
    FSession.Progress(pkMaximum, size, "bytes");
    FBytes = 0;
    FSession.SetBytesTransmitted(0);
    FSession.Separator();
    FSession.Message("Transmitting user code...", mkInfo);
    std::int32_t result = PramixFW::NoError;
    if (auto* network = dynamic_cast<TPramix_NetworkDevice*>(&FDevice))
        result = SendBlock(*network, image);
    else
        result = SendChunks(image.Bytes);
    FSession.Progress(pkPosition, 0, "");
    FSession.Separator();
    // The device decrypts a block sent over the network by itself.
    if (result == PramixFW::NoError && image.Encrypted &&
        dynamic_cast<TPramix_NetworkDevice*>(&FDevice) == nullptr)
        result = Decrypt();
    if (result == PramixFW::NoError)
        FSession.Message("Transmitting user code finished: 0x" + IntToHex(FBytes, 6) + " (" +
                             FormatByteSize(FBytes) + ")",
                         mkInfo);
    return result;
}

// Each chunk travels with its own offset: the first has 0, the second UsbChunk, and so on. The
// last one may be shorter, since substr stops at the end. A cancel is noticed between chunks, not
// within one.
std::int32_t TPramixESPUpdate::SendChunks(const std::string& bytes) {
    for (std::size_t pos = 0; pos < bytes.size(); pos += UsbChunk) {
        if (FSession.Canceled()) {
            FSession.Message("Canceled by user", mkInfo);
            return PramixFW::Canceled;
        }
        const std::string chunk = bytes.substr(pos, UsbChunk);
        if (FSession.WriteDevice(FDevice, Command('\x26', FBytes) + chunk) != PramixFW::NoError) {
            // Without the rest of the image the device must not be told to
            // program it: the update ends here.
            TransmitFailed("Transmit canceled: " + FDevice.ErrorMessage());
            return PramixFW::WriteError;
        }
        Advance(chunk.size());
    }
    return PramixFW::NoError;
}

// Size and encryption are announced once at the start, so the chunks carry no offset. After an
// accepted start the loop is left by break and not by return, because the stop request must still
// follow.
std::int32_t TPramixESPUpdate::SendBlock(TPramix_NetworkDevice& network,
                                         const TPramixESPImage& image) {
    const auto size = static_cast<std::int32_t>(image.Bytes.size());
    // A denied start may return directly, as no block was opened that would need a stop.
    if (!network.BlockTransferStart(size, 0, image.Encrypted)) {
        const std::string text = network.ErrorMessage();
        LogError(FLog, Prefix + "failed, block transfer denied: " + text);
        FSession.Message("Transmit user code failed at 0=(0x0): " + text, mkErrorBox);
        return PramixFW::WriteError;
    }
    std::int32_t result = PramixFW::NoError;
    for (std::size_t pos = 0; pos < image.Bytes.size(); pos += NetworkChunk) {
        if (FSession.Canceled()) {
            FSession.Message("Canceled by user", mkInfo);
            result = PramixFW::Canceled;
            break;
        }
        const std::string chunk = image.Bytes.substr(pos, NetworkChunk);
        if (!network.BlockTransferContinue(chunk)) {
            LogError(FLog, Prefix + "failed offset=" + std::to_string(FBytes) +
                               ", data=" + StrToHex(chunk));
            TransmitFailed("Transmit canceled: " + network.ErrorMessage());
            result = PramixFW::WriteError;
            break;
        }
        Advance(chunk.size());
    }
    // The stop request ends the block on the device also after a cancel or
    // a failure; its own failure then only goes into the log, the first
    // result stands.
    if (!network.BlockTransferStop()) {
        const std::string text = "Transmit user code failed: " + network.ErrorMessage();
        if (result == PramixFW::NoError) {
            TransmitFailed(text);
            result = PramixFW::WriteError;
        } else {
            LogError(FLog, Prefix + text);
        }
    }
    return result;
}

std::int32_t TPramixESPUpdate::Decrypt() {
    FSession.Message("Decrypting user code...", mkInfo);
    Log(FLog, Prefix + "Unblow");
    DropQueuedReports();
    const std::int32_t result = FSession.WriteDevice(FDevice, Command('\x27', FBytes));
    if (result != PramixFW::NoError) {
        TransmitFailed("Transmit user code failed: " + FDevice.ErrorMessage());
        return result;
    }
    return TPramixESPReadyWait(FSession, FDevice).Run();
}

void TPramixESPUpdate::DropQueuedReports() {
    TCircularBuffer& buffer = FDevice.ReceiveBuffer();
    const std::uint32_t queued = buffer.Count();
    FSession.EndReports();
    buffer.Clear();
    // The mark of this drop is not the device's stream restart.
    FDevice.TakeBufferCleared();
    Log(FLog, SessionLogPrefix + "DoUpdate dropped " + std::to_string(queued) +
                  " bytes queued before the command");
}

std::int32_t TPramixESPUpdate::Run(const TPramixESPImage& image) {
    std::int32_t result = Transmit(image);
    if (result != PramixFW::NoError)
        return result;
    if (FSession.Canceled()) {
        FSession.Message("Canceled by user", mkInfo);
        return PramixFW::Canceled;
    }
    FSession.ProgrammingStarts();
    FSession.Separator();
    FSession.Message("Start programming...", mkInfo);
    DropQueuedReports();
    result = FSession.WriteDevice(FDevice, Command('\x30', FBytes));
    if (result != PramixFW::NoError) {
        FSession.Message("Programming canceled: " + ResultToText(result), mkErrorBox);
        return result;
    }
    result = TPramixESPReadyWait(FSession, FDevice).Run();
    if (result != PramixFW::NoError)
        return result;
    Log(FLog, SessionLogPrefix + "DoUpdate; switch partition");
    result = FSession.WriteDevice(FDevice, std::string{'\x85', '\x32'});
    if (result != PramixFW::NoError)
        FSession.Message("Switch Partition failed", mkErrorBox);
    return result;
}
