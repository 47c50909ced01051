#include "net/NetStreamParser.h"

#include "base/HexText.h"
#include "base/LogUnit.h"
#include "base/StreamMessage.h"
#include "base/TickCount.h"
#include "device/AnswerLogText.h"
#include "device/CDCHeader.h"
#include "device/DeviceCommands.h"
#include "device/ESPReport.h"
#include "net/NetworkDevice.h"

namespace {

const std::string ClearedLine = std::string(28, '#') + " BUFFER CLEARED " + std::string(28, '#');
constexpr std::size_t ESPSearchWindow = ReportMaxLength; // 208 bytes, the largest frame

} // namespace

// Has to run on newly received bytes before either parser does. The parsers assign FRemainingData
// instead of appending to it, so a tail not fetched here would be overwritten by the next one.
std::string TPramix_NetStreamParser::TakeRemaining(const std::string& bytes) {
    if (FRemainingData.empty())
        return bytes;
    std::string all = FRemainingData + bytes;
    FRemainingData.clear();
    Log(FDevice.LogID(), FDevice.FName + ".ServerExecute: prepend remaining data, total length=" +
                             std::to_string(all.size()));
    return all;
}

// Forgetting the last header dump matters as much as dropping the tail: otherwise a first block
// with the same header as the last one before the reset would be ignored as a duplicate. The
// stream address and the reconnect flags stay.
void TPramix_NetStreamParser::Reset() {
    FRemainingData.clear();
    FLastBlockDump.clear();
}

// Only leaves a mark. CheckAfterReconnect uses it up on the next complete CDC block, the first one
// whose address can be compared.
void TPramix_NetStreamParser::MarkReconnected(bool requested) {
    (requested ? FRequestedReconnect : FReconnected) = true;
}

// A ring mask has all its low bits set, so the size is one more: a mask of 0x0FFF stands for 4096
// bytes.
std::uint32_t TPramix_NetStreamParser::MaxColdFireBlockSize(const TCDCHeaderBlock& header) {
    return CDCRingMask(header) + 1;
}

void TPramix_NetStreamParser::LogStreamData(const std::string& bytes) {
    // A new line after every 0xBF, the end of a framed report.
    std::string line;
    // AA BF 01 is logged as "AABF" with a line end and then "01" without one.
    for (const char c : bytes) {
        line += IntToHex(static_cast<std::uint8_t>(c), 2);
        if (static_cast<std::uint8_t>(c) == 0xBF) {
            LogText(FDevice.LogID() + 1, line);
            LogEndLine(FDevice.LogID() + 1);
            line.clear();
        }
    }
    if (!line.empty())
        LogText(FDevice.LogID() + 1, line);
}

void TPramix_NetStreamParser::ClearReceiveBuffer(const char* logText) {
    FDevice.ReceiveBuffer().Clear();
    Log(FDevice.LogID(), logText);
    Log(FDevice.LogID() + 1, ClearedLine);
}

// On overflow the unread contents are given up in favour of the new data, which is written once
// more into the emptied buffer. The save stream receives the data in both cases, so it does not
// lose what the buffer had to drop.
void TPramix_NetStreamParser::Deliver(const std::string& data, bool insert) {
    TCircularBuffer& buffer = FDevice.ReceiveBuffer();
    const auto write = [&] {
        return insert ? buffer.InsertAnsiString(data) : buffer.WriteAnsiString(data);
    };
    if (!write()) {
        const std::string message = "NetworkDevice: Receive buffer overflow, buffer cleared";
        FDevice.SetError(Pramix_Err_ReceiveBufferOverflow, message);
        LogError(FDevice.LogID(), message);
        buffer.Clear();
        Log(FDevice.LogID() + 1, ClearedLine);
        write();
    }
    FDevice.AppendToSaveStream(data);
}

