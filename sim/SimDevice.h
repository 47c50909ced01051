#pragma once
// The transport-independent side of a simulated measuring device: its four
// user slots, the answers to the requests of the network protocol and to the
// device commands, the data stream of each user (ColdFire blocks or ESP
// frames), the store of what arrived by block transfer, and switches that
// make it misbehave on purpose. The front ends (the TCP request port, later
// USB) read the wire, call these operations and send what they return.
// Thread-safe: every operation takes the object's lock.

#include "sim/SimColdFireMemory.h"
#include "sim/SimConfigStore.h"
#include "sim/SimESPImage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class TSimPeer { ColdFire, ESP };

struct TSimOptions {
    TSimPeer Peer = TSimPeer::ColdFire;
    std::uint32_t SerialNumber = 0x1A2B3C4D;
    std::string Address = "127.0.0.5";
    // Login password (the 32-bit number); none: every login is accepted.
    std::optional<std::uint32_t> Password;
    // Faults.
    std::uint32_t BusyAnswers = 0;   // this many CMD and BLK requests are answered "bu"
    std::int64_t DropDataAfter = -1; // close each data connection after this many bytes
    std::int64_t SilenceAfter = -1;  // send nothing more on a data connection after this many bytes
    bool TooManyUsers = false;       // every user slot is taken by another user
    std::uint8_t OtherUsers = 0;     // this many user slots (from 1) are taken by other tools
    bool RefuseLogin = false;        // every login is refused
    std::uint32_t ResetPauseMs = 0;  // after the reset command, no answers for this long
    // This many DISCONN requests are answered "er" (the registration stays).
    std::uint32_t RefusedDisconnects = 0;
    // The reset command is answered with this text ("li", "bu", "er") and
    // not carried out ("": carried out).
    std::string RefuseReset;
    // The reset command gets no answer (the request connection is closed
    // without a word) and the device restarts.
    bool SilentReset = false;
    // Close the first data connection that reaches this many bytes (once).
    std::int64_t DropFirstDataAfter = -1;

    // Firmware and its update.
    std::optional<std::int32_t> Firmware;      // number in the version text (default 120 / 114)
    std::optional<std::int32_t> FirmwareAfter; // reported after an update restarted the device
    bool Bootloader = false;                   // ColdFire: started in its bootloader
    // ColdFire: one memory read answered per stream block; a read that comes
    // while an answer waits for its block is lost.
    bool OneReadPerBlock = false;
    // ColdFire: the send ring of each connection; what does not fit makes the
    // device clear it (answers and reports waiting are lost, the next block
    // says that the buffer was cleared).
    std::uint32_t SendRingBytes = 128 * 1024;
    std::uint32_t ProgramStatus = 0; // ColdFire: the status word the flash routine reports
    std::string FlashFile;           // written after every programming run ("": none)
    std::string JournalFile;         // each journal line appended as it happens ("": none)
    // ESP update.
    std::uint32_t ProgramMs = 300;            // programming time before the device is ready
    bool NeverReady = false;                  // never ready after programming or decrypting
    std::optional<std::uint32_t> RefuseChunk; // the image chunk at this offset is refused
    std::int64_t BlockResetAfter = -1; // reset each block connection after this many data bytes
    bool DenyFactory = false;          // the switch to the factory firmware is refused
};

// The tool's data server as a request names it.
struct TSimEndpoint {
    std::array<std::uint8_t, 4> Address{};
    std::uint16_t Port = 0;
    bool operator==(const TSimEndpoint&) const = default;
    std::string Text() const;
};

// What the front end does after a request.
struct TSimAnswer {
    std::string Bytes;      // sent back on the request connection ("" = nothing)
    bool OpenData = false;  // open the data connection of `User` to `Data`
    bool CloseData = false; // close the data connection of `User`
    std::uint8_t User = 0;  // 1 to 4
    TSimEndpoint Data;
    bool Restarts = false; // the device restarts (leaves and comes back)
};

class TSimDevice {
public:
    explicit TSimDevice(TSimOptions options);

    const TSimOptions& Options() const { return FOptions; }
    // False while the device restarts after a reset: requests get no answer.
    bool Answering() const;
    // Called at each restart with the time the device stays away (set before
    // the device serves requests; called under the device's lock).
    void SetRestartListener(std::function<void(std::uint32_t pauseMs)> listener) {
        FOnRestart = std::move(listener);
    }

    // CONNECT, DISCONN, TRYBABY: `userDigit` -1 when the request carried a blank.
    TSimAnswer Connect(int userDigit, const TSimEndpoint& endpoint);
    TSimAnswer Disconnect(int userDigit, const TSimEndpoint& endpoint);
    TSimAnswer Try(int userDigit, const TSimEndpoint& endpoint);
    // CMD from the tool at `endpoint`.
    TSimAnswer Command(const TSimEndpoint& endpoint, const std::string& command);
    // BLK / BLO: the header's answer, then the data, then the final answer.
    std::string BlockStart(std::uint32_t length, std::uint32_t offset, bool encrypted);
    void BlockData(const std::string& bytes);
    std::string BlockStop();
    // The device reset the block connection after `received` data bytes.
    void BlockReset(std::uint32_t received);

