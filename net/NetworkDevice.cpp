#include "net/NetworkDevice.h"

#include "base/HexText.h"
#include "base/IPv4Text.h"
#include "base/LogUnit.h"
#include "base/ThreadIdle.h"
#include "base/TickCount.h"
#include "device/CDCHeader.h"
#include "device/ESPReport.h"
#include "net/HostLookup.h"
#include "net/MissingDisconnects.h"
#include "net/TCPServer.h"
#include "net/TCPThread.h"

#include <chrono>
#include <sstream>

namespace {

constexpr int OpenAttempts = 4;
// OpenAttempt polls 20 times at 50 ms, so the device has about 1000 ms to connect back after
// StartData succeeds.
constexpr int DataWaitSteps = 20;
constexpr int DataWaitStepMs = 50;
// 20 steps of 10 ms give a closing connection about 200 ms before it is ended from this side.
constexpr int CloseWaitSteps = 20;
constexpr int CloseWaitStepMs = 10;
constexpr std::uint32_t ThreadWaitMs = 15000;

void SleepMs(int ms) {
    IdleSleep(static_cast<std::uint32_t>(ms));
}

} // namespace

// Marks a server handler as running for the destructor, which waits for them.
class TPramix_NetworkDevice::THandlerScope {
public:
    // The count is raised before the handler touches any other member, so the destructor's wait
    // covers the handler from its first statement. Each handler therefore declares its scope
    // first.
    explicit THandlerScope(TPramix_NetworkDevice& device) : FDevice(device) {
        std::lock_guard<std::mutex> guard(FDevice.FHandlerLock);
        ++FDevice.FHandlersRunning;
    }
    ~THandlerScope() {
        std::lock_guard<std::mutex> guard(FDevice.FHandlerLock);
        --FDevice.FHandlersRunning;
        // Notified while the lock is still held: the destructor needs the same lock to leave its
        // wait, so it cannot destroy the condition variable during this call.
        FDevice.FHandlersDone.notify_all();
    }
    THandlerScope(const THandlerScope&) = delete;
    THandlerScope& operator=(const THandlerScope&) = delete;

private:
    TPramix_NetworkDevice& FDevice;
};

// FParser and FBlockTransfer receive a reference to a device still under construction, so their
// constructors may keep it but must not call into the device. FAddressText holds the device's
// request port, which is separate from FServerPort, the port the local server listens on.
TPramix_NetworkDevice::TPramix_NetworkDevice(TLogID logID, std::uint32_t deviceNumber,
                                             const std::string& ip, const std::string& hostName,
                                             TPramix_Event* receiveEvent)
    : TPramix_BaseDevice(logID, deviceNumber, receiveEvent, false), FHostName(hostName), FIP(ip),
      FAddressText(ip + ":" + std::to_string(RequestPort)), FParser(*this), FBlockTransfer(*this) {
    SetInterfaceKind(TPramix_InterfaceKind::Pramix_Remote);
    SetRequestedUser(NoUser);
    std::ostringstream self;
    self << static_cast<const void*>(this);
    Log(logID, FName + ".Created: " + ToString() + ", Self=" + self.str());
}

// The order matters: the port is closed while server and threads still exist, then the server
// goes, then the worker threads are stopped and joined, and last the handlers are awaited.
// FDisconnectExpected is set so that a connection ending during this teardown is not treated as
// lost.
TPramix_NetworkDevice::~TPramix_NetworkDevice() {
    if (!ClosePort())
        LogError(LogID(), FName + ".Destroy: ClosePort failed");
    FDisconnectExpected = true;
    // No new job after the server's threads have gone; the running ones are
    // stopped and joined before the object goes.
    TakeServer().reset();
    FRequestStop.Stop();
    JoinThread(FTryThread);
    JoinThread(FHardFeatureThread);
    // A handler that stopped its own server may still be finishing.
    std::unique_lock<std::mutex> lock(FHandlerLock);
    // The predicate covers handlers that finished before the wait began as well as spurious
    // wakeups. The wait is bounded: after 15000 ms destruction goes on even if the count is not
    // zero.
    FHandlersDone.wait_for(lock, std::chrono::milliseconds(ThreadWaitMs),
                           [this] { return FHandlersRunning == 0; });
    Log(LogID(), FName + " Destroyed");
}

