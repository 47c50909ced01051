#include "net/NetBlockTransfer.h"

#include "base/HexText.h"
#include "base/LogUnit.h"
#include "base/NumberFormat.h"
#include "base/TickCount.h"
#include "net/NetworkDevice.h"

#include <cerrno>

// Length and offset follow the endpoint and its space as four raw bytes each, lowest byte first:
// 0x1234 becomes 34 12 00 00. The header therefore may contain zero bytes, and no line end closes
// it.
std::string TPramix_NetBlockTransfer::Header(bool encrypted, const std::string& endpoint,
                                             std::int32_t length, std::int32_t offset) {
    std::string header = encrypted ? "BLO.... " : "BLK.... ";
    header += endpoint + " ";
    for (const std::int32_t word : {length, offset})
        for (int i = 0; i < 4; ++i)
            header += static_cast<char>((static_cast<std::uint32_t>(word) >> (8 * i)) & 0xFF);
    return header;
}

// Harmless without a connection, so Start and Stop call it on paths where FClient may be empty.
void TPramix_NetBlockTransfer::Abort() {
    if (FClient)
        FClient->Disconnect();
    FClient.reset();
}

bool TPramix_NetBlockTransfer::Start(std::int32_t length, std::int32_t offset, bool encrypted) {
    const TLogID log = FDevice.LogID();
    const std::string& name = FDevice.Name();
    Log(log, name + ".BlockTransferStart len=" + std::to_string(length) + ", addr=" +
                 std::to_string(offset) + ", crypted=" + (encrypted ? "True" : "False"));
    FTotal = 0;
    FLength = length;
    if (length > MaxBlockLength) {
        const std::string text = "BLOCK too large (" + IntToStrGrouped(length, '.') + ")";
        FDevice.SetError(Pramix_Err_BadFormat, text);
        LogError(log, name + ".BlockTransferStart failed: " + text);
        return false;
    }
    FDevice.HonourCommandDelay(name + ".BlockTransferStart: delay cmd [ms] ", true);
    Abort();
    FClient = std::make_unique<TTCPClient>(FDevice.IP(), FDevice.RequestPort);
    Log(log, name + ".BlockTransferStart: Peer=" + FDevice.IP() + ":" +
                 std::to_string(FDevice.RequestPort));
    const std::string numbers = std::to_string(length) + " " + std::to_string(offset);
    if (!FClient->Connect(TPramix_NetworkDevice::ConnectTimeoutMs)) {
        FDevice.SetError(Pramix_Err_ConnectFailed,
                         "BlockTransferStart (" + numbers + ") failed: " +
                             FDevice.SocketError(FClient->LastErrno(), FClient->LastErrorText()));
        Abort();
        return false;
    }
    const std::string endpoint = FDevice.ServerEndpoint(FDevice.ServerPort());
    const std::string text =
        std::string(encrypted ? "BLO.... " : "BLK.... ") + StrToHex(endpoint) + " " + numbers;
    std::string answer;
    TTCPReadResult read = TTCPReadResult::Failed;
    if (FClient->Write(Header(encrypted, endpoint, length, offset))) {
        Log(log, name + ".BlockTransferStart " + text +
                     " -> Warte auf Antwort, ticks=" + std::to_string(GetTickCount64()));
        Log(log + 1, "{" + text + "}");
        read = FClient->ReadLn(answer, TPramix_NetworkDevice::AnswerTimeoutMs);
        Log(log, name + ".BlockTransferStart Antwort=" + answer +
                     " ticks=" + std::to_string(GetTickCount64()));
    }
    if (read == TTCPReadResult::Done && answer == "ok") {
        FDevice.SetError(Pramix_No_Err, "");
        Log(log, name + ".BlockTransferStart ok");
        FDevice.SetDelayNextCmdMs(ChunkDelayMs);
        return true;
    }
    if (read == TTCPReadResult::Closed && answer.empty()) {
        FDevice.SetError(Pramix_Err_RequestFailed,
                         "BlockTransferStart (" + numbers + ") failed: TCP connection closed");
    } else if (read == TTCPReadResult::Failed) {
        FDevice.SetError(Pramix_Err_RequestFailed, "BlockTransferStart (" + numbers +
                                                       ") failed: " + FClient->LastErrorText());
    } else if (answer.empty()) {
        FDevice.SetError(Pramix_Err_RequestTimeout, "Request " + text + " timed out");
    } else if (answer == "bu" || answer.rfind("fe", 0) == 0) {
        FDevice.SetError(Pramix_Err_RepeatRequest,
                         "Block execution denied (busy), please repeat BLOCK");
    } else {
        FDevice.SetError(Pramix_Err_RequestDenied, "Request " + text + " failed: " + answer);
    }
    LogError(log, name + ".BlockTransferStart " + FDevice.ErrorMessage());
    LogError(log, name + ".BlockTransferStart failed -> disconnec");
    Abort();
    return false;
}

