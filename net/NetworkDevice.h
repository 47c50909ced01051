#pragma once
// A device reached over TCP. Each request (CONNECT, DISCONN, TRYBABY, CMD)
// travels on a short connection to the device's request port 1024; the
// device streams everything it sends over one long-lived data connection to
// the tool's own data server, whose connection thread parses the stream into
// the receive ring buffer and the tools buffer. A data connection from any
// other address than the device's is closed and logged.

#include "device/BaseDevice.h"
#include "net/NetBlockTransfer.h"
#include "net/NetStreamParser.h"
#include "net/RequestStop.h"
#include "net/TCPConnection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TTCPServer;
class TTCPThread;

class TPramix_NetworkDevice : public TPramix_BaseDevice {
public:
    static constexpr std::uint16_t RequestPort = 1024;
    static constexpr std::uint32_t ConnectTimeoutMs = 3000;
    static constexpr std::uint32_t ConnectAnswerMs = 100;
    static constexpr std::uint32_t AnswerTimeoutMs = 10000;
    static constexpr std::uint32_t PingTimeoutMs = 1500;
    static constexpr std::uint32_t DataReadTimeoutMs = 1000;
    static constexpr std::uint64_t ReceiveStallMs = 10000;
    static constexpr std::uint64_t ReconnectAfterMs = 86400000;
    static constexpr std::size_t MaxCommandLength = 255;

    TPramix_NetworkDevice(TLogID logID, std::uint32_t deviceNumber, const std::string& ip,
                          const std::string& hostName, TPramix_Event* receiveEvent = nullptr);
    ~TPramix_NetworkDevice() override;

    std::string ToString() const override;
    std::int32_t GetSerialNumberValue() override;
    void CheckReceiveState() override;
    bool ClosePort() override;
    bool OpenPort(std::string& message) override;
    std::string DeviceRead(std::uint32_t n) override;
    bool DeviceWrite(const std::string& command) override;
    std::string ToolsRead(std::uint32_t n) override;
    bool Skip(std::uint16_t n) override;

    void SetServerPort(std::uint16_t port);
    std::uint16_t ServerPort() const { return FServerPort; }
    // The scrambled password (ScramblePassword); only kept in memory.
    void SetCryptPassword(const std::string& bytes);
    void ForceClose();
    // One ping of `ip`; the message of a failure stays in PingMessage.
    bool CheckIP(const std::string& ip);
    // After a day open, closes and reopens the port.
    void CheckReconnect();
    // "address:port" of the data server as the device knows it.
    std::string LocalAddressText() const;

    // Block transfer of a firmware image (BLK / BLO).
    bool BlockTransferStart(std::int32_t length, std::int32_t offset, bool encrypted);
    bool BlockTransferContinue(const std::string& data);
    bool BlockTransferStop();
    std::int32_t BlockTotal() const { return FBlockTransfer.Total(); }

    // The TRYBABY probe and the recovery of a stalled data stream.
    bool ReceiveTimeExceeded();
    bool RecoverFromTCPError();
    bool TestDataConnected();
    // Reads the hardware features of an ESP device (CMD 85 45 69 05).
    bool ReadHardFeature();

    const std::string& IP() const { return FIP; }
    const std::string& AddressText() const { return FAddressText; }
    std::string ServerIP() const;
    bool Opened() const { return FOpened; }
    bool DataConnected() const;
    bool RepeatDisconnect() const { return FRepeatDisconnect; }
    std::string MissingDisconnect() const;
    std::uint32_t InterruptCount() const { return FInterruptCount; }
    bool Reconnected() const { return FParser.Reconnected(); }
    std::string PingMessage() const;
    // The device's answer to the last CMD request ("" when none came).
    std::string LastAnswer() const;
    // The data connection broke while the port was open: the device no
    // longer knows this registration, and the next command reopens first.
    bool RegistrationLost() const { return FRegistrationLost; }
    const std::string& Name() const { return FName; }
    const std::string& HostName() const { return FHostName; }

    // The request bytes (exposed for tests of the wire format).
    std::string ServerEndpoint(std::uint16_t port) const;
    std::string BuildLineRequest(const std::string& keyword, std::uint8_t user,
                                 std::uint16_t port) const;
    std::string BuildCmdRequest(const std::string& command) const;
    // The user number for requests other than CONNECT.
    std::uint8_t RequestUser() const;

protected:
    // Server events, on the server's connection threads.
    void ServerConnect(TTCPConnection& connection);
    void ServerDisconnect(TTCPConnection& connection);
    void ServerExecute(TTCPConnection& connection);
    void CheckPeer(const std::string& data);

private:
    friend class TPramix_NetStreamParser;
    friend class TPramix_NetBlockTransfer;