// Accepts an empty pointer, as when the thread was never created, and leaves the pointer empty, so
// a second call does nothing.
void TPramix_NetworkDevice::JoinThread(std::shared_ptr<TTCPThread>& thread) {
    if (thread)
        thread->Join();
    thread.reset();
}

std::string TPramix_NetworkDevice::ToString() const {
    const std::string peer = PeerType() == TPramix_PeerType::ptColdfire ? "Coldfire"
                             : PeerType() == TPramix_PeerType::ptESP    ? "ESP"
                                                                        : "unknown";
    return "Pramix_Network: Device=" + FAddressText + ", Server=" +
           (FServerActive ? "active:" + std::to_string(FServerPort) : std::string("none")) +
           ", active=" + (FOpened ? "1" : "0") + ", PeerType=" + peer + ", Host=" + FHostName;
}

std::string TPramix_NetworkDevice::ServerIP() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FServerIP;
}

std::string TPramix_NetworkDevice::MissingDisconnect() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FMissingDisconnect;
}

std::string TPramix_NetworkDevice::PingMessage() const {
    std::lock_guard<std::mutex> guard(FTextLock);
    return FPingMessage;
}

std::string TPramix_NetworkDevice::LocalAddressText() const {
    const std::string ip = ServerIP();
    return (ip.empty() ? std::string("0.0.0.0") : ip) + ":" + std::to_string(FServerPort);
}

// Pointer and state are checked under one lock, so the handlers cannot exchange or clear the
// connection in between. The mutex is not recursive: code already holding FDataLock must not call
// this.
bool TPramix_NetworkDevice::DataConnected() const {
    std::lock_guard<std::mutex> guard(FDataLock);
    return FDataConnection != nullptr && FDataConnection->Connected();
}

// The port can be set while it is still 0. With 5000 stored, a second 5000 is accepted silently,
// while 6000 is logged as an error and 5000 stays. A port picked by StartServer counts as stored
// too.
void TPramix_NetworkDevice::SetServerPort(std::uint16_t port) {
    const std::uint16_t old = FServerPort;
    Log(LogID(),
        FName + ".SetServerPort: old=" + std::to_string(old) + ", new=" + std::to_string(port));
    if (old == 0)
        FServerPort = port;
    else if (port != old)
        LogError(LogID(), FName + ".SetServerPort failed, already running");
}

void TPramix_NetworkDevice::SetCryptPassword(const std::string& bytes) {
    FCryptPassword = bytes;
    // The log records that a password was set, but not its bytes.
    Log(LogID(), FName + ".SetCryptPassword: password set");
}

void TPramix_NetworkDevice::SetServerIP(const std::string& address) {
    const std::string bytes = TextToIPBytes(address);
    {
        // Text and bytes change under one lock, so a reader holding it sees two forms of the same
        // address. The conversion is done beforehand to keep the lock short.
        std::lock_guard<std::mutex> guard(FTextLock);
        FServerIP = address;
        FServerIPBytes = bytes;
    }
    Log(LogID(), FName + ".ServerIP: " + address + " = 0x" + StrToHex(bytes));
}

// For a peer that is not an ESP, -1 means the number is not known yet and triggers a flash read,
// unless one is already done. If the number is still -1 after that, the caller gets -1 and later
// calls do not read the flash again.
std::int32_t TPramix_NetworkDevice::GetSerialNumberValue() {
    if (PeerType() == TPramix_PeerType::ptESP) {
        Log(LogID(), "NetworkDevice.GetSerialNumberValue -> TODO ESP");
    } else if (SerialNumberValue() == -1 && !FlashReadDone()) {
        ReadFlash();
    }
    return SerialNumberValue();
}

