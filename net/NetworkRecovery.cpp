// Reading a network device's data and recovering a stalled data stream:
// after 10 s without data a TRYBABY probe runs on a thread of its own, and
// the next stalled read judges its outcome.

#include "base/LogUnit.h"
#include "base/TextHelpers.h"
#include "base/TickCount.h"
#include "net/NetworkDevice.h"
#include "net/TCPClient.h"
#include "net/TCPThread.h"

namespace {

// Decides what happens when measurement data stops arriving: wait on, keep the connection, or
// close and reopen the port. RecoverFromTCPError is a state machine that moves one step per call,
// driven by FTryState: 0 starts a probe, 1 means it is still running, 2 means its outcome can be
// judged. The probe, TestDataConnected, runs on its own thread and hands its result back through
// FTryText, FTryResult, FTryOk and finally FTryState. FLastDataTime is the stall clock, and most
// steps restart it to grant another waiting period. A read or skip that gets data ends a counted
// interruption.
constexpr int ReopenAttempts = 4;
// Counts 1 to 3 tell the user to wait; from 4 on the message asks to check device and network.
constexpr std::uint32_t InterruptCountWarn = 4;

} // namespace

std::string TPramix_NetworkDevice::DeviceRead(std::uint32_t n) {
    const std::string data = TPramix_BaseDevice::DeviceRead(n);
    if (data.empty() && ContextTool())
        Log(LogID(), "NetworkDevice.DeviceRead: ToolsModus nichts gelesen");
    // While the count is 0 the error is left alone, so ordinary reads do not wipe an error set by
    // some other request.
    if (!data.empty() && FInterruptCount != 0) {
        Log(LogID(), FName + ".DeviceRead: data received -> reset interruption error");
        FInterruptCount = 0;
        ClearError();
    }
    // Runs after empty reads too. The bytes to return are already held in `data`, so a reopen here
    // cannot change them.
    CheckReconnect();
    return data;
}

bool TPramix_NetworkDevice::Skip(std::uint16_t n) {
    const bool ok = TPramix_BaseDevice::Skip(n);
    if (ok && FInterruptCount != 0) {
        Log(LogID(), FName + ".Skip: data received -> reset interruption error");
        FInterruptCount = 0;
        ClearError();
    }
    return ok;
}

bool TPramix_NetworkDevice::ReceiveTimeExceeded() {
    const std::uint64_t last = FLastDataTime;
    // Zero means the clock has not been started and is no stall. Exactly 10000 ms still passes;
    // 10001 ms counts as exceeded.
    if (last == 0 || TicksSince(last) <= ReceiveStallMs)
        return false;
    LogError(LogID(), "NetworkDevice: ReceiveTimeExceeded");
    return true;
}

// Returns true while the port is kept or was reopened, false when reopening failed. In tools mode
// it does nothing, so silence there never closes the port.
bool TPramix_NetworkDevice::RecoverFromTCPError() {
    if (ContextTool())
        return true;
    FErrorFlags |= 0x02;
    Log(LogID(),
        FName + ".RecoverFromTCPError FErrorFlags=" + std::to_string(FErrorFlags) + " #####");
    bool reopen = !DataConnected();
    if (reopen) {
        Log(LogID(), FName + ".RecoverFromTCPError connection for measurement data already closed");
    } else if (FTryState == 0) {
        // With interruptions already counted, the numbered message of the last failed probe stays
        // visible instead of this general one.
        if (FInterruptCount == 0)
            SetError(Pramix_Err_DataTransferInterrupted,
                     "Network device: Data transfer interrupted. Please wait...");
        // The join must come before FTryState is set: an earlier probe ends by writing 2, which
        // would make the new one look finished.
        JoinThread(FTryThread);
        FTryState = 1;
        FTryThread = TTCPThread::Create(
            false, LogID(), [this] { return TestDataConnected(); }, "(TRYBABY)");
        FLastDataTime = GetTickCount64();
        Log(LogID(), FName + ".RecoverFromTCPError END #####");
        return true;
    } else if (FTryState == 1) {
        // A probe can outlast the 10 s stall limit, with 3 s to connect plus 10 s for the answer.
        // Restarting the clock waits for it without starting a second one.
        FLastDataTime = GetTickCount64();
        Log(LogID(), "##### RecoverFromTCPError END, TryIsRunning #####");
        return true;
    } else if (FTryOk) {
        // The first "ok" sets 0x04 and grants another wait. If a later "ok" finds the bit still
        // set, the device answers but sends no data, and the port is reopened.
        if ((FErrorFlags & 0x04) == 0) {
            FErrorFlags |= 0x04;
            FInterruptCount = 0;
            FLastDataTime = GetTickCount64();
            ClearError();
            Log(LogID(), "##### RecoverFromTCPError END, Verbindung besteht noch #####");
            FTryState = 0;
            return true;
        }
        Log(LogID(), FName + ".RecoverFromTCPError FErrorFlags=" + std::to_string(FErrorFlags) +
                         " TRY-Request antwortet ok, aber kein Empfang -> ClosePort");
        ClosePort();
        reopen = true;
    } else {
        const Pramix_Result result = FTryResult;
        // Of the failures TestDataConnected reports, a denied request is the one left out here:
        // the device answered and refused, so waiting is pointless and the port is reopened at
        // once.
        const bool mayComeBack =
            result == Pramix_Err_ConnectFailed || result == Pramix_Err_RequestTimeout ||
            result == Pramix_Err_RequestFailed || result == Pramix_Err_RepeatRequest ||
            result == Pramix_Err_PingFailed;
        FErrorFlags &= static_cast<std::uint8_t>(~0x04);
        if (!mayComeBack) {
            Log(LogID(), "##### RecoverFromTCPError TRY-Request failed -> CF lost connection");
            reopen = true;
        } else {
            // The clock is read again because data may have come in since the caller saw the
            // stall; the failed probe then no longer matters.
            if (!ReceiveTimeExceeded()) {
                FInterruptCount = 0;
                ClearError();
                Log(LogID(), "##### RecoverFromTCPError END, Messdaten empfangen #####");
            } else {
                const std::uint32_t count = ++FInterruptCount;
                const std::string message =
                    "Network device: Data transfer interrupted (" + std::to_string(count) + "). " +
                    (count < InterruptCountWarn ? "Please wait..."
                                                : "Please check device and network.");
                SetError(result, message);
                FLastDataTime = GetTickCount64();
                LogError(LogID(), "(" + Pramix_ResultToStr(result) + ") " + message);
            }
            FTryState = 0;
            return true;
        }
    }
    // Reopen the port, asking the device for the same user number again.
    FTryState = 0;
    if (DataConnected()) {
        Log(LogID(), FName + ".RecoverFromTCPError: Disconnect DeviceDataConnection ####");
        FDisconnectExpected = true;
        DropDataConnection();
    }
    Log(LogID(), FName + ".RecoverFromTCPError: Close Device ");
    // The number is saved before ClosePort and requested after it. RequestUser prefers a requested
    // number, so the new CONNECT asks for the old slot.
    const std::uint8_t user = CFUserID();
    ClosePort();
    FInterruptCount = 0;
    SetRequestedUser(user);
    // Set before the reopen: the device streams as soon as it has reconnected,
    // and its first block must already be checked against the stream address.
    FParser.MarkReconnected(false);
    bool opened = false;
    // Only a "please repeat" error leads to another try, up to four opens in all. Any other error
    // keeps its code, gets the "lost" text and ends the loop.
    for (int attempt = 0; attempt < ReopenAttempts && !opened; ++attempt) {
        Log(LogID(), FName + ".RecoverFromTCPError -> OpenPort");
        std::string text;
        opened = OpenPort(text);
        if (opened) {
            Log(LogID(), "##### RecoverFromTCPError: reopened  #####################");
            ClearError();
        } else if (ErrorCode() == Pramix_Err_RepeatRequest) {
            Log(LogID(), "#### RecoverFromTCPError: retry reopen");
        } else {
            SetError(ErrorCode(), "Network device lost, connection closed!");
            break;
        }
    }
    if (!opened)
        FParser.ClearReconnected();
    Log(LogID(), "(" + Pramix_ResultToStr(ErrorCode()) + ") " + ErrorMessage());
    Log(LogID(), FName + ".RecoverFromTCPError END #####");
    return opened;
}