    // The next bytes of the data stream of `user`: answers waiting for it and
    // one measurement report. `resumed`: the first bytes after the data
    // connection was opened again for a user that the device still knew.
    std::string NextStreamBytes(std::uint8_t user);
    // Marks the stream of `user` for a resume when its data connection is lost.
    void DataConnectionLost(std::uint8_t user);
    // Drops the registration of `user` without a word (the stream position stays).
    void ForgetUser(std::uint8_t user);

    // For tests and the log: requests as text lines, the stored blocks.
    std::vector<std::string> Requests() const;
    std::string StoredBlock(std::uint32_t offset) const;
    bool LastBlockEncrypted() const;
    // Puts another user (or a stale registration) into a slot (1 to 4).
    void OccupySlot(std::uint8_t user, const TSimEndpoint& endpoint);
    void SetBusyAnswers(std::uint32_t count);
    void SetSilent(bool silent);
    bool Silent() const { return FSilent; }

    // The configuration block (ColdFire) or NVS items (ESP).
    TSimConfigStore& Config() { return FConfig; }

    static std::string ScrambledPassword(std::uint32_t password);
    std::string VersionText(std::uint8_t user) const;

    // The firmware number the version text reports now, and whether a
    // ColdFire device runs its bootloader.
    std::int32_t FirmwareNumber() const;
    bool InBootloader() const;
    // ColdFire memory: the 512 KiB flash and the 64 KiB RAM at 0x20000000.
    std::string Flash();
    // Takes `flash` as its own, the configuration block with it: the same
    // device, as a test finds it at another address.
    void SetFlash(const std::string& flash);
    std::string Ram() const;
    // Takes the tools answers waiting for `user` as plain bytes (a front end
    // that carries them outside the ColdFire blocks).
    std::string TakeToolsData(std::uint8_t user);
    // ESP: the image as received (before decryption), whether it was
    // decrypted, the image programmed last, the partition running.
    std::string EspImage() const;
    bool EspDecrypted() const;
    std::string EspProgrammed() const;
    TSimPartition Partition() const;

private:
    struct TSlot {
        bool Used = false;
        TSimEndpoint Endpoint;
    };
    struct TStream {
        std::string Queued;         // framed reports (ColdFire) or frames (ESP) waiting
        std::string QueuedTools;    // ColdFire tools-channel answers waiting
        std::uint32_t Position = 0; // bytes of data sent (ColdFire) / frames (ESP)
        std::uint32_t Counter = 0;  // measurement number
        std::string LastBlock;      // ColdFire: sent again after a resume
        bool Started = false;       // first bytes sent on this connection
        bool Fresh = true;          // the user was registered anew
    };
    int FindSlot(const TSimEndpoint& endpoint) const;
    std::string UserTable() const;
    void Note(const std::string& line);
    void QueueReport(std::uint8_t user, const std::string& report, bool tools);
    std::string ColdFireBytes(TStream& stream, std::uint8_t user);
    std::string ESPBytes(TStream& stream, std::uint8_t user);
    bool TakeBusy();
    // The update commands; none for any other command.
    std::optional<TSimAnswer> ColdFireUpdate(std::uint8_t user, const TSimEndpoint& endpoint,
                                             const std::string& command);
    TSimAnswer RunFlashRoutine(std::uint8_t user, const TSimEndpoint& endpoint);
    std::optional<TSimAnswer> ESPUpdate(std::uint8_t user, const TSimEndpoint& endpoint,
                                        const std::string& command);
    // The device signals ready to `user` once the programming time has passed.
    void StartProgramming(std::uint8_t user);
    // The device restarts: every user is gone, the stream starts anew.
    TSimAnswer Restart(std::uint8_t user, const TSimEndpoint& endpoint);
    TSimAnswer Violation(const std::string& text);
    void SaveFlashFile(const std::string& suffix, const std::string& bytes);
    void SyncConfigBlock();

    const TSimOptions FOptions;
    TSimConfigStore FConfig;
    mutable std::mutex FLock;
    std::array<TSlot, 4> FSlots;
    std::map<std::uint8_t, TStream> FStreams;
    std::vector<std::string> FRequests;
    std::ofstream FJournal; // the journal's copy in FOptions.JournalFile
    std::map<std::uint32_t, std::string> FBlocks;
    std::uint32_t FBlockLength = 0;
    std::uint32_t FBlockOffset = 0;
    bool FBlockEncrypted = false;
    bool FLastBlockEncrypted = false;
    std::uint32_t FBusyLeft = 0;
    std::uint32_t FRefusedDisconnectsLeft = 0;
    std::atomic<bool> FSilent = false;
    std::uint64_t FPausedUntil = 0;
    TSimColdFireMemory FMemory;
    std::int32_t FFirmware;
    bool FBootloader;
    std::optional<std::int32_t> FFirmwareAtRestart; // reported once the device restarted
    const std::int32_t FFactoryFirmware;
    TSimESPImage FESPImage;
    std::optional<std::uint64_t> FReadyAt; // ESP: when the device signals ready
    std::uint8_t FReadyUser = 0;
    std::function<void(std::uint32_t)> FOnRestart;
};