void TPramix_NetworkDevice::CheckReceiveState() {
    // The stall check of the data stream, run by the base reads when the
    // receive buffer is empty; it reports through the error code only.
    if (ContextTool() || !ReceiveTimeExceeded())
        return;
    // A recover value of 0 turns a stall into a hardware fault for the caller; any other value
    // starts the recovery instead and sets no error here.
    if (RecoverValue() == 0) {
        const std::string message =
            "NetworkDevice does not send measurement data: Please check measurement hardware!";
        SetError(Pramix_HardwareFault, message);
        LogError(LogID(), message + " -> no recover");
    } else {
        RecoverFromTCPError();
    }
}

// In the tools context a ColdFire flash read that has been started but not finished is carried out
// first, so the base read that follows can find its data in the buffer.
std::string TPramix_NetworkDevice::ToolsRead(std::uint32_t n) {
    if (PeerType() == TPramix_PeerType::ptColdfire && ContextTool() &&
        FlashReadState() != TPramix_FlashRead::Idle && !FlashReadDone()) {
        Log(LogID(), "NetworkDevice.ToolsRead -> ReadFlash");
        ReadFlash();
    }
    return TPramix_BaseDevice::ToolsRead(n);
}

// The ping text is stored even on success, replacing that of the previous check; OpenPort adds it
// to its error message. An exception counts as a failed ping, because ok keeps its initial false.
bool TPramix_NetworkDevice::CheckIP(const std::string& ip) {
    const std::uint64_t start = GetTickCount64();
    std::string message;
    bool ok = false;
    try {
        ok = Ping(ip, PingTimeoutMs, message);
    } catch (const std::exception& e) {
        LogException(LogID(), FName + ".CheckIP failed", e);
    }
    {
        std::lock_guard<std::mutex> guard(FTextLock);
        FPingMessage = message;
    }
    if (!ok)
        LogError(LogID(), FName + ".CheckIP(" + ip + "): Ping failed (" + message +
                              ") after ticks=" + std::to_string(TicksSince(start)));
    return ok;
}

// A second call finds the existing server and returns true without touching the port. After a
// failed activation the server object is dropped, so the next call starts afresh.
bool TPramix_NetworkDevice::StartServer() {
    std::lock_guard<std::mutex> guard(FServerLock);
    if (FServer)
        return true;
    Log(LogID(), FName + ".StartServer");
    FServer = std::make_unique<TTCPServer>(TTCPServer::THandlers{
        [this](TTCPConnection& c) { ServerConnect(c); },
        [this](TTCPConnection& c) { ServerExecute(c); },
        [this](TTCPConnection& c) { ServerDisconnect(c); },
    });
    Log(LogID(), FName + ".StartServer.activate");
    // Recorded before activation, because FServerPort is overwritten below with the port actually
    // bound. With port 0 the system picks a free one, and this flag is then the remaining sign
    // that it was not chosen by the caller.
    FAutoPort = FServerPort == 0;
    std::string error;
    // Every address: the device reaches the server at the address it was
    // told, which may be the loopback or an outside interface.
    if (!FServer->Activate("0.0.0.0", FServerPort, error)) {
        SetError(Pramix_Err_StartServerFailed, error);
        LogError(LogID(), FName + ".StartServer.activate failed: " + error);
        FServer.reset();
        return false;
    }
    FServerPort = FServer->Port();
    FServerActive = true;
    Log(LogID(), FName + " Server started on port: " + std::to_string(FServerPort) + " = 0x" +
                     IntToHex(FServerPort, 4));
    return true;
}

std::unique_ptr<TTCPServer> TPramix_NetworkDevice::TakeServer() {
    // The server is taken out under the lock and stopped outside it: stopping
    // joins the connection threads, whose disconnect handler may itself stop
    // the server and would otherwise wait for the lock for ever.
    std::lock_guard<std::mutex> guard(FServerLock);
    return std::move(FServer);
}

