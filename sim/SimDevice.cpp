/*
 * Answers the requests of a measuring tool from state held in memory and builds the byte stream
 * each user receives. A tool registers with Connect, which ties its endpoint to one of four slots;
 * Command then finds the user through that slot and returns a short status, while longer answers
 * go through QueueReport into the user's TStream. NextStreamBytes later drains that stream, in
 * blocks for ColdFire or frames for ESP. Update commands work on FMemory or FESPImage and end in
 * Restart, which drops the slots and streams. The private helpers expect FLock to be held already,
 * and because std::mutex is not recursive they must not call a public operation that locks.
 */
#include "sim/SimDevice.h"

#include "sim/SimFrames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>

namespace {

// XORed with the password in ScrambledPassword; a tool must use the same value, or Command answers
// "pw" when a password is set.
constexpr std::uint32_t ScrambleMask = 0x5A3C96E1;
// This number and the next are the defaults when the options give no firmware number; the peer
// decides which one applies.
constexpr std::int32_t ColdFireFirmware = 120;
constexpr std::int32_t ESPFirmware = 114;
// The firmware number a ColdFire bootloader reports.
constexpr std::int32_t BootloaderFirmware = 1;
// The lowest flash address of the application.
constexpr std::uint32_t ApplicationFlash = 0x4000;
// ESP firmware from 1.14 on signals ready with a report of its own (7E FE);
// older firmware restarts its stream.
constexpr std::int32_t ReadyReportFirmware = 114;
// ESPBytes puts these two numbers into its status frames: 253 for ready, 255 for a cleared send
// buffer.
constexpr std::uint16_t ReadyStatus = 253;
constexpr std::uint16_t BufferClearedStatus = 255;

// The steady clock keeps the restart pause and the programming time right when the wall clock is
// changed. Its values mean something only when compared with each other.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Every command goes into the journal: an image transfer makes thousands.
std::string Hex(const std::string& bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0x85 would shift to a negative
        // index. With it, 0x85 gives the digits "8" and "5".
        const auto value = static_cast<std::uint8_t>(c);
        text += Digits[value >> 4];
        text += Digits[value & 0x0F];
    }
    return text;
}

TSimAnswer Reply(std::string bytes) {
    TSimAnswer answer;
    answer.Bytes = std::move(bytes);
    return answer;
}

// Compares exactly two bytes, so `prefix` must hold at least two. A command shorter than that does
// not match.
bool Starts(const std::string& command, const char* prefix) {
    return command.size() >= 2 && command.compare(0, 2, prefix, 2) == 0;
}