    bool StartServer();
    bool StopServer();
    // Takes the server out of the device under its lock; the caller stops it.
    std::unique_ptr<TTCPServer> TakeServer();
    bool StartData();
    bool StopData();
    bool SendServerCmd(const std::string& command);
    // The CMD request of SendServerCmd and the handling of its answer.
    bool SendServerRequest(const std::string& command, const std::string& request,
                           const std::string& text, const std::string& hex);
    // Sends the request that `build` makes on a fresh connection and reads
    // its answer line; `connectAnswer` takes what arrives within 100 ms
    // (CONNECT); `takeServerIP` first takes the connection's local address
    // as the data server's address.
    struct TRequestResult {
        bool Connected = false;
        bool Closed = false;   // the device closed the connection
        std::string Answer;    // without CR LF
        std::string Extra;     // bytes after the line ("ab": the user table)
        std::string ErrorText; // connect failure or socket error
        std::string Text;      // the request as logged
    };
    TRequestResult Request(const std::function<std::string()>& build, bool connectAnswer,
                           bool takeServerIP);
    std::string SocketError(int code, const std::string& text) const;
    std::string RequestText(const std::string& request) const;
    void HonourCommandDelay(const std::string& logPrefix, bool logAsError);
    void SetServerIP(const std::string& address);
    void DropDataConnection();
    void AddMissingDisconnect(const std::string& logPrefix);
    bool OpenAttempt();
    // This process's line in the program's registration file (written before
    // CONNECT, updated once the user number is known, removed after DISCONN),
    // and the DISCONN of each registration on this device whose process
    // ended without one.
    void RecordRegistration();
    void ForgetRegistration(std::uint16_t port);
    void RepeatOrphanedDisconnects();
    bool EnterToolsMode();
    // CONNECT, data connection and, in tools mode, login again after the
    // registration was lost; false with the open's error when that fails.
    bool ReopenLostRegistration();
    // Waits for the job's end and joins its thread.
    void JoinThread(std::shared_ptr<TTCPThread>& thread);

    // Counts the server's handlers that are running, so that destruction waits for them.
    class THandlerScope;
    std::mutex FHandlerLock;
    std::condition_variable FHandlersDone;
    int FHandlersRunning = 0; // guarded by FHandlerLock

    const std::string FName = "TPramix_NetworkDevice";
    const std::string FHostName;
    const std::string FIP;
    const std::string FAddressText;
    const std::uint16_t FRequestPort = RequestPort;
    std::string FCryptPassword;
    mutable std::mutex FTextLock; // guards the texts below
    std::string FServerIP;
    std::string FServerIPBytes;
    std::string FPingMessage;
    std::string FMissingDisconnect;
    std::string FLastAnswer;
    std::atomic<std::uint16_t> FServerPort = 0;
    std::atomic<bool> FAutoPort = false;
    std::atomic<bool> FPingNeeded = false;
    std::mutex FServerLock; // start and stop of the server
    std::unique_ptr<TTCPServer> FServer;
    std::atomic<bool> FServerActive = false;
    // Held for a pass of the stream parser and for its reset by a new data
    // connection; taken before FDataLock.
    std::mutex FParseLock;
    mutable std::mutex FDataLock;
    TTCPConnection* FDataConnection = nullptr; // guarded by FDataLock
    std::atomic<bool> FDisconnectExpected = false;
    std::atomic<bool> FOpened = false;
    std::atomic<bool> FDisconnectNecessary = false;
    std::atomic<bool> FRepeatDisconnect = false;
    std::atomic<bool> FRegistrationLost = false;
    std::atomic<bool> FIgnoreFirstVersionCommand = false;
    std::atomic<bool> FIgnoreDataUntilStreamInterrupted = false;
    std::atomic<std::uint64_t> FOpenTick = 0;
    std::atomic<std::uint64_t> FLastDataTime = 0; // tick count; 0 = not set
    // Recovery.
    std::atomic<std::uint8_t> FErrorFlags = 0;
    std::atomic<std::uint32_t> FInterruptCount = 0;
    std::atomic<bool> FHardFeatureRequested = false;
    std::atomic<std::uint8_t> FTryState = 0;
    std::atomic<bool> FTryOk = false;
    std::atomic<Pramix_Result> FTryResult = Pramix_No_Err;
    std::string FTryText; // guarded by FTextLock
    // The jobs on threads of their own; the destructor stops and joins them.
    std::shared_ptr<TTCPThread> FTryThread;
    std::shared_ptr<TTCPThread> FHardFeatureThread;
    TPramix_RequestStop FRequestStop;
    TPramix_NetStreamParser FParser;
    TPramix_NetBlockTransfer FBlockTransfer;
};