// Can be called repeatedly: whoever takes the server first stops it, and a later caller gets an
// empty pointer and returns true. No FServerLock is held during the waits and the deactivation.
bool TPramix_NetworkDevice::StopServer() {
    std::unique_ptr<TTCPServer> server = TakeServer();
    if (!server || !server->Active()) {
        FServerActive = false;
        return true;
    }
    Log(LogID(), FName + ".StopServer");
    // Evaluated before StopData, since the sign-off can end the data connection and the reason to
    // wait would then no longer be visible.
    const bool disconnectDue = FRepeatDisconnect || DataConnected();
    StopData();
    if (disconnectDue)
        for (int n = 1; n <= CloseWaitSteps && server->ConnectionCount() > 0; ++n) {
            Log(LogID(), FName + ".StopServer: " + std::to_string(n) + ". Sleep 10 ms");
            SleepMs(CloseWaitStepMs);
        }
    if (const std::size_t left = server->ConnectionCount(); left > 0)
        LogError(LogID(), FName + ".StopServer: Server has still connections(" +
                              std::to_string(left) + ") -> clear it");
    // Must be set before Deactivate, which ends the remaining connections: their ServerDisconnect
    // would otherwise report a lost link and try to stop the server again.
    FDisconnectExpected = true;
    FServerActive = false;
    server->Deactivate();
    {
        // Cleared after the connections have ended, so no later call reaches a connection object
        // that goes away with the server.
        std::lock_guard<std::mutex> dataGuard(FDataLock);
        FDataConnection = nullptr;
    }
    Log(LogID(), FName + ".StopServer: Server stopped: " + LocalAddressText());
    return true;
}

// Accepts a connection in three steps: the server must be active, the peer address must equal FIP,
// and an older data connection is replaced. A refused connection does not become FDataConnection,
// so its bytes are not parsed and its end does not affect the device.
void TPramix_NetworkDevice::ServerConnect(TTCPConnection& connection) {
    THandlerScope scope(*this);
    if (!FServerActive) {
        LogError(LogID(), FName + ".ServerConnect: FServer schon freigegeben");
        connection.Disconnect();
        return;
    }
    const std::string peer = connection.PeerAddress() + ":" + std::to_string(connection.PeerPort());
    Log(LogID(), FName + ".ServerConnect: Peer=" + peer + ", Me=" + connection.LocalAddress() +
                     ":" + std::to_string(connection.LocalPort()));
    // Only the device itself may open the data connection.
    if (connection.PeerAddress() != FIP) {
        LogError(LogID(),
                 FName + ".ServerConnect: foreign peer " + peer + " refused, device is " + FIP);
        connection.Disconnect();
        return;
    }
    // The old connection's thread may be in the middle of a pass: the parser
    // is reset only between passes.
    std::lock_guard<std::mutex> parseGuard(FParseLock);
    std::lock_guard<std::mutex> guard(FDataLock);
    if (FDataConnection != nullptr) {
        LogError(LogID(), FName + ".ServerConnect: another DeviceDataConnection");
        // The old connection's handler will find another pointer in FDataConnection and return
        // early, so replacing a connection does not shut down the server.
        FDataConnection->Disconnect();
    }
    // Leftover bytes belong to the old stream; joined to the first bytes of the new one they would
    // form a false block or frame.
    FParser.Reset();
    FDataConnection = &connection;
    connection.SetReadTimeoutMs(DataReadTimeoutMs);
    Log(LogID(),
        FName + ".ServerConnect: set ReadTimeout " + std::to_string(DataReadTimeoutMs) + "ms");
}