// Compares the first block after a reconnect with the address of the last one and returns true
// only for a block already received, which the caller must skip. With FStreamAddress = 100 and 20
// bytes in the block, a read pointer of 120 continues the stream, 100 is the old block again, and
// any other value means lost data. Without a reconnect mark nothing is compared.
bool TPramix_NetStreamParser::CheckAfterReconnect(std::uint32_t readPtr, std::uint32_t byteCount,
                                                  bool consistent, bool bufferCleared) {
    // The exchange reads and clears the mark in one step, so a reconnect signalled meanwhile by
    // another thread is not wiped out. If both marks are set, the second stays for the next block.
    if (FRequestedReconnect.exchange(false))
        Log(FDevice.LogID(), "### CDC-Header-Block after requested reconnect ");
    else if (FReconnected.exchange(false))
        Log(FDevice.LogID(), "### CDC-Header-Block after reconnect ");
    else
        return false;
    const std::uint32_t a = FStreamAddress;
    // Tested before the repeat case, so that a block without bytes at an unchanged address counts
    // as fitting and is not skipped.
    if (a + byteCount == readPtr) {
        Log(FDevice.LogID(), "### CDC-Header-Block fits");
    } else if (a != readPtr) {
        const std::string message =
            consistent ? "Data lost! Device restarted" : "Data lost! Data transfer restarted";
        FDevice.SetError(Pramix_Err_Reconnected, message);
        LogError(FDevice.LogID(), "### NetworkDevice after reconnect: " + message);
        FDevice.ReceiveBuffer().Clear();
        Log(FDevice.LogID() + 1, ClearedLine);
        // For a block that reports a cleared buffer, ParseColdFireStream makes this call itself.
        if (!bufferCleared)
            FDevice.ReceiveBuffer().SetReceivedDataIgnored();
    } else {
        return true;
    }
    FStreamAddress = readPtr;
    return false;
}