// The caller must make sure that four bytes exist from `at` on. The bytes 00 01 02 03 give
// 0x00010203.
std::uint32_t BigEndianWord(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::string HexWord(std::uint32_t value) {
    // "0x", eight digits and the closing zero need 11 characters.
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

std::string TSimEndpoint::Text() const {
    return std::to_string(Address[0]) + "." + std::to_string(Address[1]) + "." +
           std::to_string(Address[2]) + "." + std::to_string(Address[3]) + ":" +
           std::to_string(Port);
}

// Members are initialised in the order of their declaration: FOptions comes first because the
// others read it after `options` was moved away, and FFirmware comes before FFactoryFirmware,
// which copies it. Moving these declarations in the class would break this.
TSimDevice::TSimDevice(TSimOptions options)
    : FOptions(std::move(options)), FConfig(FOptions.Peer == TSimPeer::ESP, FOptions.SerialNumber,
                                            FOptions.Address, FOptions.Password.value_or(0)),
      FBusyLeft(FOptions.BusyAnswers), FRefusedDisconnectsLeft(FOptions.RefusedDisconnects),
      FFirmware(FOptions.Firmware.value_or(FOptions.Peer == TSimPeer::ESP ? ESPFirmware
                                                                          : ColdFireFirmware)),
      FBootloader(FOptions.Bootloader && FOptions.Peer == TSimPeer::ColdFire),
      FFactoryFirmware(FFirmware) {
    if (!FOptions.JournalFile.empty())
        FJournal.open(FOptions.JournalFile, std::ios::app);
    // FSlots has four entries, so a larger number of other users is cut to 4.
    const std::uint8_t others =
        FOptions.TooManyUsers ? 4 : std::min<std::uint8_t>(FOptions.OtherUsers, 4);
    for (std::uint8_t i = 0; i < others; ++i)
        FSlots[i] = {true, {{10, 0, 0, static_cast<std::uint8_t>(20 + i)}, 4000}};
}

bool TSimDevice::Answering() const {
    std::lock_guard<std::mutex> guard(FLock);
    // FPausedUntil starts at 0, so a device that has not been restarted answers at once.
    return NowMs() >= FPausedUntil;
}

// Builds the eight bytes a login must carry: the masked password, high byte first, then the
// complement of those four bytes in reverse order. Password 1 gives the word 5A3C96E0, so the
// bytes are 5A 3C 96 E0 1F 69 C3 A5.
std::string TSimDevice::ScrambledPassword(std::uint32_t password) {
    const std::uint32_t word = password ^ ScrambleMask;
    std::string bytes;
    sim::PutBigEndian(bytes, word, 4);
    for (int i = 3; i >= 0; --i)
        bytes += static_cast<char>(~static_cast<std::uint8_t>(bytes[i]));
    return bytes;
}

// The two peers word their version differently, and a tool reads serial number, firmware and user
// from it. ColdFire prints the firmware as a plain number, with 1 while the bootloader runs; ESP
// prints 114 as "X-1.14".
std::string TSimDevice::VersionText(std::uint8_t user) const {
    char serial[16];
    std::snprintf(serial, sizeof(serial), "%08X", FOptions.SerialNumber);
    if (FOptions.Peer == TSimPeer::ColdFire)
        return "VERSION PLV: " +
               (FBootloader ? std::to_string(BootloaderFirmware) + " UCF 2024-06-03 BOOTLOADER"
                            : std::to_string(FFirmware) + " UCF 2024-06-03 SIM") +
               " / 240101.01 / " + std::string(serial) + " / " + FOptions.Address + " / User " +
               std::to_string(user);
    // Octets that sscanf cannot read stay 0.
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(FOptions.Address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    char ip[16];
    std::snprintf(ip, sizeof(ip), "%02X%02X%02X%02X", d & 0xFF, c & 0xFF, b & 0xFF, a & 0xFF);
    char firmware[24];
    std::snprintf(firmware, sizeof(firmware), "X-%d.%02d", FFirmware / 100, FFirmware % 100);
    return "PLV-SIM / " + std::string(serial) + " " + std::to_string(user) + " / FW: " + firmware +
           " 2024-06-03 / HW: 240101.01 / IP: " + ip;
}

void TSimDevice::Note(const std::string& line) {
    // The list in memory keeps every line for Requests(), whether or not a journal file is open.
    FRequests.push_back(line);
    if (FJournal.is_open())
        FJournal << line << std::endl; // readable at once by whoever watches the device
}

// Returns an index from 0 to 3, or -1; the user number is the index plus one. The test of Used
// matters because a released slot keeps its old endpoint.
int TSimDevice::FindSlot(const TSimEndpoint& endpoint) const {
    for (int i = 0; i < 4; ++i)
        if (FSlots[i].Used && FSlots[i].Endpoint == endpoint)
            return i;
    return -1;
}

// Gives 16 bytes, four for each slot in slot order, with zeros for a free slot. Ports are not part
// of it.
std::string TSimDevice::UserTable() const {
    std::string table;
    for (const TSlot& slot : FSlots)
        table += slot.Used ? std::string(slot.Endpoint.Address.begin(), slot.Endpoint.Address.end())
                           : std::string(4, '\0');
    return table;
}

// Answers "sv" when the endpoint is registered already, "ab" with the user table when no slot can
// be had, and "ok" with the order to open the data connection.
TSimAnswer TSimDevice::Connect(int userDigit, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    Note("CONNECT " + std::to_string(userDigit + 1) + " " + endpoint.Text());
    // Tested before a slot is chosen, so a repeated request from one endpoint cannot take a second
    // slot, whatever digit it carries.
    if (FindSlot(endpoint) >= 0)
        return Reply("sv\r\n");
    int slot = -1;
    // A digit from 0 to 3 asks for that slot alone: if it is taken the answer is "ab", even when
    // others are free. Any other value, such as -1, takes the first free slot.
    if (userDigit >= 0 && userDigit < 4) {
        if (!FSlots[userDigit].Used)
            slot = userDigit;
    } else {
        for (int i = 0; i < 4 && slot < 0; ++i)
            if (!FSlots[i].Used)
                slot = i;
    }
    if (slot < 0)
        return Reply("ab\r\n" + UserTable());
    FSlots[slot] = {true, endpoint};
    const auto user = static_cast<std::uint8_t>(slot + 1);
    // A stream left behind by ForgetUser is found again here with its position and counter.
    // Clearing Started then makes ColdFireBytes repeat the last block, unless the stream is marked
    // Fresh, as a new one is.
    TStream& stream = FStreams[user];
    stream.Started = false;
    // An ESP device greets a new user with its version; a ColdFire device
    // waits for the version command.
    if (FOptions.Peer == TSimPeer::ESP)
        stream.Queued += sim::ESPTextFrame('p', 0x7001, user, VersionText(user));
    return {"ok\r\n", true, false, user, endpoint};
}

TSimAnswer TSimDevice::Disconnect(int userDigit, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    Note("DISCONN " + std::to_string(userDigit + 1) + " " + endpoint.Text());
    // Refusals are used up before the slot is looked at, so the registration and the stream stay
    // as they were.
    if (FRefusedDisconnectsLeft > 0) {
        --FRefusedDisconnectsLeft;
        return Reply("er\r\n");
    }
    // The digit counts only if its slot belongs to this endpoint; otherwise the endpoint decides.
    // A wrong digit therefore cannot release the slot of another user.
    int slot = userDigit >= 0 && userDigit < 4 && FSlots[userDigit].Used &&
                       FSlots[userDigit].Endpoint == endpoint
                   ? userDigit
                   : FindSlot(endpoint);
    // An endpoint without a registration also gets "ok", but no order to close a data connection.
    if (slot < 0)
        return Reply("ok\r\n");
    FSlots[slot].Used = false;
    FStreams.erase(static_cast<std::uint8_t>(slot + 1)); // a new login starts a new stream
    return {"ok\r\n", false, true, static_cast<std::uint8_t>(slot + 1), endpoint};
}

TSimAnswer TSimDevice::Try(int userDigit, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    Note("TRYBABY " + std::to_string(userDigit + 1) + " " + endpoint.Text());
    // The answer depends on the endpoint alone; the digit is merely written to the journal.
    return Reply(FindSlot(endpoint) >= 0 ? "ok\r\n" : "nc\r\n");
}

// Uses up one busy answer. Command and BlockStart draw on the same count, so with a count of 2,
// one request of each kind exhausts it.
bool TSimDevice::TakeBusy() {
    if (FBusyLeft == 0)
        return false;
    --FBusyLeft;
    return true;
}

// Puts an answer where the next NextStreamBytes call picks it up. ESP reports arrive already
// framed and share one queue without a limit; ColdFire keeps tools answers apart because they
// travel in a block of their own.
void TSimDevice::QueueReport(std::uint8_t user, const std::string& report, bool tools) {
    TStream& stream = FStreams[user];
    // The sum counts the new report before it is framed. With a ring of 131072 bytes and 131000
    // waiting, a report of 100 makes 131100, so both queues are emptied and the new report is lost
    // too. A sum equal to the ring size still fits.
    if (FOptions.Peer != TSimPeer::ESP &&
        stream.Queued.size() + stream.QueuedTools.size() + report.size() > FOptions.SendRingBytes) {
        Note("SEND RING OVERFLOW");
        stream.Queued.clear();
        stream.QueuedTools.clear();
        stream.Fresh = true; // the next block says that the buffer was cleared
        return;
    }
    if (FOptions.Peer == TSimPeer::ESP)
        stream.Queued += report;
    else if (tools)
        stream.QueuedTools += report;
    else
        stream.Queued += sim::FrameColdFireReport(report);
}

// The returned text tells whether the command was accepted; data the tool asked for follows in its
// stream. The order of the tests matters: busy comes first, then the registration, then the
// command itself.
TSimAnswer TSimDevice::Command(const TSimEndpoint& endpoint, const std::string& command) {
    std::lock_guard<std::mutex> guard(FLock);
    // Recognised before the journal line is written, so that the line shows a placeholder and not
    // the password bytes.
    const bool login = command.size() >= 2 && command[0] == '\x85' && command[1] == '\x12';
    Note("CMD " + (login ? std::string("8512 <password>") : Hex(command)));
    // Comes before the slot lookup, so a command from an unregistered tool also uses up a busy
    // answer.
    if (TakeBusy())
        return Reply("bu\r\n");
    const int slot = FindSlot(endpoint);
    if (slot < 0)
        return Reply("nc\r\n");
    const auto user = static_cast<std::uint8_t>(slot + 1);
    const bool esp = FOptions.Peer == TSimPeer::ESP;
    // An empty command counts as first byte 0 and so does not restart the stream.
    const auto first = static_cast<std::uint8_t>(command.empty() ? 0 : command[0]);
    // Applies to first bytes with the high bit set, except 0x85 and 0xBC to 0xBF. So 0x81 restarts
    // the stream and 0x01 does not, though both ask for the version.
    if ((first & 0x80) != 0 && first != 0x85 && (first < 0xBC || first > 0xBF))
        FStreams[user].Fresh = true; // the device restarts its stream, marked "buffer cleared"
    if (command == std::string(1, '\x01') || command == std::string(1, '\x81')) {
        const std::string text = VersionText(user);
        // Queued as a normal report, not as a tools answer: ColdFireBytes drops waiting tools
        // answers when the stream is fresh, which would lose the version after 0x81.
        QueueReport(user, esp ? sim::ESPTextFrame('p', 0x7001, user, text) : "\x70\x01" + text,
                    false);
    } else if (login) {
        // Without a password in the options any login bytes pass, but RefuseLogin wins over
        // everything. A refused login leaves the slot registered.
        const bool accepted =
            !FOptions.RefuseLogin &&
            (!FOptions.Password || command.substr(2) == ScrambledPassword(*FOptions.Password));
        if (!accepted)
            return Reply("pw\r\n");
    } else if (const auto update = esp ? ESPUpdate(user, endpoint, command)
                                       : ColdFireUpdate(user, endpoint, command)) {
        // An empty result from the update handler means that the command is not one of its own,
        // and the tests below get their turn.
        return *update;
    } else if (command == std::string("\x85\x42\x01", 3)) {
        QueueReport(user, esp ? sim::ESPTextFrame('q', 0, user, UserTable()) : UserTable(), true);
    } else if (const auto config = FConfig.Command(command)) {
        if (config->Refused)
            return Reply("er\r\n");
        // A command that yields no data is answered by the "ok" at the end alone.
        if (!config->Data.empty())
            QueueReport(user,
                        esp ? sim::ESPTextFrame('x', config->NVSWord, user, config->Data)
                            : config->Data,
                        true);
    } else if (command == std::string("\x85\x50", 2) || command == std::string("\x85\x51", 2)) {
        // With a refusal text set, Restart is not called: slots, streams and firmware number stay
        // unchanged.
        if (!FOptions.RefuseReset.empty())
            return Reply(FOptions.RefuseReset + "\r\n");
        TSimAnswer restart = Restart(user, endpoint);
        // Only the text is removed; the answer still tells the front end to close the data
        // connection and that the device restarts.
        if (FOptions.SilentReset)
            restart.Bytes.clear();
        return restart;
    }
    // Commands that no branch recognised end here as well and are answered "ok".
    return Reply("ok\r\n");
}

// Reached from the reset command, the ColdFire flash routine and both ESP partition switches. The
// journal, the stored blocks and the ESP image outlive it.
TSimAnswer TSimDevice::Restart(std::uint8_t user, const TSimEndpoint& endpoint) {
    Note("RESTART");
    FPausedUntil = NowMs() + FOptions.ResetPauseMs;
    // Runs with FLock held, so a listener that calls a locking operation of this device would
    // deadlock.
    if (FOnRestart)
        FOnRestart(FOptions.ResetPauseMs);
    for (TSlot& s : FSlots)
        s.Used = false;
    FStreams.clear();
    FMemory.Restart();
    FBootloader = false; // the reset starts the application
    // A ready signal still pending is dropped; its user is no longer registered.
    FReadyAt.reset();
    // The new number is used once and then cleared, so a later plain reset keeps the firmware
    // number that is running.
    if (FFirmwareAtRestart)
        FFirmware = *std::exchange(FFirmwareAtRestart, std::nullopt);
    return {"ok\r\n", false, true, user, endpoint, true};
}

// The tool sees just "er"; the reason is found in the journal.
TSimAnswer TSimDevice::Violation(const std::string& text) {
    Note("PROTOCOL VIOLATION: " + text);
    return Reply("er\r\n");
}

void TSimDevice::SaveFlashFile(const std::string& suffix, const std::string& bytes) {
    if (FOptions.FlashFile.empty())
        return;
    const std::string path = FOptions.FlashFile + suffix;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream in a failed state too, so this test covers
    // both opening and writing. The update goes on regardless.
    if (!file)
        Note("FLASH FILE not written: " + path);
}

// Handles memory writes, memory reads and the start of the flash routine; a command of another
// form or length gives an empty result and goes back to Command.
std::optional<TSimAnswer> TSimDevice::ColdFireUpdate(std::uint8_t user,
                                                     const TSimEndpoint& endpoint,
                                                     const std::string& command) {
    // Must come first: reads and the flash routine have to see configuration changes made through
    // FConfig. Otherwise RunFlashRoutine would load an outdated block back into the store.
    SyncConfigBlock();
    // Two command bytes, a four-byte address, then at least one byte of data.
    if (Starts(command, "\x85\x20") && command.size() > 6) {
        std::string violation;
        if (!FMemory.Write(BigEndianWord(command, 2), command.substr(6), violation))
            return Violation(violation);
        return Reply("ok\r\n");
    }
    // Two command bytes, a four-byte address and one byte for the length make 7.
    if (Starts(command, "\x85\x40") && command.size() == 7) {
        // The lost read is still answered "ok"; the tool notices it only by the missing data in
        // its stream.
        if (FOptions.OneReadPerBlock && !FStreams[user].QueuedTools.empty()) {
            Note("READ LOST");
            return Reply("ok\r\n");
        }
        QueueReport(user,
                    FMemory.Read(BigEndianWord(command, 2), static_cast<std::uint8_t>(command[6])),
                    true);
        return Reply("ok\r\n");
    }
    if (command == std::string("\x85\x30", 2))
        return RunFlashRoutine(user, endpoint);
    if (command == std::string("\x85\x32", 2)) {
        // The same command has two effects: with a routine loaded in memory it runs that,
        // otherwise it leaves just a journal line.
        if (FMemory.RoutineLoaded())
            return RunFlashRoutine(user, endpoint);
        Note("TIMER FIX run");
        return Reply("ok\r\n");
    }
    return std::nullopt;
}

// The routine copies the staged range into flash; a running application
// restarts by itself afterwards, a bootloader stays up to be asked for the
// status.
TSimAnswer TSimDevice::RunFlashRoutine(std::uint8_t user, const TSimEndpoint& endpoint) {
    const TSimColdFireMemory::TRun run = FMemory.RunRoutine(FOptions.ProgramStatus);
    Note("FLASH ROUTINE " + HexWord(run.First) + " to " + HexWord(run.Last) + " status " +
         HexWord(FOptions.ProgramStatus) + (run.Programmed ? " programmed" : " flash unchanged"));
    if (!run.Violation.empty())
        Note("PROTOCOL VIOLATION: " + run.Violation);
    if (run.Programmed) {
        // Programming may have changed the configuration block in flash. Without this copy the
        // next SyncConfigBlock would overwrite it with the old one.
        FConfig.SetBlock(
            FMemory.Flash().substr(TSimConfigStore::FlashAddress, TSimConfigStore::BlockSize));
        // A run whose last address is 0x3FFF leaves the firmware number alone; from 0x4000 on the
        // application was touched. The new number waits for the next restart.
        if (run.Last >= ApplicationFlash && FOptions.FirmwareAfter)
            FFirmwareAtRestart = FOptions.FirmwareAfter;
    }
    SaveFlashFile("", FMemory.Flash());
    // No restart happens here, so a number set above shows after a later reset command.
    if (FBootloader)
        return Reply("ok\r\n");
    return Restart(user, endpoint);
}

// Works through the steps of an image update: chunks, decryption, programming, switch of
// partition. FESPImage judges whether a step is allowed, and what it rejects is journalled and
// answered "er".
std::optional<TSimAnswer> TSimDevice::ESPUpdate(std::uint8_t user, const TSimEndpoint& endpoint,
                                                const std::string& command) {
    std::string violation;
    const bool withWord = command.size() >= 6;
    // The 0 for short commands goes unused, since the branches that need the word check the length
    // first.
    const std::uint32_t word = withWord ? BigEndianWord(command, 2) : 0;
    if (Starts(command, "\x85\x26") && withWord) {
        // An unset option equals no offset. A set one refuses the chunk each time it is sent, so
        // repeating it does not help.
        if (FOptions.RefuseChunk == word) {
            Note("REFUSED chunk at offset " + std::to_string(word));
            return Reply("er\r\n");
        }
        if (!FESPImage.Chunk(word, command.substr(6), violation))
            return Violation(violation);
    } else if (Starts(command, "\x85\x27") && command.size() == 6) {
        if (!FESPImage.Decrypt(word, violation))
            return Violation(violation);
        // Decrypting takes the same simulated time as programming, and its end is signalled in the
        // same way.
        StartProgramming(user);
    } else if (Starts(command, "\x85\x30") && command.size() == 6) {
        if (!FESPImage.Program(word, violation))
            return Violation(violation);
        // Written at once, not when the simulated programming time has passed.
        SaveFlashFile("", FESPImage.Programmed());
        StartProgramming(user);
    } else if (command == std::string("\x85\x32", 2)) {
        if (!FESPImage.SwitchToUpdate(violation))
            return Violation(violation);
        if (FOptions.FirmwareAfter)
            FFirmwareAtRestart = FOptions.FirmwareAfter;
        return Restart(user, endpoint);
    } else if (command == std::string("\x85\x31", 2)) {
        if (FOptions.DenyFactory) {
            Note("REFUSED switch to the factory firmware");
            return Reply("er\r\n");
        }
        FESPImage.SwitchToFactory();
        SaveFlashFile(".factory", "");
        // The factory number is the one the device was created with, whatever updates have changed
        // since.
        FFirmwareAtRestart = FFactoryFirmware;
        return Restart(user, endpoint);
    } else {
        return std::nullopt;
    }
    return Reply("ok\r\n");
}

// Just notes the time and the user; ESPBytes sends the signal when that user's stream is next read
// after this moment. A second call replaces a signal still pending.
void TSimDevice::StartProgramming(std::uint8_t user) {
    if (FOptions.NeverReady)
        return;
    FReadyAt = NowMs() + FOptions.ProgramMs;
    FReadyUser = user;
}

// A header answered "bu" or "tl" leaves the current block untouched. An accepted one makes its
// offset the target of BlockData and BlockStop.
std::string TSimDevice::BlockStart(std::uint32_t length, std::uint32_t offset, bool encrypted) {
    std::lock_guard<std::mutex> guard(FLock);
    Note(std::string(encrypted ? "BLO " : "BLK ") + std::to_string(length) + " " +
         std::to_string(offset));
    if (TakeBusy())
        return "bu\r\n";
    // Exactly 0x100000 bytes (1048576) are still accepted.
    if (length > 0x100000)
        return "tl\r\n";
    FBlockLength = length;
    FBlockOffset = offset;
    FBlockEncrypted = encrypted;
    // A repeated transfer to one offset replaces the earlier data; blocks at other offsets stay.
    FBlocks[offset].clear();
    return "ok\r\n";
}

void TSimDevice::BlockData(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(FLock);
    // Pieces are joined in the order of arrival, without regard to the announced length; BlockStop
    // compares the sizes.
    FBlocks[FBlockOffset] += bytes;
}

std::string TSimDevice::BlockStop() {
    std::lock_guard<std::mutex> guard(FLock);
    // Too many bytes count as incomplete just like too few, and both are answered "ln".
    const bool complete = FBlocks[FBlockOffset].size() == FBlockLength;
    Note(std::string("BLOCK END ") + (complete ? "complete" : "incomplete"));
    FLastBlockEncrypted = FBlockEncrypted;
    if (!complete)
        return "ln\r\n";
    if (FOptions.Peer == TSimPeer::ESP) {
        std::string violation;
        // A block reaches the image in the same way as a chunk sent by command, so both transfers
        // can build one image.
        if (!FESPImage.Chunk(FBlockOffset, FBlocks[FBlockOffset], violation))
            return Violation(violation).Bytes;
        if (FBlockEncrypted) // the device decrypts what arrives as an encrypted block
            FESPImage.MarkDecrypted();
    }
    return "ok\r\n";
}

void TSimDevice::BlockReset(std::uint32_t received) {
    std::lock_guard<std::mutex> guard(FLock);
    // The bytes received so far stay stored; a new BlockStart at that offset clears them.
    Note("BLOCK RESET after " + std::to_string(received) + " bytes");
}

std::string TSimDevice::StoredBlock(std::uint32_t offset) const {
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FBlocks.find(offset);
    // An empty string stands for an unknown offset as well as for a block without data.
    return it == FBlocks.end() ? std::string() : it->second;
}

bool TSimDevice::LastBlockEncrypted() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLastBlockEncrypted;
}

std::int32_t TSimDevice::FirmwareNumber() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FBootloader ? BootloaderFirmware : FFirmware;
}

bool TSimDevice::InBootloader() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FBootloader;
}

