#pragma once
// The USB front end of a simulated device: a TSimDevice behind an emulated
// bulk-stream device on the umockdev bus. The host writes one command per
// bulk OUT transfer (a count byte, then the command); logins, user switches
// and stops become the device's user registrations, every other command goes
// to the device as a command of the current user. A thread sends the answers
// and streams the data of each logged-in user on the bulk IN endpoint:
// ColdFire blocks in packets of 64 bytes (a user in tools mode gets its tools
// blocks only), ESP frames with their position in the device's one send ring.
// When the device restarts (the reset command, the end of an update) it
// leaves the bus and comes back, under another serial number when one is given.
//
// Threads: the commands arrive on umockdev's worker thread (inside the
// emulated device's lock), the stream and the restart run on the port's own
// thread. Lock order: emulated device, port, TSimDevice.

#include "sim/SimDevice.h"
#include "sim/usb/SimHIDStream.h"
#include "sim/usb/SimUsbBus.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TSimUsbPort {
public:
    struct TSettings {
        TSimUsbDeviceProfile Profile;
        std::string SerialAfterReset; // empty: the device comes back as it was
        std::uint32_t StreamIntervalMs = 50;
        std::uint32_t RestartMs = 1000; // off the bus when the device restarts
        // A ColdFire device in its bootloader (an HID device) comes back as
        // this device once it runs its application (none: always as Profile).
        std::optional<TSimUsbDeviceProfile> ApplicationProfile;
        // The host's write of the reset command never completes: the device
        // restarts and leaves the bus before it confirms the transfer.
        bool ResetWriteUnconfirmed = false;
        // A cable glitch: after this many commands (0: never) the device is
        // off the bus for GlitchMs and comes back as it was, its memory kept
        // and its users gone.
        std::uint32_t GlitchAfterCommands = 0;
        std::uint32_t GlitchMs = 500;
    };

    TSimUsbPort(TSimDevice& device, TSimUsbBus& bus, TSettings settings);
    ~TSimUsbPort();
    TSimUsbPort(const TSimUsbPort&) = delete;
    TSimUsbPort& operator=(const TSimUsbPort&) = delete;

    // Plugs the device and starts streaming.
    void Start();
    // Stops streaming and unplugs the device.
    void Stop();
    // The device on the bus now (none while it restarts).
    std::shared_ptr<TSimUsbDevice> Device() const;
    // The resets the device has gone through.
    int Restarts() const;
    // The cable glitches the device has gone through.
    int Glitches() const;

    // The entry of a USB user in the device's user table: no address, the
    // code 2 ("usb") in the device's byte order; `login` tells logins apart.
    static TSimEndpoint UsbEndpoint(TSimPeer peer, std::uint16_t login);

private:
    enum class TMode { None, Stream, Tools };
    struct TUser {
        TMode Mode = TMode::None;
        TSimEndpoint Endpoint;
    };

    void PlugDevice(const TSimUsbDeviceProfile& profile);
    std::vector<std::string> Answer(const std::string& out);
    // `userDigit` 0 to 3 logs in as user 1 to 4, -1 as the first free user.
    void Login(int userDigit, TMode mode);
    void LogOut(std::uint8_t user);
    // Appends to the outbox (lock held).
    void Post(std::vector<std::string> packets);
    void Run();
    // The packets of one stream step of `user` (lock held).
    std::vector<std::string> StreamPackets(std::uint8_t user);
    std::vector<std::string> ColdfirePackets(const std::string& bytes, bool toolsOnly) const;
    std::vector<std::string> ESPPackets(const std::string& bytes);
    // A bootloader's tools answers as HID reports (lock held).
    std::vector<std::string> HIDPackets(const std::string& bytes);
    // The answer to a refused login; `table` is the device's user table.
    std::vector<std::string> TooManyUsersPackets(const std::string& table);
    void Restart();
    void Glitch();
    // Off the bus for awayMs, then back as `profile` under the current serial number.
    void LeaveAndReturn(TSimUsbDeviceProfile profile, std::uint32_t awayMs);

    TSimDevice& FDevice;
    TSimUsbBus& FBus;
    const TSettings FSettings;
    const bool FESP;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::shared_ptr<TSimUsbDevice> FUsbDevice;
    std::array<TUser, 4> FUsers;
    std::uint8_t FCurrentUser = 0; // 1 to 4, 0 = none
    std::uint16_t FLogins = 0;
    std::uint32_t FRingPtr = 0x100;   // ESP: position of the next frame in the send ring
    std::vector<std::string> FOutbox; // packets for the host, in the order made
    bool FWakeNow = false;
    bool FRestartPending = false;
    bool FStopRequested = false;
    int FRestarts = 0;
    std::uint32_t FCommands = 0;
    bool FGlitchPending = false;
    int FGlitches = 0;
    std::string FSerialNumber;
    bool FHID = false;        // the device on the bus is an HID device
    std::string FHIDCommand;  // output reports of a command not yet complete
    TSimHIDStream FHIDStream; // the reports sent since the device was plugged
    std::thread FThread;
};