void TPramix_NetStreamParser::ParseColdFireStream(std::string bytes) {
    const TLogID log = FDevice.LogID();
    const bool lowLevel = FDevice.LowLevelLog();
    while (!bytes.empty()) {
        TCDCHeaderBlock header;
        int parsed = ParseCDCHeader(header, bytes);
        // A payload larger than the device's send ring is not a block but
        // bytes out of step; waiting for it would hold every later byte.
        if (parsed == 0 && header.Size > MaxColdFireBlockSize(header))
            parsed = -1;
        if (parsed == -1) {
            // Search from the second byte on, so that a bad header at the very
            // start is dropped and the loop always makes progress.
            const std::size_t magic = bytes.find("\xBF\xBF\xBF\xBF", 1);
            const std::size_t drop = magic == std::string::npos ? bytes.size() : magic;
            const std::string dropped = bytes.substr(0, drop);
            LogError(log, "### NetworkDevice CDC-Header-Block has bad format: ignore=" +
                              StrToHex(dropped) + " bad header=" + DumpCDCHeader(header));
            LogError(log + 1, "bad CDC block=" + StrToHex(dropped));
            bytes.erase(0, drop);
            continue;
        }
        if (parsed == 1) {
            Log(log, "### NetworkDevice: CDC-Header-Block too small, Length=" +
                         std::to_string(bytes.size()) + " -> remaining data ###");
            FRemainingData = bytes;
            return;
        }
        if (lowLevel)
            Log(log, "### CDC-Header-Block: " + DumpCDCHeader(header) + " ### " +
                         DescribeCDCHeader(header));
        Log(log + 1, DumpCDCHeader(header));
        const auto user = static_cast<std::uint8_t>(CDCUserNumber(header));
        if (user != FDevice.CFUserID()) {
            FDevice.SetCFUserID(user);
            Log(log, "### NetworkDevice: CF-UserID=" + std::to_string(user));
        }
        // The block must be complete before the reconnect check: the check
        // is made once, on the whole block.
        if (CDCBlockComplete(bytes) == 1) {
            LogError(log, "### NetworkDevice: too less data received, Length=" +
                              std::to_string(bytes.size()) + " -> remaining data ###");
            FRemainingData = bytes;
            return;
        }
        const std::uint32_t readPtr = CDCReadPtr(header);
        if (CheckAfterReconnect(readPtr, CDCByteCount(header), CDCBlockConsistent(header),
                                CDCBufferCleared(header))) {
            const std::string repeated = ExtractCDCBlock(bytes);
            if (lowLevel)
                Log(log, "### CDC-Header-Block repeated -> ignore " + StrToHex(repeated));
            LogStreamData(repeated);
            continue;
        }
        FStreamAddress = readPtr;
        if (CDCBufferCleared(header)) {
            ClearReceiveBuffer("### NetworkDevice Buffer cleared ###");
            if (FDevice.FIgnoreDataUntilStreamInterrupted.exchange(false))
                Log(log, "### NetworkDevice Reset IgnoreDataUntilStreamInterrupted");
            FDevice.ReceiveBuffer().SetReceivedDataIgnored();
            // Answers to tools commands still to come may be lost as well.
            FDevice.NoteSendBufferCleared();
        }
        if (CDCHasChannelSelection(header)) {
            const std::string message = MakeCounterMessage(CDCChannelSelection(header));
            Deliver(message, true);
            Log(log, "### NetworkDevice ChannelSelectionData added: " + StrToHex(message));
        }
        std::string data = ExtractCDCBlock(bytes);
        const std::string dump = DumpCDCHeader(header);
        if (dump == FLastBlockDump) {
            LogError(log, "### NetworkDevice: received same block -> ignore it");
            LogError(log, "### NetworkDevice: Data=" + StrToHex(data));
            LogStreamData(data);
            data.clear();
            FDevice.FErrorFlags |= 0x01;
        } else {
            FLastBlockDump = dump;
        }
        if (data.empty())
            continue;
        FDevice.FErrorFlags = 0;
        FDevice.FLastDataTime = GetTickCount64();
        if (CDCToolsData(header)) {
            // Tools answers are logged by their length only (AnswerLogText.h).
            if (lowLevel)
                Log(log, "NetworkDevice ToolsData Received(" + std::to_string(data.size()) + ")");
            Log(log + 1, "Tools  " + AnswerLengthText(data.size()));
            FDevice.ToolsBuffer().WriteAnsiString(data);
            continue;
        }
        if (FDevice.DeviceStartState() == TPramix_StartState::ssUnknown)
            FDevice.CheckTimeStampBytes(data);
        if (FDevice.FIgnoreDataUntilStreamInterrupted) {
            Log(log, "NetworkDevice: IgnoreDataUntilStreamInterrupted (" +
                         std::to_string(data.size()) + "): " + StrToHex(data));
            FDevice.ReceiveBuffer().SetReceivedDataIgnored();
            LogStreamData(data);
            continue;
        }
        Deliver(data, false);
        LogStreamData(data);
        if (lowLevel)
            Log(log,
                "NetworkDevice Received(" + std::to_string(data.size()) + "): " + StrToHex(data));
    }
}