std::string TSimDevice::Flash() {
    std::lock_guard<std::mutex> guard(FLock);
    // Brings configuration changes into the copy, which is why this getter cannot be const.
    SyncConfigBlock();
    return FMemory.Flash();
}

void TSimDevice::SetFlash(const std::string& flash) {
    std::lock_guard<std::mutex> guard(FLock);
    FMemory.SetFlash(0, flash);
    // The store must take over the block from the new flash, or the next SyncConfigBlock would put
    // the old configuration back.
    if (FOptions.Peer == TSimPeer::ColdFire)
        FConfig.SetBlock(
            FMemory.Flash().substr(TSimConfigStore::FlashAddress, TSimConfigStore::BlockSize));
}

// The configuration block lies in flash; its commands (and tests) write it
// through the configuration store.
void TSimDevice::SyncConfigBlock() {
    // Copies from the store to flash; the opposite direction is FConfig.SetBlock, used after flash
    // was replaced or programmed.
    if (FOptions.Peer == TSimPeer::ColdFire)
        FMemory.SetFlash(TSimConfigStore::FlashAddress, FConfig.Block());
}

std::string TSimDevice::Ram() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FMemory.Ram();
}

std::string TSimDevice::TakeToolsData(std::uint8_t user) {
    std::lock_guard<std::mutex> guard(FLock);
    // Taking the answers empties the queue, so ColdFireBytes does not send them a second time.
    return std::exchange(FStreams[user].QueuedTools, std::string());
}