void TPramix_NetworkDevice::ServerDisconnect(TTCPConnection& connection) {
    THandlerScope scope(*this);
    Log(LogID(), FName + ".ServerDisconnect: Peer=" + connection.PeerAddress() + ":" +
                     std::to_string(connection.PeerPort()));
    {
        std::lock_guard<std::mutex> guard(FDataLock);
        if (FDataConnection != &connection) {
            LogError(LogID(), FName + ".ServerDisconnect: not DeviceDataConnection!");
            return;
        }
        FDataConnection = nullptr;
    }
    Log(LogID(), FName + ".ServerDisconnect: DeviceDataConnection");
    if (!FDisconnectExpected) {
        LogError(LogID(), FName + ".ServerDisconnect: unexpected -> StopData");
        FRepeatDisconnect = true;
        const bool disconnected = StopData();
        LogError(LogID(), FName + ".ServerDisconnect: unexpected -> StopServer");
        StopServer();
        const bool wasOpen = FOpened.exchange(false);
        SetPortOpen(false);
        SetError(Pramix_Err_Disconnected, "NetworkDevice: data connection lost");
        FRegistrationLost = wasOpen;
        Log(LogID(), FName + ".ServerDisconnect -> Pramix_Err_Disconnected");
        // Only a registration that the DISCONN did not remove is missing.
        if (!disconnected)
            AddMissingDisconnect("TPramix_NetworkDevice.ServerDisconnect");
    }
    FDisconnectExpected = false;
}

// Stores user ID and server port under the device's address, which identify the registration the
// device may still hold.
void TPramix_NetworkDevice::AddMissingDisconnect(const std::string& logPrefix) {
    const std::string entry = TPramix_MissingDisconnects::Entry(CFUserID(), FServerPort);
    TPramix_MissingDisconnects::Add(FIP, entry);
    LogError(LogID(), logPrefix + " added missing disconnect " + entry);
}

// Ends the connection but leaves FDataConnection set; ServerDisconnect clears it when the
// connection's thread gets there.
void TPramix_NetworkDevice::DropDataConnection() {
    std::lock_guard<std::mutex> guard(FDataLock);
    if (FDataConnection != nullptr)
        FDataConnection->Disconnect();
}

// Tries the start of the data first as a ColdFire header, where a result of 0 means a match, and
// then as an ESP report. If neither fits, the peer type stays unknown and ServerExecute tries
// again one byte further on.
void TPramix_NetworkDevice::CheckPeer(const std::string& data) {
    TCDCHeaderBlock header;
    tReport report;
    if (ParseCDCHeader(header, data) == 0) {
        SetPeerType(TPramix_PeerType::ptColdfire);
        if (LowLevelLog())
            Log(LogID(), FName + ".CheckPeer: Coldfire");
        Log(LogID() + 1, std::string(CDCHeaderDumpTitle));
    } else if (ParseReport(report, data, true)) {
        SetPeerType(TPramix_PeerType::ptESP);
        Log(LogID(), FName + ".CheckPeer: ESP");
        Log(LogID() + 1, std::string(ReportCompactDumpTitle));
        FIgnoreFirstVersionCommand = true;
        FHardFeatureRequested = true;
        // Runs on its own thread, since this code is on the connection thread and holds
        // FParseLock: waiting here for an answer from the device would keep that answer from being
        // parsed. The destructor joins the thread.
        FHardFeatureThread = TTCPThread::Create(
            false, LogID(), [this] { return ReadHardFeature(); }, "(ReadHardFeature)");
    } else {
        if (LowLevelLog())
            Log(LogID(), FName + ".CheckPeer: unknown=" + StrToHex(data.substr(0, 32)));
        FIgnoreFirstVersionCommand = false;
    }
}