// Walks through the bytes with `pos`, which moves past each frame or piece of garbage. What cannot
// be judged yet goes to FRemainingData and ends the call.
void TPramix_NetStreamParser::ParseESPStream(const std::string& bytes) {
    const TLogID log = FDevice.LogID();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Find the magic: skip in windows of the largest frame.
        while (bytes.size() - pos > 3 && bytes.compare(pos, 4, ReportMagic) != 0) {
            const std::string window = bytes.substr(pos, ESPSearchWindow);
            LogError(log, "### NetworkDevice: TransmitReport Magic missing found=" +
                              window.substr(0, 4) + "=0x" + StrToHex(window.substr(0, 4)) +
                              " expected=PLV2");
            const std::size_t found = window.find(ReportMagic);
            if (found == std::string::npos) {
                LogError(log, "### NetworkDevice: TransmitReport no Magic found");
                LogStreamData(window);
                pos += window.size();
            } else {
                // The log counts positions from 1.
                Log(log,
                    "### NetworkDevice: TransmitReport Magic on pos=" + std::to_string(found + 1));
                LogStreamData(window.substr(0, found));
                pos += found;
            }
        }
        const std::size_t left = bytes.size() - pos;
        if (left == 0)
            return;
        // Up to three bytes may be the beginning of a magic, so they are kept for the next call
        // and not treated as garbage.
        if (left < 4) {
            LogError(log,
                     "### NetworkDevice: TransmitReport Magic Rest=" + StrToHex(bytes.substr(pos)));
            FRemainingData = bytes.substr(pos);
            return;
        }
        tReport frame;
        // The last argument limits this first pass to the header, which is enough to learn the
        // frame's length; the values are parsed below, once they are known to be complete.
        const bool headerOk = ParseReport(frame, std::string_view(bytes).substr(pos), true);
        // Byte 5 holds the number of values, 8 bytes each, so a count of 3 adds 24 bytes to the
        // header. When the header itself is cut short, the result is at least ReportHeaderLength
        // and so more than `left`, which sends the bytes to the remaining data.
        const std::size_t length =
            headerOk ? ReportLength(frame)
                     : ReportHeaderLength +
                           (left >= 6 ? 8 * static_cast<std::uint8_t>(bytes[pos + 5]) : 0);
        if (!headerOk && left >= ReportHeaderLength) {
            // A ValueCount above 24: not a frame; look for the next magic.
            LogError(log, "### NetworkDevice: TransmitReport bad header=" +
                              StrToHex(bytes.substr(pos, ReportHeaderLength)));
            // Searching from pos + 1 skips the magic of the bad frame; from pos it would be found
            // again and the loop would stand still.
            const std::size_t next = bytes.find(ReportMagic, pos + 1);
            pos = next == std::string::npos ? bytes.size() : next;
            continue;
        }
        if (left < length) {
            FRemainingData = bytes.substr(pos);
            Log(log, "### NetworkDevice: TransmitReport too small, Length=" + std::to_string(left) +
                         " needed=" + std::to_string(length) + " -> remaining data ###");
            return;
        }
        ParseReport(frame, std::string_view(bytes).substr(pos, length), false);
        HandleESPFrame(frame, bytes.substr(pos, length));
        pos += length;
    }
}

