#pragma once
// The connection thread of one physical bulk-stream (CDC) device. Up to four
// device objects ("users", numbered 1 to 4 by the device) share the one USB
// connection: the thread keeps the table from user number to device object,
// queues the commands of all users and sends them one at a time (switching the
// device to the command's user first, keeping the pacing delays and waiting for
// awaited confirmations), and reads the stream through the reader of its
// owner's peer type, which hands the data to the users.
//
// Threads: the body runs on a thread of its own (not started in tools context,
// where the owner drives SendNextCommand and Read from its own thread); device
// objects call the table, queue and open/close operations from the user-
// interface thread. FLock guards the tables and the queue; FChannelLock the
// channel, whose reads and writes it serialises with its destruction. The
// thread list and the device objects share the thread (std::shared_ptr), so
// its address names it for as long as anyone refers to it.

#include "usb/LibUsbDeviceCDC.h"
#include "usb/UsbStreamReader.h"
#include "usb/UsbUser.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TPramix_UsbThread {
public:
    static constexpr std::uint32_t ErrorTimeout = 110;
    static constexpr std::uint32_t ErrorException = 574;
    static constexpr std::uint8_t UserCount = 4;

    // Opens the connection with the owner's parameters; a failed open leaves
    // the thread terminated with the error in the owner.
    TPramix_UsbThread(TPramix_UsbUser& owner, bool isReconnected, bool createSuspended,
                      const TPramix_UsbReaderFactory& readers);
    // Stop, when it did not run before.
    ~TPramix_UsbThread();
    TPramix_UsbThread(const TPramix_UsbThread&) = delete;
    TPramix_UsbThread& operator=(const TPramix_UsbThread&) = delete;

    // Users.
    int AddDevice(TPramix_UsbUser& device);
    // Returns the number of users left; the last one closes the thread.
    // Returns only after the reader step in progress, which may still use
    // `device` as the owner, has ended.
    int RemoveDevice(TPramix_UsbUser& device);
    // A reader step (a read with the commands sent during it) is running.
    bool ReaderStepRunning() const;
    // Whether `device` is the physical device of this thread (same label);
    // passes the owner's MultiUSB flag on to it.
    bool HasDevice(TPramix_UsbUser& device);
    void SetDeviceResetted();
    // The device confirmed user number `user` (1-4) for `device`, one of the
    // users that joined; it moves from the new users into the table. False
    // (and nothing changes) when `device` no longer waits for its number.
    bool AssignUser(std::uint8_t user, TPramix_UsbUser& device);

    // Connection.
    bool OpenUSB();
    void CloseUSB();
    bool GetUSBOpened();

    // Commands: the device's command bytes preceded by their count.
    void AddCommand(const std::string& command, TPramix_UsbUser* target);
    // The queue entry (without a target) that disconnects `user`: the switch
    // to the user, then its stop; for user 0 the stop of the user that the
    // device serves now.
    static std::string DisconnectEntry(std::uint8_t user);
    std::size_t PendingCommands() const;
    void SendNextCommand();
    // SendNextCommand; true while the thread is not terminated.
    bool SendNext();
    bool SendCommandIntern(TPramix_UsbUser* target, const std::string& command);
    bool SendCommandDisconnect(std::uint8_t user);

    // Asks the thread to end at the next read that delivers nothing.
    void Close();
    // Ends the body and waits for it, then frees the channel (which resets
    // the device). The thread stays a terminated shell for those who still
    // refer to it.
    void Stop();
    // One read step while the thread runs suspended; true while not terminated.
    bool Read();
    // Ends the thread with `code` and `text` (kept for the device objects).
    void Terminate(std::uint32_t code, const std::string& text);
    // Ends the thread without an error of its own (device objects).
    void Terminate() { FTerminated = true; }

    // For the stream readers.
    // One read on the channel, up to the read timeout without data (commands
    // queued meanwhile are sent while it waits); false on a failure
    // (`systemError` = the channel's).
    bool ReadChannel(std::uint8_t* buffer, std::uint32_t requested, std::uint32_t& received,
                     std::uint32_t& systemError,
                     TPramix_LibUsbDeviceCDC::TTransfer transfer =
                         TPramix_LibUsbDeviceCDC::TTransfer::OnePacket);
    // The rule after a read that delivered nothing. False when commands are
    // pending (the reader applies its own rule); else counts the empty read,
    // or ends the thread with `terminationText` when closing or with
    // `limitText` (default: the same) past the limit.
    bool NothingReceived(const std::string& readerName, const std::string& terminationText,
                         const std::string& limitText = {});
    // Data reached a user: the empty reads start counting anew.
    void DataDelivered() { FTimeoutCount = 0; }
    // Ends the thread with `code` and `text` and writes the TERMINATED line.
    void TerminateOnError(std::uint32_t code, const std::string& text);
    // An error of the stream (bad format) that the next good data report to
    // their user; the thread goes on.
    void SetStreamError(std::uint32_t code, const std::string& text);
    void ClearStreamError();
    void ClearIsReconnected() { FIsReconnected = false; }
    // The thread's error number for a failed read: 6 when the device is gone
    // (no device, input/output error), else the channel's number.
    static std::uint32_t ReadErrorCode(std::uint32_t systemError);
    // Asks an ESP device for its hardware-feature word (for the owner); the
    // reader hands the answer to every user.
    void RequestHardFeature();
    bool HardFeatureRequested() const { return FHardFeatureRequested; }
    void ClearHardFeatureRequested() { FHardFeatureRequested = false; }
    void SetCurrentUser(TPramix_UsbUser& user) { FCurrentUser = &user; }
    // The target of the tools data that arrive now; none afterwards.
    TPramix_UsbUser* TakeToolsTarget() { return FToolsTarget.exchange(nullptr); }
    // Whether a command with exactly these bytes is queued.
    bool HasQueuedCommand(const std::string& command) const;
    // User `user` (1-4) was seen again after the program closed it.
    void ClearClosedDevice(std::uint8_t user);
    // Writes the user table and the new users to the log.
    void LogUserTables();
    // A line about `device`: to the thread's log and, when different, to the device's.
    void LogAbout(const TPramix_UsbUser* device, const std::string& text, bool error = false);

    // State.
    bool Terminated() const { return FTerminated; }
    std::string ErrorText() const;
    std::uint32_t ErrorCode() const { return FErrorCode; }
    TPramix_UsbUser* Owner() const { return FOwner; }
    TPramix_UsbUser* CurrentUser() const { return FCurrentUser; }
    TPramix_UsbUser* ToolsTarget() const { return FToolsTarget; }
    TPramix_UsbUser* User(std::uint8_t user) const;
    std::vector<TPramix_UsbUser*> NewDevices() const;
    int DeviceCount() const { return FDeviceCount; }
    std::uint8_t ClosedDevices() const { return FClosedDevices; }
    bool IgnoreDataUntilStreamInterrupted(std::uint8_t user) const;
    void SetIgnoreDataUntilStreamInterrupted(std::uint8_t user, bool value);
    bool StopSent() const { return FStopSent; }
    bool CloseRequested() const { return FCloseRequested; }
    int TimeoutCount() const { return FTimeoutCount; }
    int TimeoutCountLimit() const { return FTimeoutCountLimit; }
    std::uint64_t RepeatAddrTime() const { return FRepeatAddrTime; }
    bool IsReconnected() const { return FIsReconnected; }
    TLogID LogID() const { return FLogID; }