void TPramix_NetworkDevice::ServerExecute(TTCPConnection& connection) {
    THandlerScope scope(*this);
    if (!FServerActive) {
        LogError(LogID(), FName + ".ServerExecute: FServer schon freigegeben");
        connection.Disconnect();
        return;
    }
    std::string bytes;
    // Read before FParseLock is taken, so a connection waiting for data does not hold up
    // ServerConnect or the pass of another connection.
    const TTCPReadResult read = connection.ReadAvailable(bytes, connection.ReadTimeoutMs());
    if (read == TTCPReadResult::Closed)
        return;
    if (read == TTCPReadResult::Failed) {
        // A reset by the peer is treated as a normal end of the connection: it is logged without
        // setting a device error. ServerDisconnect decides whether the end was expected.
        if (connection.LastErrno() == ECONNRESET) {
            Log(LogID(), FName + ".ServerExecute ignore Exception in ReadBytes: " +
                             connection.LastErrorText());
            return;
        }
        const std::string message =
            FName + ".ServerExecute read failed: " + connection.LastErrorText();
        SetError(ErrorCode(), message);
        LogError(LogID(), message);
        return;
    }
    if (bytes.empty())
        return;
    // One pass at a time, and none of a connection that has been replaced.
    std::lock_guard<std::mutex> parseGuard(FParseLock);
    {
        std::lock_guard<std::mutex> guard(FDataLock);
        if (FDataConnection != &connection)
            return; // not the device's stream
    }
    Log(LogID(), FName + ".ServerExecute: received len=" + std::to_string(bytes.size()));
    // Puts the incomplete block or frame of the last pass in front of the new bytes. This follows
    // the connection check, so a replaced connection cannot use up the remainder of its successor.
    bytes = FParser.TakeRemaining(bytes);
    // Searches for the first recognisable header. With two stray bytes in front of a ColdFire
    // header, two checks fail and drop one byte each, the third matches, and parsing starts
    // exactly at the header. If nothing matches, all bytes of this pass are dropped.
    while (PeerType() == TPramix_PeerType::ptUnknown && !bytes.empty()) {
        CheckPeer(bytes);
        if (PeerType() == TPramix_PeerType::ptUnknown)
            bytes.erase(0, 1);
    }
    try {
        if (PeerType() == TPramix_PeerType::ptColdfire)
            FParser.ParseColdFireStream(bytes);
        else if (PeerType() == TPramix_PeerType::ptESP)
            FParser.ParseESPStream(bytes);
    } catch (const std::exception& e) {
        // A parser exception ends this pass and becomes a device error; it does not leave the
        // handler, and the connection is not closed here.
        SetError(Pramix_Err_ReceiveServerFailed,
                 "NetworkDevice.ServerExecute.Exception: " + std::string(e.what()) +
                     ", Socket=Peer=" + connection.PeerAddress() + ":" +
                     std::to_string(connection.PeerPort()));
        LogException(LogID(), FName + ".ServerExecute", e);
    }
}

// Succeeds when the device has accepted the request and has also connected back. These are
// separate steps: a firewall can let the request out and still block the incoming connection,
// which ends in the error below.
bool TPramix_NetworkDevice::OpenAttempt() {
    if (!StartData())
        return false;
    FIgnoreFirstVersionCommand = PeerType() != TPramix_PeerType::ptColdfire;
    for (int i = 0; i < DataWaitSteps && !DataConnected(); ++i)
        SleepMs(DataWaitStepMs);
    if (DataConnected()) {
        Log(LogID(), FName + ".OpenPort DataConnection connected");
        return true;
    }
    SetError(Pramix_Err_RequestFailed,
             "No Data connection to " + FIP + ". Please check firewall settings");
    return false;
}