std::string TSimDevice::EspImage() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FESPImage.Image();
}

bool TSimDevice::EspDecrypted() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FESPImage.Decrypted();
}

std::string TSimDevice::EspProgrammed() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FESPImage.Programmed();
}

TSimPartition TSimDevice::Partition() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FESPImage.Partition();
}

std::vector<std::string> TSimDevice::Requests() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
}

void TSimDevice::OccupySlot(std::uint8_t user, const TSimEndpoint& endpoint) {
    std::lock_guard<std::mutex> guard(FLock);
    // `user` must be 1 to 4, as it is turned into an index directly. Whoever held the slot is
    // replaced, and the stream of that number is not reset.
    FSlots[user - 1] = {true, endpoint};
}

void TSimDevice::SetBusyAnswers(std::uint32_t count) {
    std::lock_guard<std::mutex> guard(FLock);
    FBusyLeft = count;
}

void TSimDevice::SetSilent(bool silent) {
    // Needs no lock because FSilent is atomic.
    FSilent = silent;
}

void TSimDevice::ForgetUser(std::uint8_t user) {
    std::lock_guard<std::mutex> guard(FLock);
    // Unlike Disconnect this keeps the FStreams entry, so a tool that registers again in this slot
    // continues the old numbering.
    FSlots[user - 1].Used = false;
}