private:
    struct TCommand {
        std::string Bytes;
        TPramix_UsbUser* Target; // none: "UserID=" + n, a disconnect of user n
    };

    class TReaderStep;

    void Execute();
    // One read of the stream reader, inside a step; the ESP reader's result
    // (true: a frame).
    bool ReadOnce();
    int RemoveFromTables(TPramix_UsbUser& removed);
    void WaitForStepInProgress();
    bool Open_Linux();
    bool SwitchToUser(TPramix_UsbUser& target);
    bool NeedsSwitch(const std::string& command, TPramix_UsbUser& target);
    // Sends the first queued command (FLock held); false keeps it queued.
    bool SendFirst(const TCommand& command);
    void AfterSent(TPramix_UsbUser* target, const std::string& command, const std::string& hex);
    void SetNextCommandDelay(const std::string& command);
    void AwaitConfirmation(TPramix_UsbUser& target, const std::string& command);
    // The owner left: another user takes over (FLock held).
    void PassOwnership(bool highest);
    void SetOwner(TPramix_UsbUser* owner);
    void ForgetUser(TPramix_UsbUser& device);
    void LogDevices();
    void LogTerminated();

    mutable std::mutex FLock;
    std::mutex FChannelLock;
    // Reader steps begun and ended, and the thread of the running one.
    mutable std::mutex FStepLock;
    std::condition_variable FStepEnded;
    std::uint64_t FStepsBegun = 0; // guarded by FStepLock
    std::uint64_t FStepsEnded = 0; // guarded by FStepLock
    std::thread::id FStepThread;   // guarded by FStepLock
    std::atomic<TLogID> FLogID;
    std::atomic<TPramix_UsbUser*> FOwner;
    std::vector<TPramix_UsbUser*> FNewDevices;                           // guarded by FLock
    std::array<std::atomic<TPramix_UsbUser*>, UserCount + 1> FDevices{}; // [1] to [4]
    std::atomic<int> FDeviceCount = 0;
    std::atomic<TPramix_UsbUser*> FCurrentUser;
    std::atomic<std::uint8_t> FSwitchUser = 0;
    std::atomic<TPramix_UsbUser*> FToolsTarget = nullptr;
    std::atomic<std::uint8_t> FClosedDevices = 0;
    std::unique_ptr<TPramix_LibUsbDeviceCDC> FLibDeviceCDC; // guarded by FChannelLock
    std::array<std::atomic<bool>, UserCount + 1> FIgnoreData{};
    mutable std::mutex FErrorLock;
    std::string FErrorText; // guarded by FErrorLock
    std::atomic<std::uint32_t> FErrorCode = 0;
    std::atomic<std::uint64_t> FRepeatAddrTime = 0;
    bool FOpenErrorLogged = false;
    std::atomic<int> FTimeoutCount = 0;
    int FTimeoutCountLimit = 0;
    std::atomic<bool> FCloseRequested = false;
    std::atomic<bool> FStopSent = false;
    std::deque<TCommand> FCommands; // guarded by FLock
    std::atomic<bool> FIsReconnected;
    std::atomic<bool> FHardFeatureRequested = false;
    std::atomic<bool> FTerminated = false;
    std::atomic<bool> FCommandQueued = false; // wakes a read that waits
    std::unique_ptr<TPramix_UsbStreamReader> FColdfireReader;
    std::unique_ptr<TPramix_UsbStreamReader> FESPReader;
    std::thread FThread;
};