// Sorts a complete frame by its type letter, and the order of the steps counts: first the buffer
// state and user number, then the command that waits for a response, then the destination of the
// contents. Tools, cleared and raw frames leave early; what remains reaches the receive buffer as
// the whole frame with its header.
void TPramix_NetStreamParser::HandleESPFrame(const tReport& frame, const std::string& bytes) {
    const TLogID log = FDevice.LogID();
    const bool flagVersion = FDevice.FlagVersion();
    if (FDevice.LowLevelLog())
        Log(log,
            "NetworkDevice Received(" + std::to_string(bytes.size()) + "): " + FrameLogHex(bytes));
    Log(log, "### Transmit-Report: " + DumpReportHeader(frame, flagVersion));
    const bool stored = frame.Type == 'x';
    // An 'x' frame of a kind other than 'b' is a tools answer only while no hard feature is
    // requested. During a request it passes this test so that the branch for kind 'i', number 5
    // below can pick it up.
    const bool tools = frame.Type == 'q' || frame.Type == 'v' ||
                       (stored && ReportNVSKind(frame) != 'b' && !FDevice.FHardFeatureRequested);
    const bool raw = frame.Type == '~';
    const bool cleared = frame.Type == 's' && ReportStatus(frame) == 255;
    if (!tools) {
        if (raw) {
            Log(log + 2, DumpReportWithValues(frame, flagVersion));
        } else if (cleared) {
            ClearReceiveBuffer("### NetworkDevice TransmitReport BufferCleared ###");
            if (FDevice.FIgnoreDataUntilStreamInterrupted.exchange(false))
                Log(log, "### NetworkDevice Reset IgnoreDataUntilStreamInterrupted");
            FDevice.ReceiveBuffer().SetReceivedDataIgnored();
        } else {
            const std::uint8_t user = ReportUserID(frame);
            // A number above 4 is logged and the current user number kept; the frame itself is
            // still processed.
            if (user > 4) {
                LogError(log,
                         "### NetworkDevice: TransmitReport invalid userId=0x" + IntToHex(user, 2));
            } else if (user != FDevice.CFUserID()) {
                FDevice.SetCFUserID(user);
                Log(log, "### NetworkDevice: CF-UserID=" + std::to_string(user));
            }
        }
    }
    Log(log + 1, DumpReportCompact(frame));
    FDevice.FErrorFlags = 0;
    FDevice.FLastDataTime = GetTickCount64();
    const std::string prefix = FDevice.FName + ".ServerExecute_ESP TransmitReport";
    // A status below 240 acknowledges the pending command; 240 to 255 leave it waiting. A channel
    // command is exempt, because ConfirmByMeasurement settles it with the next measurement.
    if (frame.Type == 's' && ReportStatus(frame) < 240) {
        Log(log, prefix + " Is7020 old: CmdResponse=" + CmdKindToStr(FDevice.CmdResponse()));
        if (FDevice.CmdResponse() != TPramix_CmdKind::ckChannel)
            FDevice.SetCmdResponse(TPramix_CmdKind::ckNone);
        Log(log, prefix + " Is7020 new: CmdResponse=" + CmdKindToStr(FDevice.CmdResponse()));
    } else if (stored && FDevice.CmdResponse() == TPramix_CmdKind::ckReadNVS) {
        FDevice.SetCmdResponse(TPramix_CmdKind::ckNone);
        Log(log, prefix + " IsNVS -> CmdResponse=" + CmdKindToStr(FDevice.CmdResponse()));
    }
    if (tools) {
        const std::string text = ReportText(frame);
        // Up to firmware version 108 the hard feature comes in a 'q' frame. With no request open,
        // or with fewer than four bytes, the text is an ordinary tools answer.
        if (frame.Type == 'q' && FDevice.FirmwareVersionNumber() <= 108 &&
            FDevice.FHardFeatureRequested && text.size() >= 4) {
            // Lowest byte first: 78 56 34 12 gives 0x12345678. The last byte is widened before the
            // shift, since shifting it by 24 as an int could reach the sign bit.
            const std::uint32_t word =
                static_cast<std::uint8_t>(text[0]) | static_cast<std::uint8_t>(text[1]) << 8 |
                static_cast<std::uint8_t>(text[2]) << 16 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
            Log(log, "NetworkDevice HardFeature Received 0x" + IntToHex(word, 8));
            FDevice.SetHardFeature32(word);
            // Closes the request; from here on 'x' frames of other kinds than 'b' go to the tools
            // buffer again.
            FDevice.FHardFeatureRequested = false;
        } else {
            FDevice.ToolsBuffer().WriteAnsiString(text);
        }
        return;
    }
    if (cleared || raw)
        return;
    if (stored && ReportNVSKind(frame) == 'i' && ReportNVSNumber(frame) == 5) {
        const std::string text = ReportText(frame);
        std::uint32_t word = 0;
        // Fewer than four bytes are accepted and leave the upper ones zero: 34 12 gives
        // 0x00001234.
        for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
            word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[i])) << (8 * i);
        Log(log, "NetworkDevice HardFeature Received 0x" + IntToHex(word, 8));
        FDevice.SetHardFeature32(word);
        FDevice.FHardFeatureRequested = false;
        return;
    }
    Deliver(bytes, false);
    if (IsMeasurementReport(frame) && FDevice.CmdResponse() != TPramix_CmdKind::ckNone) {
        // The old header has to be read before the new one replaces it, as the comparison needs
        // both. The stored header is renewed here only while a command waits, so it may be older
        // than the last measurement.
        const std::uint16_t oldHeader = FDevice.PLVReportHeader();
        const std::uint16_t newHeader = LegacyReportHeader(frame, flagVersion);
        FDevice.SetPLVReportHeader(newHeader);
        ConfirmByMeasurement(oldHeader, newHeader);
        Log(log, FDevice.FName + ".ServerExecute_ESP PLVMeasurement CmdResponse=" +
                     CmdKindToStr(FDevice.CmdResponse()));
    }
}