// Sends the tools commands in a fixed order: clear the buffer on a ColdFire, log in if a password
// is set, then switch the mode on. The first failure stops the sequence, and OpenPort then takes
// the connection down again.
bool TPramix_NetworkDevice::EnterToolsMode() {
    if (PeerType() == TPramix_PeerType::ptColdfire) {
        Log(LogID(), FName + ".OpenPort ToolsMode -> send ClearBuffer cmd");
        if (!DeviceWrite(std::string(1, '\x80')))
            return false;
    }
    if (!FCryptPassword.empty()) {
        Log(LogID(), FName + ".OpenPort DoLogin");
        if (!DeviceWrite("\x85\x12" + FCryptPassword)) {
            LogError(LogID(), "Login falied");
            SetError(ErrorCode(), "Login failed: invalid password");
            return false;
        }
        Log(LogID(), FName + ".OpenPort Login successful");
    }
    // The length is given explicitly, so the string holds exactly these two command bytes.
    return DeviceWrite(std::string("\x85\x10", 2));
}

bool TPramix_NetworkDevice::OpenPort(std::string& message) {
    if (FOpened)
        return true;
    FRegistrationLost = false;
    FOpenTick = 0;
    Log(LogID(), FName + ".OpenPort" + FAddressText);
    if (!CheckIP(FIP)) {
        const std::string ping = PingMessage();
        SetError(Pramix_Err_ConnectFailed,
                 "No connection to network device " + FIP + (ping.empty() ? "" : ": " + ping));
        LogError(LogID(), FName + ".OpenPort failed" + FAddressText);
        message = ErrorMessage();
        return false;
    }
    SetCFUserID(NoUser);
    FLastDataTime = 0;
    FDisconnectExpected = false;
    bool ok = StartServer();
    if (ok) {
        RepeatOrphanedDisconnects();
        ok = false;
        for (int attempt = 0; attempt < OpenAttempts && !ok; ++attempt) {
            if (attempt > 0)
                SleepMs(100);
            ok = OpenAttempt();
            if (ok)
                break;
            if (FRepeatDisconnect) {
                if (ErrorCode() == Pramix_TooManyUser)
                    Log(LogID(), FName + ".OpenPort fehlende Abmeldung wiederholen");
                StopData();
                if (ErrorCode() == Pramix_TooManyUser) {
                    Log(LogID(), FName + ".OpenPort Too many user -> retry");
                    SetError(Pramix_Err_RepeatRequest, ErrorMessage());
                }
            }
            if (ContextTool() || ErrorCode() != Pramix_Err_RepeatRequest)
                break;
        }
        if (ok)
            SetPortOpen(true);
        if (ok && ContextTool())
            ok = EnterToolsMode();
        if (!ok) {
            const Pramix_Result code = ErrorCode();
            const std::string text = ErrorMessage();
            FDisconnectExpected = true;
            StopServer();
            SetError(code, text);
            SetPortOpen(false);
        }
    }
    FOpened = ok;
    if (!ok) {
        LogError(LogID(), FName + ".OpenPort failed" + FAddressText);
        if (ErrorCode() == Pramix_Err_RepeatRequest)
            SetError(Pramix_Err_RepeatRequest,
                     "Connect to " + FAddressText + " failed - command execution denied");
        message = ErrorMessage();
        return false;
    }
    ClearError();
    Log(LogID(), FName + ".OpenPort ok" + FAddressText);
    RecordRegistration(); // now with the user number
    FOpenTick = GetTickCount64();
    return true;
}

