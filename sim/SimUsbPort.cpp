#include "sim/SimUsbPort.h"

#include "device/ESPReport.h"
#include "sim/SimFrames.h"
#include "sim/usb/SimStreams.h"

#include <chrono>
#include <utility>

namespace {

constexpr std::uint8_t LoginByte = 0xBE;
constexpr std::uint8_t ToolsPrefix = 0x85;
constexpr std::uint8_t ToolsModeCode = 0x10;
constexpr std::uint8_t SwitchUserBase = 0x27; // 0x85 0x28 to 0x85 0x2B: user 1 to 4
constexpr std::uint8_t StopCode = 0x60;
constexpr std::uint32_t MultiUserFlag = 0x20;
constexpr std::uint16_t TooManyUsersStatus = 254;
// The device does not run ahead of a host that does not read.
constexpr std::size_t MaxPendingPackets = 256;

std::uint8_t Byte(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

std::uint32_t BigEndianWord(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | Byte(bytes, at + i);
    return value;
}

} // namespace

TSimUsbPort::TSimUsbPort(TSimDevice& device, TSimUsbBus& bus, TSettings settings)
    : FDevice(device), FBus(bus), FSettings(std::move(settings)),
      FESP(device.Options().Peer == TSimPeer::ESP), FSerialNumber(FSettings.Profile.SerialNumber) {}

TSimUsbPort::~TSimUsbPort() {
    Stop();
}

TSimEndpoint TSimUsbPort::UsbEndpoint(TSimPeer peer, std::uint16_t login) {
    TSimEndpoint endpoint;
    endpoint.Address = peer == TSimPeer::ESP ? std::array<std::uint8_t, 4>{2, 0, 0, 0}
                                             : std::array<std::uint8_t, 4>{0, 0, 0, 2};
    endpoint.Port = login;
    return endpoint;
}

void TSimUsbPort::Start() {
    PlugDevice(FSettings.Profile);
    FThread = std::thread([this] { Run(); });
}

void TSimUsbPort::Stop() {
    {
        std::lock_guard guard(FLock);
        FStopRequested = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
    std::shared_ptr<TSimUsbDevice> device;
    {
        std::lock_guard guard(FLock);
        device = std::exchange(FUsbDevice, nullptr);
    }
    if (device) {
        device->SetResponder({});
        FBus.Unplug(device);
    }
}

std::shared_ptr<TSimUsbDevice> TSimUsbPort::Device() const {
    std::lock_guard guard(FLock);
    return FUsbDevice;
}

int TSimUsbPort::Restarts() const {
    std::lock_guard guard(FLock);
    return FRestarts;
}

int TSimUsbPort::Glitches() const {
    std::lock_guard guard(FLock);
    return FGlitches;
}

void TSimUsbPort::PlugDevice(const TSimUsbDeviceProfile& profile) {
    auto device = FBus.Plug(profile);
    device->SetResponder([this](const std::string& out) { return Answer(out); });
    if (FSettings.ResetWriteUnconfirmed && !profile.HID)
        device->SetLostCompletions(
            [](const std::string& out) { return out == std::string("\x02\x85\x50", 3); });
    std::lock_guard guard(FLock);
    FUsbDevice = std::move(device);
    FHID = profile.HID;
    FHIDCommand.clear();
    FHIDStream = {};
}

// The emulated device's responder: it changes the users' state and puts the
// answer into the outbox at once (a stream that starts afresh would drop a
// tools answer made before its first bytes); the port's thread sends the
// outbox, so that each user's stream keeps its order.
std::vector<std::string> TSimUsbPort::Answer(const std::string& out) {
    if (out.size() < 2)
        return {};
    std::lock_guard guard(FLock);
    // An HID command longer than one output report continues in the next.
    std::string command;
    if (FHID) {
        FHIDCommand += out;
        if (FHIDCommand.size() < 1u + Byte(FHIDCommand, 0))
            return {};
        const std::string whole = std::exchange(FHIDCommand, {});
        command = whole.substr(1, Byte(whole, 0));
    } else {
        command = out.substr(1, Byte(out, 0));
    }
    if (++FCommands == FSettings.GlitchAfterCommands)
        FGlitchPending = true;
    const bool tools = command.size() == 2 && Byte(command, 0) == ToolsPrefix;
    const std::uint8_t code = tools ? Byte(command, 1) : 0;
    if (Byte(command, 0) == LoginByte) {
        Login(command.size() >= 2 ? Byte(command, 1) : -1, TMode::Stream);
    } else if (code > SwitchUserBase && code <= SwitchUserBase + 4) {
        FCurrentUser = static_cast<std::uint8_t>(code - SwitchUserBase);
    } else if (code == StopCode) {
        if (FCurrentUser != 0)
            LogOut(FCurrentUser);
    } else if (code == ToolsModeCode && !FESP &&
               (FCurrentUser == 0 || FUsers[FCurrentUser - 1].Mode == TMode::None)) {
        // Also after the user switched to last has logged out.
        Login(-1, TMode::Tools); // a ColdFire device in tools mode sends tools data only
    } else if (FCurrentUser != 0) {
        if (FDevice.Command(FUsers[FCurrentUser - 1].Endpoint, command).Restarts) {
            for (TUser& user : FUsers)
                user.Mode = TMode::None;
            FCurrentUser = 0;
            FRestartPending = true;
        } else if (FHID) {
            Post(HIDPackets(FDevice.TakeToolsData(FCurrentUser)));
        } else {
            Post(StreamPackets(FCurrentUser));
        }
    }
    FWakeNow = true;
    FWake.notify_all();
    return {};
}

void TSimUsbPort::Login(int userDigit, TMode mode) {
    // A user that logs in again starts afresh.
    if (userDigit >= 0 && userDigit < 4 && FUsers[userDigit].Mode != TMode::None)
        LogOut(static_cast<std::uint8_t>(userDigit + 1));
    const TSimEndpoint endpoint = UsbEndpoint(FDevice.Options().Peer, ++FLogins);
    const TSimAnswer answer = FDevice.Connect(userDigit < 4 ? userDigit : -1, endpoint);
    if (answer.User == 0) {
        Post(TooManyUsersPackets(answer.Bytes.substr(4))); // after "ab\r\n": the user table
        return;
    }
    FUsers[answer.User - 1] = {mode, endpoint};
    Post(StreamPackets(answer.User));
    // The commands go on to the user switched to before; the host switches
    // to the new user before its first command.
    if (FCurrentUser == 0 || FUsers[FCurrentUser - 1].Mode == TMode::None)
        FCurrentUser = answer.User;
}

void TSimUsbPort::LogOut(std::uint8_t user) {
    TUser& entry = FUsers[user - 1];
    FDevice.Disconnect(user - 1, entry.Endpoint);
    entry.Mode = TMode::None;
    // No user is current any more: a later tools-mode login is taken.
    if (FCurrentUser == user)
        FCurrentUser = 0;
}

void TSimUsbPort::Post(std::vector<std::string> packets) {
    for (std::string& packet : packets)
        FOutbox.push_back(std::move(packet));
}

void TSimUsbPort::Run() {
    const auto interval = std::chrono::milliseconds(FSettings.StreamIntervalMs);
    for (;;) {
        std::shared_ptr<TSimUsbDevice> device;
        bool restart = false;
        bool glitch = false;
        {
            std::unique_lock lock(FLock);
            FWake.wait_for(lock, interval, [this] { return FStopRequested || FWakeNow; });
            FWakeNow = false;
            if (FStopRequested)
                return;
            device = FUsbDevice;
            restart = FRestartPending;
            glitch = std::exchange(FGlitchPending, false);
        }
        if (restart) {
            Restart();
            continue;
        }
        if (glitch) {
            Glitch();
            continue;
        }
        if (!device)
            continue;
        const bool streaming = device->PendingIn() <= MaxPendingPackets;
        std::vector<std::string> packets;
        {
            std::lock_guard guard(FLock);
            if (streaming)
                for (std::uint8_t user = 1; user <= 4; ++user)
                    Post(StreamPackets(user));
            packets = std::exchange(FOutbox, {});
        }
        for (const std::string& packet : packets)
            device->QueueIn(packet);
    }
}

std::vector<std::string> TSimUsbPort::StreamPackets(std::uint8_t user) {
    const TUser& entry = FUsers[user - 1];
    // The hosted HID bootloader sends no stream.
    if (entry.Mode == TMode::None || FHID)
        return {};
    const std::string bytes = FDevice.NextStreamBytes(user);
    return FESP ? ESPPackets(bytes) : ColdfirePackets(bytes, entry.Mode == TMode::Tools);
}

std::vector<std::string> TSimUsbPort::ColdfirePackets(const std::string& bytes,
                                                      bool toolsOnly) const {
    std::vector<std::string> packets;
    for (std::size_t at = 0; at + CDCHeaderLength <= bytes.size();) {
        std::string block = bytes.substr(at, CDCHeaderLength + BigEndianWord(bytes, at + 4));
        at += block.size();
        const std::uint32_t flags = BigEndianWord(block, 16);
        if (toolsOnly && (flags & 0x02) == 0)
            continue;
        block[19] = static_cast<char>(Byte(block, 19) | MultiUserFlag); // up to four users
        for (std::string& packet : TSimColdfireStream::Packets(block))
            packets.push_back(std::move(packet));
    }
    return packets;
}

// The frames get their positions in the device's one send ring, which the
// host follows across all users.
std::vector<std::string> TSimUsbPort::ESPPackets(const std::string& bytes) {
    std::string stamped;
    tReport report;
    for (std::size_t at = 0; ParseReport(report, std::string_view(bytes).substr(at), false);
         at += ReportLength(report)) {
        report.Packed = PackReportWord(FRingPtr, ReportScramblerBits(report), ReportUserID(report),
                                       ReportCheckSum(report));
        FRingPtr = NextBufferPtr(report);
        stamped += ReportBytes(report);
    }
    if (stamped.empty())
        return {};
    return {stamped};
}

// The old bootloader answers nothing; a bootloader that knows memory reads
// sends their answers in reports of its own.
std::vector<std::string> TSimUsbPort::HIDPackets(const std::string& bytes) {
    std::vector<std::string> packets;
    if (!FDevice.Options().Bootloader)
        return packets;
    for (std::size_t at = 0; at < bytes.size(); at += TSimHIDStream::MaxMessage)
        for (std::string& packet : FHIDStream.Report(bytes.substr(at, TSimHIDStream::MaxMessage)))
            packets.push_back(std::move(packet));
    return packets;
}

std::vector<std::string> TSimUsbPort::TooManyUsersPackets(const std::string& table) {
    if (FESP) {
        // The refusal names no user.
        return ESPPackets(sim::ESPFrame('s', TooManyUsersStatus, 0, 1, 0, {}));
    }
    // A block without user: the framed report and the table of the users.
    const std::string data = sim::FrameColdFireReport("\x7F\xFAToo Many Users!") + table;
    return TSimColdfireStream::Packets(sim::ColdFireBlock(data, 0, 1, 0));
}

void TSimUsbPort::Restart() {
    TSimUsbDeviceProfile profile = FSettings.Profile;
    {
        std::lock_guard guard(FLock);
        FRestartPending = false;
        ++FRestarts;
        if (!FSettings.SerialAfterReset.empty())
            FSerialNumber = FSettings.SerialAfterReset;
        if (FSettings.ApplicationProfile && !FDevice.InBootloader())
            profile = *FSettings.ApplicationProfile;
    }
    // --reset-pause: the device stays off the bus that long instead.
    const std::uint32_t pauseMs = FDevice.Options().ResetPauseMs;
    LeaveAndReturn(profile, pauseMs > 0 ? pauseMs : FSettings.RestartMs);
}

void TSimUsbPort::Glitch() {
    {
        std::lock_guard guard(FLock);
        ++FGlitches;
        // The host's logins end with the connection; the device's memory stays.
        for (std::uint8_t user = 1; user <= 4; ++user)
            if (FUsers[user - 1].Mode != TMode::None)
                LogOut(user);
    }
    LeaveAndReturn(FSettings.Profile, FSettings.GlitchMs);
}

void TSimUsbPort::LeaveAndReturn(TSimUsbDeviceProfile profile, std::uint32_t awayMs) {
    std::shared_ptr<TSimUsbDevice> leaving;
    {
        std::lock_guard guard(FLock);
        leaving = std::exchange(FUsbDevice, nullptr);
        FOutbox.clear();
        profile.SerialNumber = FSerialNumber;
    }
    if (leaving) {
        leaving->SetResponder({});
        FBus.Unplug(leaving);
    }
    {
        std::unique_lock lock(FLock);
        if (FWake.wait_for(lock, std::chrono::milliseconds(awayMs),
                           [this] { return FStopRequested; }))
            return;
    }
    PlugDevice(profile);
}