// Decides whether a measurement shows the effect of the last command, and if so ends the waiting.
// A changed field counts whatever its new value; an unchanged one counts only if it already has
// the value that the command byte asks for. Otherwise the command keeps waiting for a later
// measurement.
void TPramix_NetStreamParser::ConfirmByMeasurement(std::uint16_t oldHeader,
                                                   std::uint16_t newHeader) {
    const std::string last = FDevice.LastCommand();
    // An empty last command is treated as byte 0.
    const std::uint8_t c = last.empty() ? 0 : static_cast<std::uint8_t>(last[0]);
    const auto bits = [](std::uint16_t word, int shift, std::uint16_t mask) {
        return (word >> shift) & mask;
    };
    // Ties the command byte to bits 4 and 5 of the header: 0x50 belongs to 0x00, 0x5E to 0x10 and
    // 0x5F to 0x20. Other bytes match nothing.
    const auto scramblerPair = [c](std::uint16_t word) {
        const std::uint16_t s = word & 0x30;
        return (c == 0x50 && s == 0x00) || (c == 0x5E && s == 0x10) || (c == 0x5F && s == 0x20);
    };
    std::string text;
    switch (FDevice.CmdResponse()) {
    case TPramix_CmdKind::ckInterval:
        // Bits 8 to 11 hold the interval: from 0x1200 to 0x1300 it changes from 2 to 3. If both
        // headers have 3, the low four bits of the command byte must be 3 as well.
        if (bits(newHeader, 8, 0xF) != bits(oldHeader, 8, 0xF))
            text = "interval changed:";
        else if (bits(newHeader, 8, 0xF) == (c & 0xF))
            text = "same interval:";
        break;
    case TPramix_CmdKind::ckMode:
        // The same test on bits 12 to 15: from 0x1200 to 0x2200 the mode changes from 1 to 2.
        if (bits(newHeader, 12, 0xF) != bits(oldHeader, 12, 0xF))
            text = "mode changed:";
        else if (bits(newHeader, 12, 0xF) == (c & 0xF))
            text = "same mode:";
        break;
    case TPramix_CmdKind::ckScrambler:
        // With 0xFFFF as the old header a difference would prove nothing, so only the new header
        // is held against the command.
        if (oldHeader == 0xFFFF) {
            if (scramblerPair(newHeader))
                text = "scrambler ok:";
        } else if ((newHeader & 0x30) != (oldHeader & 0x30)) {
            text = "scrambler changed:";
        } else if (scramblerPair(oldHeader)) {
            text = "same scrambler:";
        }
        break;
    case TPramix_CmdKind::ckChannel:
        // These two commands are not compared with the header; the first measurement that follows
        // confirms them.
        text = "for channel cmd";
        break;
    case TPramix_CmdKind::ckPhaseReset:
        text = "for phase reset";
        break;
    default:
        break;
    }
    // No match, or a kind of command that a measurement cannot confirm: the response stays
    // pending.
    if (text.empty())
        return;
    Log(FDevice.LogID(), FDevice.FName + ".ServerExecute_ESP PLVMeasurement, " + text +
                             " old=" + IntToHex(oldHeader, 4) + ", new=" + IntToHex(newHeader, 4));
    FDevice.SetCmdResponse(TPramix_CmdKind::ckNone);
}