void TSimDevice::DataConnectionLost(std::uint8_t user) {
    std::lock_guard<std::mutex> guard(FLock);
    FStreams[user].Started = false;
}

std::string TSimDevice::NextStreamBytes(std::uint8_t user) {
    std::lock_guard<std::mutex> guard(FLock);
    TStream& stream = FStreams[user];
    return FOptions.Peer == TSimPeer::ESP ? ESPBytes(stream, user) : ColdFireBytes(stream, user);
}

// Sends up to three blocks in this order: the last block again after a resume, the waiting tools
// answers, then the queued reports with a new measurement. Position counts data bytes and is
// raised before a block is built: from 100, a tools answer of 16 bytes is sent with 116 and 30
// bytes of reports with 146. The repeated block keeps its old position.
std::string TSimDevice::ColdFireBytes(TStream& stream, std::uint8_t user) {
    std::string out;
    // A fresh stream repeats nothing, since its next block announces a cleared buffer.
    if (!stream.Started && !stream.Fresh)
        out = stream.LastBlock; // the device cannot know whether it arrived
    // Tools answers are lost with the cleared buffer, while Queued goes out in the block that
    // carries the flag.
    if (stream.Fresh)
        stream.QueuedTools.clear();
    if (!stream.QueuedTools.empty()) {
        stream.Position += static_cast<std::uint32_t>(stream.QueuedTools.size());
        out += sim::ColdFireBlock(stream.QueuedTools, stream.Position, user,
                                  sim::ColdFireFlagToolsData);
        stream.QueuedTools.clear();
    }
    // The length is given because the second byte is zero and would otherwise end the text.
    std::string report("\x60\x00", 2);
    sim::PutBigEndian(report, stream.Counter++, 4);
    const std::string data = stream.Queued + sim::FrameColdFireReport(report);
    stream.Queued.clear();
    stream.Position += static_cast<std::uint32_t>(data.size());
    const std::uint32_t flags = stream.Fresh ? sim::ColdFireFlagBufferCleared : 0;
    // Kept for a resume; tools blocks are not, so an answer lost with the connection has to be
    // asked for again.
    stream.LastBlock = sim::ColdFireBlock(data, stream.Position, user, flags);
    stream.Fresh = false;
    stream.Started = true;
    return out + stream.LastBlock;
}

// Every call ends with one measurement frame, preceded by whatever waits. Only these measurement
// frames advance Position, and nothing is repeated after a resume.
std::string TSimDevice::ESPBytes(TStream& stream, std::uint8_t user) {
    std::string out;
    // The signal is tied to the user who started the step; reading another user's stream leaves it
    // pending.
    if (FReadyAt && user == FReadyUser && NowMs() >= *FReadyAt) {
        FReadyAt.reset();
        Note("READY");
        // Firmware 114 queues the ready report behind the frames already waiting; 113 has the
        // buffer-cleared frame sent ahead of them instead.
        if (FFirmware >= ReadyReportFirmware)
            stream.Queued += sim::ESPFrame('s', ReadyStatus, 0, user, 0, {});
        else
            stream.Fresh = true; // the stream restarts
    }
    if (stream.Fresh)
        out += sim::ESPFrame('s', BufferClearedStatus, 0, user, 0, {}); // send buffer cleared
    stream.Fresh = false;
    stream.Started = true;
    out += stream.Queued;
    stream.Queued.clear();
    std::string value;
    sim::PutLittleEndian(value, stream.Counter++, 8);
    out += sim::ESPFrame('\x01', 0, 0, user, stream.Position++, value);
    return out;
}
