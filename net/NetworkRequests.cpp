// The requests of a network device: CONNECT, DISCONN, TRYBABY and CMD, each
// on a fresh connection to the device's request port.

#include "base/HexText.h"
#include "base/LogUnit.h"
#include "base/ThreadIdle.h"
#include "base/TickCount.h"
#include "device/CommandLogText.h"
#include "device/DeviceCommands.h"
#include "net/MissingDisconnects.h"
#include "net/NetworkDevice.h"
#include "net/PasswordScramble.h"
#include "net/TCPClient.h"

#include <cerrno>
#include <functional>

namespace {

// Turns device operations into request bytes, sends each through Request and maps the short answer
// to an error code and text. StartData registers the tool's data server with the device and
// StopData removes it again. Commands go from DeviceWrite, which repeats them, through
// SendServerCmd, which checks, pings and delays, to SendServerRequest, which judges the answer.
// CMD and DISCONN carry the server address that an earlier request such as CONNECT has taken from
// its connection. A failed command leaves its mark for the next one in FPingNeeded and the command
// delay.
constexpr std::size_t UserTableLength = 16;
// Counts all sends, the first included, so a busy device gets at most three repeats.
constexpr int CommandAttempts = 4;
constexpr std::int32_t RepeatDelayMs = 30;
constexpr std::int32_t FRAMDelayMs = 20;
constexpr std::int32_t NVSDelayMs = 30;
const std::string RequestStoppedText = "Request stopped: the device object is closing";

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// Address bytes, a colon and the port with its high byte first: port 5000 (0x1388) ends in 0x13
// 0x88. While no address is known the result is empty, and the requests go out without an
// endpoint.
std::string TPramix_NetworkDevice::ServerEndpoint(std::uint16_t port) const {
    std::lock_guard<std::mutex> guard(FTextLock);
    if (FServerIPBytes.empty())
        return {};
    std::string endpoint = FServerIPBytes + ":";
    endpoint += static_cast<char>(port >> 8);
    endpoint += static_cast<char>(port & 0xFF);
    return endpoint;
}

std::uint8_t TPramix_NetworkDevice::RequestUser() const {
    return RequestedUser() != NoUser ? RequestedUser() : CFUserID();
}

// Users 1 to 10 become the digits '0' to '9', so user 3 is sent as '2'; any other number becomes a
// space. The keywords in use have seven letters, so the endpoint starts at index 8, which
// RequestText relies on.
std::string TPramix_NetworkDevice::BuildLineRequest(const std::string& keyword, std::uint8_t user,
                                                    std::uint16_t port) const {
    const char digit = user >= 1 && user <= 10 ? static_cast<char>('0' + user - 1) : ' ';
    return keyword + digit + ServerEndpoint(port) + "\r\n";
}

// A length byte precedes the command and no CR LF follows, so the command may hold any byte
// values. The caller must keep it to 255 bytes, since 256 would be sent as length 0.
std::string TPramix_NetworkDevice::BuildCmdRequest(const std::string& command) const {
    return "CMD.... " + ServerEndpoint(FServerPort) + " " + static_cast<char>(command.size()) +
           command;
}

std::string TPramix_NetworkDevice::RequestText(const std::string& request) const {
    // Keyword and user digit as text, the endpoint (and command) in hex.
    if (StartsWith(request, "CMD")) {
        const std::string endpoint = ServerEndpoint(FServerPort);
        // Skips the 8 bytes of "CMD.... ", the endpoint, the space and the length byte. With a
        // four-byte address the endpoint has 7 bytes and the command starts at 8 + 7 + 2 = 17.
        const std::string command = request.substr(8 + endpoint.size() + 2);
        return ("CMD " + StrToHex(endpoint) + " " + CommandLogHex(command)).substr(0, 40);
    }
    // Drops the CR LF that BuildLineRequest appends; a request shorter than 8 bytes plus CR LF
    // must not be passed in.
    std::string line = request.substr(0, request.size() - 2);
    return line.substr(0, 8) + StrToHex(line.substr(8));
}

std::string TPramix_NetworkDevice::SocketError(int code, const std::string& text) const {
    std::string result;
    if (code == ENETUNREACH)
        result = "No connection to network";
    else if (code == EHOSTUNREACH)
        result = "No connection to network device";
    else
        result = "NetworkDevice.SocketError(" + std::to_string(code) + "): " + text;
    Log(LogID(), "NetworkDevice.SocketError=" + std::to_string(code) + " -> " + result);
    return result;
}

void TPramix_NetworkDevice::HonourCommandDelay(const std::string& logPrefix, bool logAsError) {
    const std::int32_t delay = GetDelayNextCmdMs();
    if (delay == 1 && PeerType() == TPramix_PeerType::ptESP) {
        SetDelayNextCmdMs(0);
        return;
    }
    if (delay <= 0)
        return;
    (logAsError ? LogError : Log)(LogID(), logPrefix + std::to_string(delay));
    IdleSleep(static_cast<std::uint32_t>(delay));
}

// Sets no device error itself; callers must test Connected first, then Closed and ErrorText, then
// Answer. An empty Answer with none of the others set means a timeout.
TPramix_NetworkDevice::TRequestResult
TPramix_NetworkDevice::Request(const std::function<std::string()>& build, bool connectAnswer,
                               bool takeServerIP) {
    TRequestResult result;
    TTCPClient client(FIP, FRequestPort);
    // Asked before connecting, so a request that begins after the stop does not spend up to 3 s on
    // a connect.
    if (FRequestStop.Stopped()) {
        result.ErrorText = RequestStoppedText;
        return result;
    }
    if (!client.Connect(ConnectTimeoutMs)) {
        result.ErrorText = SocketError(client.LastErrno(), client.LastErrorText());
        return result;
    }
    result.Connected = true;
    // Lets a stop reach this client while it waits for an answer. Declared after the client, it is
    // destroyed first and so never outlives it.
    const TPramix_RequestStop::TScope stopScope(FRequestStop, client);
    // A request ended by Stop says so, whatever the dropped connection gave.
    const auto finish = [&] {
        if (FRequestStop.Stopped()) {
            // Callers prefer their own "connection closed" text when Closed is set, which would
            // hide the reason given here.
            result.Closed = false;
            result.ErrorText = RequestStoppedText;
        }
        return result;
    };
    // The device reaches the data server at the address this connection leaves from.
    if (takeServerIP)
        SetServerIP(client.LocalAddress());
    // The bytes are built only now because the endpoint may contain the address just taken. A
    // request built before the connect would carry the old address or none.
    const std::string bytes = build();
    result.Text = RequestText(bytes);
    if (!client.Write(bytes)) {
        // A connection the device has closed shows up in a write as one of these two codes;
        // flagging it gives callers the same result as a close seen while reading.
        result.Closed = client.LastErrno() == EPIPE || client.LastErrno() == ECONNRESET;
        result.ErrorText = client.LastErrorText();
        return finish();
    }
    const TTCPReadResult read =
        client.ReadLn(result.Answer, connectAnswer ? ConnectAnswerMs : AnswerTimeoutMs);
    // A close that comes after some text is not flagged: whatever stands in Answer is then judged
    // like a normal answer.
    if (read == TTCPReadResult::Timeout)
        result.Answer.clear(); // an answer without CR LF counts as empty
    else if (read == TTCPReadResult::Closed && result.Answer.empty())
        result.Closed = true;
    else if (read == TTCPReadResult::Failed)
        result.ErrorText = client.LastErrorText();
    // The table follows the "ab" line directly. It may arrive incomplete, so StartData checks its
    // length before using it.
    if (connectAnswer && result.Answer == "ab")
        client.ReadBytes(result.Extra, UserTableLength, ConnectAnswerMs);
    client.Disconnect();
    return finish();
}

bool TPramix_NetworkDevice::StartData() {
    Log(LogID(), FName + ".StartData: Peer=" + FAddressText);
    const std::uint8_t user = RequestUser();
    const TRequestResult result = Request(
        [&] {
            const std::string request = BuildLineRequest("CONNECT", user, FServerPort);
            RecordRegistration();
            Log(LogID(), FName + ".StartData " + RequestText(request) + " -> Warte auf Antwort");
            return request;
        },
        true, true);
    Log(LogID(), FName + ".StartData Antwort=" + result.Answer);
    if (!result.Connected) {
        SetError(Pramix_Err_ConnectFailed, result.ErrorText);
        Log(LogID(), FName + ".StartData.Connect failed: " + result.ErrorText);
        return false;
    }
    if (result.Closed || !result.ErrorText.empty()) {
        SetError(Pramix_Err_RequestFailed, result.Closed
                                               ? "CONNECT-Request failed: TCP-connection closed"
                                               : result.ErrorText);
        Log(LogID(), FName + ".StartData failed: " + ErrorMessage());
        return false;
    }
    const std::string& answer = result.Answer;
    // A refusal made no registration (an unanswered CONNECT may have made one).
    if (answer != "ok" && answer != "sv" && !answer.empty())
        ForgetRegistration(FServerPort);
    if (answer == "ok") {
        Log(LogID(), FName + ".StartData successful");
        FLastDataTime = GetTickCount64();
        return true;
    }
    if (answer == "sv") {
        LogError(LogID(), FName + ".StartData failed: already connected");
        SetError(Pramix_Err_RequestDenied,
                 "CONNECT-Request to " + FAddressText + " failed: already connected");
        FRepeatDisconnect = true;
        return false;
    }
    if (answer.empty()) {
        SetError(Pramix_Err_RequestTimeout, "CONNECT-Request timed out");
    } else if (answer == "ta" || StartsWith(answer, "fe")) {
        SetError(Pramix_Err_RepeatRequest, "Please repeat CONNECT-Request(" + answer + ")");
    } else if (answer == "ab") {
        std::string text = "CONNECT-Request to " + FAddressText + " failed: " +
                           (user == NoUser ? std::string("Too many users")
                                           : "UserID " + std::to_string(user) + " already in use");
        if (result.Extra.size() == UserTableLength) {
            SetUserConnected(result.Extra);
            text += ". " + UserConnected();
        }
        SetError(Pramix_TooManyUser, text);
        // Only a user of one of the table's slots can have left a registration
        // there (the number may come from anything the device sent).
        const bool slotUser = user >= 1 && user <= UserTableLength / 4;
        if (slotUser && !TPramix_MissingDisconnects::Empty(FIP)) {
            std::string found;
            for (const std::string& entry : TPramix_MissingDisconnects::TakeForUser(FIP, user)) {
                Log(LogID(), FName + ".StartData found misssing disconnect " + entry);
                found = entry;
            }
            Log(LogID(), FName + ".StartData response ab -> " + text);
            const std::string ip = ServerIP();
            std::string ipBytes;
            {
                std::lock_guard<std::mutex> guard(FTextLock);
                ipBytes = FServerIPBytes;
            }
            if (!found.empty() && result.Extra.size() == UserTableLength &&
                result.Extra.substr(4 * (user - 1), 4) == ipBytes) {
                FRepeatDisconnect = true;
                {
                    std::lock_guard<std::mutex> guard(FTextLock);
                    FMissingDisconnect = found;
                }
                Log(LogID(),
                    FName + ".StartData Abmeldung zu missingDisconnect=" + found + " wiederholen");
            }
        }
    } else {
        SetError(Pramix_Err_RequestDenied,
                 "CONNECT-Request to " + FAddressText + " failed: " + answer);
    }
    Log(LogID(), FName + ".StartData " + ErrorMessage());
    return false;
}

bool TPramix_NetworkDevice::StopData() {
    if (!FRepeatDisconnect && !DataConnected())
        return true;
    Log(LogID(), FName + ".StopData: Peer=" + FAddressText);
    // A missing disconnect is repeated once: this request names its port, and
    // the next one the current port again.
    std::string missing;
    {
        std::lock_guard<std::mutex> guard(FTextLock);
        missing.swap(FMissingDisconnect);
    }
    const std::uint16_t port =
        missing.empty() ? FServerPort.load() : TPramix_MissingDisconnects::PortOf(missing);
    const std::string request = BuildLineRequest("DISCONN", RequestUser(), port);
    const std::string text = RequestText(request);
    FDisconnectExpected = true;
    Log(LogID(), FName + ".StopData " + text + " -> Warte auf Antwort");
    const TRequestResult result = Request([&] { return request; }, false, false);
    Log(LogID(), FName + ".StopData Antwort=" + result.Answer);
    bool ok = false;
    if (!result.Connected) {
        SetError(Pramix_Err_ConnectFailed, result.ErrorText);
        Log(LogID(), FName + ".StopData.Connect failed: " + result.ErrorText);
    } else if (result.Closed || !result.ErrorText.empty()) {
        SetError(Pramix_Err_RequestFailed, result.Closed
                                               ? "DISCONN-Request failed: TCP connection closed"
                                               : result.ErrorText);
    } else if (result.Answer == "ok") {
        Log(LogID(), FName + ".StopData successful");
        ForgetRegistration(port);
        ok = true;
    } else if (result.Answer.empty()) {
        SetError(Pramix_Err_RequestTimeout, "Request " + text + " timed out");
    } else if (StartsWith(result.Answer, "fe")) {
        SetError(Pramix_Err_RepeatRequest, "repeat DISCONN-Request(" + result.Answer + ")");
    } else {
        SetError(Pramix_Err_RequestDenied, "Request " + text + " failed: " + result.Answer);
    }
    if (!ok) {
        FDisconnectExpected = false;
        LogError(LogID(), FName + ".StopData " + ErrorMessage());
        // The old registration is still on the device: the next CONNECT
        // refused for that user repeats it.
        if (!missing.empty())
            TPramix_MissingDisconnects::Add(FIP, missing);
    }
    if (ErrorCode() != Pramix_Err_RepeatRequest || ok)
        FRepeatDisconnect = false;
    return ok;
}

bool TPramix_NetworkDevice::SendServerCmd(const std::string& command) {
    const std::string hex = CommandLogHex(command);
    if (command.size() > MaxCommandLength) {
        const std::string text = "CMD too long (" + std::to_string(command.size()) + ")";
        SetError(Pramix_Err_BadFormat, text);
        LogError(LogID(), FName + ".SendServerCmd failed: " + text);
        return false;
    }
    // Set after a failed connect or a timeout: the ping finds a device that is still away without
    // another long wait. If it fails the flag stays, and the next command pings again.
    if (FPingNeeded) {
        if (!CheckIP(FIP)) {
            const std::string ping = PingMessage();
            SetError(Pramix_Err_ConnectFailed,
                     "No connection to network device " + FIP + (ping.empty() ? "" : ": " + ping));
            LogError(LogID(), FName + ".SendServerCmd failed" + FAddressText);
            return false;
        }
        FPingNeeded = false;
    }
    HonourCommandDelay(FName + ".SendServerCommand: delay cmd [ms] ", false);
    const std::string request = BuildCmdRequest(command);
    const std::string text = RequestText(request);
    // An ESP device may confirm a command on its data connection before the
    // answer to the request arrives: the confirmation to wait for is
    // registered before the request goes out, and dropped when it fails.
    const bool awaits = PeerType() == TPramix_PeerType::ptESP;
    // Kept to put the awaited response back after a failure. The last command recorded below is
    // not put back.
    const TPramix_CmdKind before = CmdResponse();
    if (awaits) {
        SetLastCommand(command);
        SetCmdResponse(AwaitedResponseOf(command, before, PLVReportHeader()).Kind);
    }
    const bool sent = SendServerRequest(command, request, text, hex);
    if (!sent && awaits)
        SetCmdResponse(before);
    return sent;
}

bool TPramix_NetworkDevice::SendServerRequest(const std::string& command,
                                              const std::string& request, const std::string& text,
                                              const std::string& hex) {
    Log(LogID(), FName + ".SendServerCmd " + text + " -> Warte auf Antwort");
    const TRequestResult result = Request([&] { return request; }, false, false);
    Log(LogID(), FName + ".SendServerCmd Antwort=" + result.Answer);
    Log(LogID() + 1, "{" + hex + "} -> " + result.Answer);
    {
        std::lock_guard<std::mutex> guard(FTextLock);
        FLastAnswer = result.Answer;
    }
    if (!result.Connected) {
        const std::string shown =
            command.size() > 10 ? CommandLogHex(command.substr(0, 10)) + "..." : hex;
        SetError(Pramix_Err_ConnectFailed, "Command (" + shown + ") failed: " + result.ErrorText);
        FPingNeeded = true;
        return false;
    }
    if (result.Closed || !result.ErrorText.empty()) {
        SetError(Pramix_Err_RequestFailed,
                 "Command (" + hex + ") failed: " +
                     (result.Closed ? std::string("TCP connection closed") : result.ErrorText));
        return false;
    }
    const std::string& answer = result.Answer;
    if (answer == "ok") {
        SetError(Pramix_No_Err, "");
    } else if (answer.empty()) {
        SetError(Pramix_Err_RequestTimeout, "Request " + text + " timed out -> PingNeeded");
        FPingNeeded = true;
    } else if (answer == "bu" || StartsWith(answer, "fe")) {
        SetError(Pramix_Err_RepeatRequest, "Command execution denied (busy), please repeat CMD");
    } else {
        SetError(Pramix_Err_RequestDenied, "Request " + text + " failed: " + answer);
    }
    if (answer != "ok") {
        LogError(LogID(), FName + ".SendServerCmd " + ErrorMessage());
        return false;
    }
    const bool fram = StartsWith(command, "\x85\x23") || StartsWith(command, "\x85\x43") ||
                      command == std::string(1, '\x02') || command == std::string(1, '\x03');
    if (fram) {
        Log(LogID(), FName + ".SendServerCmd: FRAM access -> delay next command");
        SetDelayNextCmdMs(FRAMDelayMs);
    } else if (StartsWith(command, "\x85\x25")) {
        Log(LogID(), FName + ".SendServerCmd: NVS access -> delay next command");
        SetDelayNextCmdMs(NVSDelayMs);
    }
    return true;
}

bool TPramix_NetworkDevice::DeviceWrite(const std::string& command) {
    const bool registered = !FRegistrationLost || ReopenLostRegistration();
    {
        // Only an answer to this command counts.
        std::lock_guard<std::mutex> guard(FTextLock);
        FLastAnswer.clear();
    }
    if (!registered)
        return false;
    const std::string hex = CommandLogHex(command);
    const auto first = command.empty() ? 0 : static_cast<std::uint8_t>(command[0]);
    if (PeerType() == TPramix_PeerType::ptESP && FIgnoreFirstVersionCommand &&
        (first == 0x01 || first == 0x80 || first == 0x81)) {
        Log(LogID(), FName + ".DeviceWrite(" + hex + "): ignore first version command");
        FIgnoreFirstVersionCommand = false;
        return true;
    }
    const bool restartsStream =
        (first & 0x80) != 0 && first != 0x85 && !(first >= 0xBC && first <= 0xBF);
    const bool oldIgnore = FIgnoreDataUntilStreamInterrupted;
    if (restartsStream) {
        FIgnoreDataUntilStreamInterrupted = true;
        Log(LogID(), FName + ".DeviceWrite(" + hex + "): IgnoreDataUntilStreamInterrupted ###");
    }
    bool ok = false;
    for (int attempt = 0; attempt < CommandAttempts && !ok; ++attempt) {
        ok = SendServerCmd(command);
        if (!ok && ErrorCode() != Pramix_Err_RepeatRequest)
            break;
        if (!ok) {
            Log(LogID(), FName + ".DeviceWrite: Repeat");
            SetDelayNextCmdMs(RepeatDelayMs);
        }
    }
    if (ok) {
        Log(LogID(), "{" + hex + "}");
    } else if (IsLoginCommand(command) && ErrorCode() == Pramix_Err_RequestDenied) {
        Log(LogID(), FName + ".DeviceWrite(" + hex + "): change error message ###");
        SetError(Pramix_Err_RequestDenied, "Login failed: invalid password");
    }
    if (restartsStream) {
        if (!ok) {
            LogError(LogID(), FName + ".DeviceWrite(" + hex +
                                  ") failed -> restore IgnoreDataUntilStreamInterrupted" +
                                  (oldIgnore ? "1" : "0"));
            FIgnoreDataUntilStreamInterrupted = oldIgnore;
        } else if (FIgnoreDataUntilStreamInterrupted) {
            ReceiveBuffer().Clear();
        }
    }
    return ok;
}

// Sends directly through Request, so there is no ping, delay or repeat, and the device's error
// state stays untouched. True means that the device accepted the command; the features are not
// part of the answer line.
bool TPramix_NetworkDevice::ReadHardFeature() {
    Log(LogID(), FName + ".ReadHardFeature: Peer=" + FAddressText);
    const std::string request = BuildCmdRequest(std::string("\x85\x45\x69\x05", 4));
    const TRequestResult result = Request([&] { return request; }, false, false);
    Log(LogID(), FName + ".ReadHardFeature Antwort=" + result.Answer);
    if (result.Answer == "ok") {
        Log(LogID(), FName + ".ReadHardFeature successful");
        return true;
    }
    LogError(LogID(), FName + ".ReadHardFeature failed: " +
                          (result.ErrorText.empty() ? result.Answer : result.ErrorText));
    return false;
}