bool TPramix_NetworkDevice::ClosePort() {
    // A deliberate close ends the registration's life, lost or not.
    FRegistrationLost = false;
    if (!FOpened)
        return true;
    Log(LogID(), "### Close NetworkDevice " + FAddressText + " ###");
    if (!CheckIP(FIP)) {
        LogError(LogID(), "TPramix_NetworkDevice.ClosePort" + FAddressText +
                              ": no connection -> do not send DISCONNECT");
        AddMissingDisconnect("TPramix_NetworkDevice.ClosePort");
        FOpened = false;
        SetPortOpen(false);
        FDisconnectExpected = true;
        if (DataConnected())
            LogError(LogID(), "TPramix_NetworkDevice.ClosePort disconnect DeviceDataConnection");
        DropDataConnection();
        // The server goes too: without a registration the device cannot stream.
        FServerActive = false;
        TakeServer().reset();
        return false;
    }
    if (CmdResponse() != TPramix_CmdKind::ckNone) {
        Log(LogID(),
            "TPramix_NetworkDevice.ClosePort: clear CmdResponse=" + CmdKindToStr(CmdResponse()));
        SetCmdResponse(TPramix_CmdKind::ckNone);
    }
    if (ContextTool())
        DeviceWrite(std::string("\x85\x11", 2));
    if (FDisconnectNecessary) {
        LogError(LogID(),
                 "TPramix_NetworkDevice.ClosePort ForcedClose -> DeviceDisconnectNeccessary");
        FRepeatDisconnect = true;
    }
    FDisconnectNecessary = false;
    bool disconnected = false;
    for (int i = 0; i < OpenAttempts; ++i) {
        disconnected = StopData();
        if (disconnected || ErrorCode() != Pramix_Err_RepeatRequest)
            break;
    }
    if (disconnected) {
        for (int n = 1; n <= CloseWaitSteps && DataConnected(); ++n) {
            Log(LogID(), "### NetworkDevice.ClosePort: " + std::to_string(n) + ". Sleep 10 ms");
            SleepMs(CloseWaitStepMs);
        }
        if (DataConnected()) {
            LogError(LogID(),
                     "### NetworkDevice.ClosePort: DeviceDataConnection NOT closed -> force");
            DropDataConnection();
        } else {
            Log(LogID(), "### NetworkDevice.ClosePort: DeviceDataConnection closed");
        }
    }
    const bool result = StopServer();
    FOpened = false;
    SetPortOpen(false);
    return result;
}

void TPramix_NetworkDevice::ForceClose() {
    FRegistrationLost = false;
    if (!FOpened)
        return;
    Log(LogID(), "### ForceClose NetworkDevice " + FAddressText + " ###");
    std::unique_ptr<TTCPServer> server = TakeServer();
    if (server && server->Active()) {
        Log(LogID(), "### NetworkDevice.ForceClose: Deaktiviere Server ###");
        FDisconnectExpected = true;
        FServerActive = false;
        server->Deactivate();
        server.reset();
        FDisconnectExpected = false;
    } else if (DataConnected()) {
        Log(LogID(), "### NetworkDevice.ForceClose: Close DeviceDataConnection ###");
        DropDataConnection();
    }
    FBlockTransfer.Abort();
    FRepeatDisconnect = false;
    FOpened = false;
    SetPortOpen(false);
}

void TPramix_NetworkDevice::CheckReconnect() {
    // Copied once, so the test for 0 and the elapsed time use the same value even if another
    // thread changes the tick.
    const std::uint64_t opened = FOpenTick;
    if (!FOpened || opened == 0 || TicksSince(opened) <= ReconnectAfterMs)
        return;
    Log(LogID(), FName + "CheckReconnect: more than one day elapsed");
    // A failed close is logged and the opening is still tried, since ClosePort has marked the port
    // as closed in that case too.
    if (!ClosePort())
        LogError(LogID(), "CheckReconnect: close failed");
    // Marked before OpenPort, because data can arrive while the port is still opening, and the
    // first complete ColdFire block must already be checked for repeated data.
    FParser.MarkReconnected(true);
    std::string text;
    // After a failed opening FOpened is false and FOpenTick is 0, so this method does not try
    // again by itself; a successful OpenPort has to come first.
    if (!OpenPort(text))
        LogError(LogID(), "CheckReconnect: open failed" + text);
}

bool TPramix_NetworkDevice::BlockTransferStart(std::int32_t length, std::int32_t offset,
                                               bool encrypted) {
    return FBlockTransfer.Start(length, offset, encrypted);
}

bool TPramix_NetworkDevice::BlockTransferContinue(const std::string& data) {
    return FBlockTransfer.Continue(data);
}

bool TPramix_NetworkDevice::BlockTransferStop() {
    return FBlockTransfer.Stop();
}