// Body of the probe thread. It pings first, so an unreachable device costs no connect attempt, and
// it leaves SetError to RecoverFromTCPError, which judges the outcome later.
bool TPramix_NetworkDevice::TestDataConnected() {
    FTryState = 1;
    bool ok = false;
    std::string tryText;
    Pramix_Result tryResult = Pramix_No_Err;
    Log(LogID(), FName + ".TestDataConnected: Peer=" + FAddressText);
    Log(LogID(), FName + ".TestDataConnected check IP via ping");
    if (!CheckIP(FIP)) {
        LogError(LogID(),
                 FName + ".TestDataConnected ping " + FIP + " failed -> do not send request");
        tryText = "No connection to " + FIP;
        tryResult = Pramix_Err_PingFailed;
    } else {
        const TRequestResult result = Request(
            [this] {
                const std::string request = BuildLineRequest("TRYBABY", RequestUser(), FServerPort);
                Log(LogID(),
                    FName + ".TestDataConnected " + RequestText(request) + " -> Warte auf Antwort");
                return request;
            },
            false, ServerIP().empty());
        Log(LogID(), FName + ".TestDataConnected Antwort=" + result.Answer);
        // The order of these tests matters: ErrorText is also filled when the connect failed or a
        // write found the connection closed, and an empty answer means a timeout only once those
        // cases are ruled out.
        if (!result.Connected) {
            tryText = result.ErrorText;
            tryResult = Pramix_Err_ConnectFailed;
            LogError(LogID(), FName + ".TestDataConnected.Connect failed: " + tryText);
        } else if (result.Closed) {
            tryText = "Test Data Connected failed: TCP connection closed";
            tryResult = Pramix_Err_RequestFailed;
        } else if (!result.ErrorText.empty()) {
            tryText = ReplaceLineBreaks(result.ErrorText, ' ');
            tryResult = Pramix_Err_RequestFailed;
            LogError(LogID(), FName + ".TestDataConnected failed: " + tryText);
        } else if (result.Answer == "ok") {
            ok = true;
            Log(LogID(), FName + ".TestDataConnected successful");
        } else if (result.Answer.empty()) {
            tryText = "Request " + result.Text + " timed out";
            tryResult = Pramix_Err_RequestTimeout;
        } else if (result.Answer.rfind("fe", 0) == 0) {
            tryText = "repeat TRYBABY-Request(" + result.Answer + ")";
            tryResult = Pramix_Err_RepeatRequest;
        } else {
            tryText = "Request " + result.Text + " failed: " + result.Answer;
            tryResult = Pramix_Err_RequestDenied;
            // After a refusal StopData no longer sends a DISCONN on the strength of this flag, but
            // just when a data connection exists.
            FRepeatDisconnect = false;
        }
        if (!ok)
            LogError(LogID(), FName + ".TestDataConnected" + tryText);
    }
    {
        std::lock_guard<std::mutex> guard(FTextLock);
        FTryText = tryText;
    }
    FTryResult = tryResult;
    FTryOk = ok;
    FTryState = 2; // written last: the reader judges the probe from here on
    return ok;
}