// Needs a successful Start. A failed write leaves FClient in place, so the caller still has to end
// the transfer with Stop or Abort.
bool TPramix_NetBlockTransfer::Continue(const std::string& data) {
    const TLogID log = FDevice.LogID();
    const std::string& name = FDevice.Name();
    Log(log, name + ".BlockTransferContinue len=" + std::to_string(data.size()) +
                 " total=" + std::to_string(FTotal));
    FDevice.HonourCommandDelay(name + ".BlockTransferContinue: delay cmd [ms] ", false);
    if (!Connected()) {
        const std::string text = "Can not continue block transfer: not connected to device";
        FDevice.SetError(Pramix_Err_BadFormat, text);
        LogError(log, name + ".BlockTransferContinue failed: " + text);
        return false;
    }
    if (!FClient->Write(data, TPramix_NetworkDevice::AnswerTimeoutMs)) {
        // Writing to a connection that the peer has ended gives either code, depending on when its
        // reset arrives; both get the same text.
        const bool reset = FClient->LastErrno() == ECONNRESET || FClient->LastErrno() == EPIPE;
        const std::string text = reset ? "Peer closed TCP connection" : FClient->LastErrorText();
        FDevice.SetError(Pramix_Err_RequestFailed, "BlockTransferContinue failed: " + text);
        LogError(log, name + ".BlockTransferContinue failed: " +
                          (reset ? "Peer closed connection" : text));
        return false;
    }
    Log(log + 1, "{continue len=" + std::to_string(data.size()) + "}");
    // Counted after the write has succeeded, so a failed chunk is not part of Total().
    FTotal += static_cast<std::int32_t>(data.size());
    FDevice.SetDelayNextCmdMs(ChunkDelayMs);
    return true;
}

bool TPramix_NetBlockTransfer::Stop() {
    const TLogID log = FDevice.LogID();
    const std::string& name = FDevice.Name();
    Log(log, name + ".BlockTransferStop");
    Log(log, name + ".BlockTransferStop -> no delay next command");
    FDevice.SetDelayNextCmdMs(0);
    if (!Connected()) {
        FDevice.SetError(Pramix_Err_RequestFailed, "Blocktransfer unexpected closed connection");
        LogError(log, name + ".BlockTransStop connection closed");
        Log(log + 1, "{no stop, connection closed}");
        Abort();
        return false;
    }
    // A block that stops short (a cancel) would keep the device waiting for
    // the rest until its read times out, and the answer would only say so:
    // the dropped connection ends the block on the device at once.
    if (FTotal < FLength) {
        FDevice.SetError(Pramix_Err_RequestFailed, "Blocktransfer stopped after " +
                                                       std::to_string(FTotal) + " of " +
                                                       std::to_string(FLength) + " bytes");
        LogError(log, name + ".BlockTransStop " + FDevice.ErrorMessage());
        Log(log + 1, "{stop = short block}");
        Abort();
        return false;
    }
    Log(log, name + ".BlockTransStop -> Warte auf Antwort");
    std::string answer;
    FClient->ReadLn(answer, TPramix_NetworkDevice::AnswerTimeoutMs);
    Log(log, "Antwort=" + answer);
    bool ok = false;
    if (answer == "ok") {
        Log(log, name + ".BlockTransStop successful");
        Log(log + 1, "{stop = ok}");
        ok = true;
    } else if (answer.empty()) {
        FDevice.SetError(Pramix_Err_RequestTimeout, "Blocktransfer timed out");
        LogError(log, "NetworkDevice.SendServerCmdSetPort " + FDevice.ErrorMessage());
        Log(log + 1, "{stop = tiemout}");
    } else {
        FDevice.SetError(Pramix_Err_RequestDenied, "Blocktransfer denied: " + answer);
        LogError(log, name + ".BlockTransStop " + FDevice.ErrorMessage());
        Log(log + 1, "{stop = " + answer + "}");
    }
    Log(log, name + ".BlockTransStop disconnect client");
    Abort();
    return ok;
}
