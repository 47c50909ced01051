/*
 * Runs the connection to one USB device that several device objects may share. Each pass of
 * Execute sends the next queued command and lets the stream reader for the owner's peer type do
 * one read step; Read does the same reading on the caller's thread. A device object starts in the
 * waiting list FNewDevices, and AssignUser moves it into the table FDevices once its user number
 * is known. When the owner leaves, another object takes over, and after the last one the thread
 * ends at the next silence. FLock guards the tables, FChannelLock the channel, FStepLock the step
 * counters and FErrorLock the error text.
 */
#include "usb/UsbThread.h"

#include "base/HexText.h"
#include "base/ThreadIdle.h"

#include <algorithm>
#include <chrono>

namespace {

// For ESP devices the limit is a time, which the constructor divides by the read timeout; for
// ColdFire it is directly a number of empty reads.
constexpr std::uint32_t ESPEmptyReadsMs = 3000;
constexpr int ColdfireEmptyReads = 5;
constexpr int ContextToolFactor = 30;
constexpr std::uint32_t OpenErrorNumber = 6;

} // namespace

// Both readers are made up front, while the object is still under construction, so a reader's
// constructor may keep the thread reference but must not use it yet. The owner starts in the
// waiting list, because its user number is not known before the stream names it.
TPramix_UsbThread::TPramix_UsbThread(TPramix_UsbUser& owner, bool isReconnected,
                                     bool createSuspended, const TPramix_UsbReaderFactory& readers)
    : FLogID(owner.LogID()), FOwner(&owner), FNewDevices{&owner}, FCurrentUser(&owner),
      FIsReconnected(isReconnected), FColdfireReader(readers(*this, TPramix_PeerType::ptColdfire)),
      FESPReader(readers(*this, TPramix_PeerType::ptESP)) {
    Log(FLogID, "TPramix_UsbThread created, isReconnected=" + BoolText(isReconnected) +
                    ", CreateSuspended=" + BoolText(createSuspended) + ", FOwner " +
                    owner.ToString());
    // With a read timeout of 100 ms an ESP device gets 3000 / 100 = 30 empty reads. The max keeps
    // a timeout of 0 from dividing by zero.
    FTimeoutCountLimit =
        owner.PeerType() == TPramix_PeerType::ptESP
            ? static_cast<int>(ESPEmptyReadsMs / std::max(1U, owner.ReadTimeoutMs()))
            : ColdfireEmptyReads;
    // In tools context the limit grows thirtyfold: 30 empty reads become 900, the 5 of ColdFire
    // become 150.
    if (owner.ContextTool())
        FTimeoutCountLimit *= ContextToolFactor;
    Log(FLogID,
        "TPramix_UsbThread created, FTimeoutCountLimit=" + std::to_string(FTimeoutCountLimit));
    // The count covers the waiting list and the table together, so the owner already counts as 1
    // here.
    if (OpenUSB()) {
        FDeviceCount = 1;
    } else {
        // The list is emptied so that the thread does not go on treating the owner as a waiting
        // user. A thread started below still runs Execute, but its loop ends before the first
        // step.
        LogError(FLogID, "TPramix_UsbThread.Create open failed -> terminate");
        std::lock_guard guard(FLock);
        FNewDevices.clear();
        FTerminated = true;
    }
    // Created suspended, the object has no thread of its own, and its owner drives the stream
    // through Read.
    if (!createSuspended)
        FThread = std::thread([this] { Execute(); });
}

// Marks one reader step, from its first read to its end.
class TPramix_UsbThread::TReaderStep {
public:
    // The thread ID is kept so that WaitForStepInProgress can tell a call made from inside the
    // step, which must not wait for itself.
    explicit TReaderStep(TPramix_UsbThread& thread) : FThread(thread) {
        std::lock_guard guard(FThread.FStepLock);
        ++FThread.FStepsBegun;
        FThread.FStepThread = std::this_thread::get_id();
    }
    ~TReaderStep() {
        {
            std::lock_guard guard(FThread.FStepLock);
            ++FThread.FStepsEnded;
            FThread.FStepThread = {};
        }
        // Notified after the lock is released, so that a woken waiter does not block on it at
        // once.
        FThread.FStepEnded.notify_all();
    }
    TReaderStep(const TReaderStep&) = delete;
    TReaderStep& operator=(const TReaderStep&) = delete;

private:
    TPramix_UsbThread& FThread;
};

TPramix_UsbThread::~TPramix_UsbThread() {
    Log(FLogID, "TPramix_UsbThread.Destroy");
    Stop();
}

// Stops the loop, wakes a waiting read, joins the thread and only then frees the channel, which
// the running step may still be using. Called on the connection thread itself it skips the join,
// since a thread cannot join itself.
void TPramix_UsbThread::Stop() {
    FTerminated = true;
    FCommandQueued = true; // a read that waits stops waiting
    TPramix_LibUsbDeviceCDC::Interrupt();
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
    std::lock_guard guard(FChannelLock);
    FLibDeviceCDC.reset();
}

void TPramix_UsbThread::Execute() {
    Log(FLogID, "TPramix_UsbThread.Execute started");
    try {
        while (!FTerminated) {
            // The command sender uses the owner too: one step with the read.
            TReaderStep step(*this);
            // Sending comes before reading, so a command queued during the last step does not wait
            // for another read. It may also end the thread, hence the check before the read.
            SendNextCommand();
            if (!FTerminated)
                ReadOnce();
        }
    } catch (const std::exception& e) {
        // An exception must not leave the thread function, since that would end the whole program.
        // It becomes the thread's error text and code, stored before FTerminated is raised.
        LogException(FLogID, "TPramix_UsbThread.Execute failed", e);
        {
            std::lock_guard guard(FErrorLock);
            FErrorText = e.what();
        }
        FErrorCode = ErrorException;
        FTerminated = true;
        LogTerminated();
    }
    Log(FLogID, "TPramix_UsbThread.Execute terminated");
}

// The peer type is taken from the current owner on each call, so a change of owner takes effect
// with the next read. The ColdFire result is dropped: this returns true for ESP devices only.
bool TPramix_UsbThread::ReadOnce() {
    if (FOwner.load()->PeerType() == TPramix_PeerType::ptESP)
        return FESPReader->ReadStep();
    FColdfireReader->ReadStep();
    return false;
}

// Reads on the caller's thread, marked as a step so that RemoveDevice waits for it too. An ESP
// step returns false when bytes came but completed no frame, so up to 20 steps are tried until one
// delivers a frame, reads nothing or fails. ColdFire gets a single step. The result says whether
// the connection is still alive, not whether data came.
bool TPramix_UsbThread::Read() {
    constexpr int ESPReadAttempts = 20;
    Log(FLogID, "Pramix_UsbThread.Read");
    TReaderStep step(*this);
    if (FOwner.load()->PeerType() == TPramix_PeerType::ptESP) {
        for (int i = 0; i < ESPReadAttempts && !FTerminated; ++i)
            if (ReadOnce())
                break;
    } else {
        ReadOnce();
    }
    return !FTerminated;
}

bool TPramix_UsbThread::Open_Linux() {
    TPramix_UsbUser& owner = *FOwner.load();
    Log(FLogID, "TPramix_UsbThread.Open_Linux");
    try {
        const TPramix_UsbIdentity& identity = owner.Identity();
        FLibDeviceCDC = std::make_unique<TPramix_LibUsbDeviceCDC>(
            owner.LogID(), identity.VendorID, identity.ProductID, identity.SerialNumber);
        // A channel that opened but could not be reset is freed here and counts as a failed open;
        // the rethrow takes it to the outer handler, which reports the error to the owner.
        try {
            FLibDeviceCDC->ResetDevice();
            Log(FLogID, "LibUsb Pramix_CDC device reset");
        } catch (const std::exception& e) {
            LogException(FLogID, "LibUsb Pramix_CDC device reset failed -> Free LibDeviceCDC", e);
            FLibDeviceCDC.reset();
            throw;
        }
        return true;
    } catch (const std::exception& e) {
        LogException(FLogID, "TPramix_UsbThread.Open_Linux failed", e);
        owner.SetSystemError(
            OpenErrorNumber,
            "Error open Pramix device \"" + owner.GetDeviceLabel() + "\": ", e.what());
        // Repeated attempts set the owner's error each time but write this prominent line only
        // once.
        if (!FOpenErrorLogged) {
            FOpenErrorLogged = true;
            LogError(FLogID, "### " + owner.ErrorMessage() + " ###");
        }
        // If the constructor of the new channel throws, the assignment never happens and the
        // pointer still holds a channel from an earlier open. That one is freed here.
        if (FLibDeviceCDC) {
            LogError(FLogID, "TPramix_UsbThread.Open_Linux create failed -> Free LibDeviceCDC");
            FLibDeviceCDC.reset();
        }
        return false;
    }
}

// Holds FChannelLock from opening to PortOpened, so no other thread reads from a channel whose
// timeouts are not set yet.
bool TPramix_UsbThread::OpenUSB() {
    std::lock_guard guard(FChannelLock);
    if (!Open_Linux())
        return false;
    TPramix_UsbUser& owner = *FOwner.load();
    FLibDeviceCDC->SetReadTimeouts(0, owner.ReadTimeoutMs());
    FLibDeviceCDC->SetWriteTimeouts(20, 0);
    owner.PortOpened();
    Log(FLogID, "TPramix_UsbThread.OpenUSB ok");
    return true;
}

// Frees the channel without ending the thread: later calls of ReadChannel return false with system
// error 0 until it is opened again.
void TPramix_UsbThread::CloseUSB() {
    Log(FLogID, "TPramix_UsbThread.CloseUSB");
    std::lock_guard guard(FChannelLock);
    FLibDeviceCDC.reset();
    Log(FLogID, "TPramix_UsbThread.CloseUSB Handle closed " + FOwner.load()->GetDeviceLabel());
}

bool TPramix_UsbThread::GetUSBOpened() {
    std::lock_guard guard(FChannelLock);
    if (!FLibDeviceCDC)
        return false;
    Log(FLogID, "TPramix_UsbThread.GetUSBOpened True");
    return true;
}

// Returns false for a missing channel or a failed read; true with `received` = 0 means that the
// timeout passed in silence. The channel lock is held while a read waits, so CloseUSB and
// GetUSBOpened may block until it returns.
bool TPramix_UsbThread::ReadChannel(std::uint8_t* buffer, std::uint32_t requested,
                                    std::uint32_t& received, std::uint32_t& systemError,
                                    TPramix_LibUsbDeviceCDC::TTransfer transfer) {
    // A command queued while the read waits goes out at once; the read then
    // waits on for the device's data.
    while (true) {
        bool ok;
        {
            std::lock_guard guard(FChannelLock);
            received = 0;
            systemError = 0;
            if (!FLibDeviceCDC)
                return false;
            // Cleared before the read starts, so that a command queued from here on raises it
            // again and cuts the wait short.
            FCommandQueued = false;
            ok = FLibDeviceCDC->Read(buffer, requested, received, &FCommandQueued, transfer);
            if (!ok)
                systemError = FLibDeviceCDC->SystemLastError();
        }
        // Only an empty read that a queued command interrupted goes round again. Data, failure, a
        // plain timeout and termination go back to the reader.
        if (!ok || received > 0 || !FCommandQueued || FTerminated)
            return ok;
        // Sent after the channel lock has been released at the end of the block above.
        SendNextCommand();
    }
}

// More than a query: a match on a shared connection also switches `device` to shared mode.
bool TPramix_UsbThread::HasDevice(TPramix_UsbUser& device) {
    TPramix_UsbUser& owner = *FOwner.load();
    // The identity of discovery: two devices may carry the same label.
    const bool result = device.Identity().IsSameDevice(owner.Identity());
    if (result && owner.MultiUSB())
        device.SetMultiUSB();
    Log(device.LogID(),
        "TPramix_UsbThread.HasDevice(" + device.ToString() + ") " + BoolText(result));
    return result;
}

// The new device waits at the end of the list until AssignUser gives it a number. The count that
// is returned includes the waiting devices.
int TPramix_UsbThread::AddDevice(TPramix_UsbUser& device) {
    std::lock_guard guard(FLock);
    FNewDevices.push_back(&device);
    ++FDeviceCount;
    LogAbout(&device, "TPramix_UsbThread.AddDevice: Count=" + std::to_string(FDeviceCount) +
                          ", NewCount=" + std::to_string(FNewDevices.size()) +
                          ", Device=" + device.GetUserDescription());
    LogDevices();
    return FDeviceCount;
}

// Moves a device from the waiting list to its slot in the table. FDeviceCount stays as it is,
// because it covers both. False means that the number is outside 1 to UserCount or that the device
// no longer waits.
bool TPramix_UsbThread::AssignUser(std::uint8_t user, TPramix_UsbUser& device) {
    if (user < 1 || user > UserCount)
        return false;
    std::lock_guard guard(FLock);
    // The readers chose `device` from a copy of the waiting list: it may have
    // left since, and then it must not enter the table.
    const auto waiting = std::find(FNewDevices.begin(), FNewDevices.end(), &device);
    if (waiting == FNewDevices.end()) {
        LogError(FLogID, "TPramix_UsbThread.AssignUser(" + std::to_string(user) +
                             "): device left before its user number arrived");
        return false;
    }
    FNewDevices.erase(waiting);
    FDevices[user] = &device;
    return true;
}

// The tables change first and the wait follows, without FLock. In this order a step that begins
// later can no longer find the device, and the one that is running is waited for, so the caller
// may free the object after the return.
int TPramix_UsbThread::RemoveDevice(TPramix_UsbUser& removed) {
    const int left = RemoveFromTables(removed);
    WaitForStepInProgress();
    return left;
}

void TPramix_UsbThread::WaitForStepInProgress() {
    // A step takes the owner after each read, so a step that began before
    // the tables changed may still use the device that left; steps that
    // begin later take the new owner. Every step ends within a few read
    // timeouts (a block whose payload stops arriving is dropped), so the
    // wait has no limit of its own.
    // A thread with idle work (the window's) keeps it going meanwhile, in
    // short steps without the lock: the step may be in a read that waits its
    // whole timeout.
    std::unique_lock lock(FStepLock);
    if (FStepsEnded == FStepsBegun || FStepThread == std::this_thread::get_id())
        return;
    // Waiting for this number rather than for equal counters keeps later steps out of it. With 7
    // steps begun and 6 ended, the wait is over once 7 have ended, even if step 8 has begun by
    // then.
    const std::uint64_t running = FStepsBegun;
    const auto ended = [&] { return FStepsEnded >= running; };
    if (!ThreadHasIdle()) {
        FStepEnded.wait(lock, ended);
        return;
    }
    while (!FStepEnded.wait_for(lock, std::chrono::milliseconds(ThreadIdleStepMs), ended)) {
        lock.unlock();
        RunThreadIdle();
        lock.lock();
    }
}

bool TPramix_UsbThread::ReaderStepRunning() const {
    std::lock_guard guard(FStepLock);
    return FStepsEnded != FStepsBegun;
}

// Takes the device out of the table, else out of the waiting list, else treats it as an owner that
// is in neither, as after a failed open. FLock is held throughout, so the helpers called here must
// not take it again.
int TPramix_UsbThread::RemoveFromTables(TPramix_UsbUser& removed) {
    std::lock_guard guard(FLock);
    const std::string description = removed.GetUserDescription();
    LogAbout(&removed, "TPramix_UsbThread.RemoveDevice(" + description + "): Suche FDevices");
    const auto counts = [this, &description] {
        return "DeviceCount=" + std::to_string(FDeviceCount) +
               ", NewCount=" + std::to_string(FNewDevices.size()) + ", Device=" + description;
    };
    bool inTable = false;
    for (std::uint8_t n = 1; n <= UserCount; ++n) {
        if (FDevices[n] != &removed)
            continue;
        inTable = true;
        FDevices[n] = nullptr;
        --FDeviceCount;
        Log(FLogID, "TPramix_UsbThread.RemoveDevice(FDevices): " + counts());
        // Ownership passes only while other devices remain; with none left, Close below ends the
        // connection. The owner's number is then marked in FClosedDevices, one bit per user: user
        // 3 sets 1 << 2, which is 0x04. ClearClosedDevice takes the mark away.
        if (FDeviceCount > 0 && FOwner == &removed) {
            PassOwnership(false);
            const std::uint8_t closedUser = removed.CFUserID();
            if (closedUser >= 1 && closedUser <= UserCount)
                FClosedDevices = FClosedDevices | static_cast<std::uint8_t>(1U << (closedUser - 1));
            Log(FLogID,
                "TPramix_UsbThread.RemoveDevice: FClosedDevices=" + IntToHex(FClosedDevices, 2));
        }
    }
    bool inNew = false;
    if (!inTable) {
        LogAbout(&removed,
                 "TPramix_UsbThread.RemoveDevice(" + description + "): Suche FNewDevices");
        // Searches from the back, so the latest entry goes if a device is listed twice. A reverse
        // iterator's base() points one element further on, hence the std::next before the
        // conversion to what erase needs.
        const auto entry = std::find(FNewDevices.rbegin(), FNewDevices.rend(), &removed);
        if (entry != FNewDevices.rend()) {
            inNew = true;
            FNewDevices.erase(std::next(entry).base());
            --FDeviceCount;
            Log(FLogID, "TPramix_UsbThread.RemoveDevice(FNewDevices): " + counts());
            if (FDeviceCount > 0 && FOwner == &removed)
                PassOwnership(true);
        }
    }
    if (!inTable && !inNew && FOwner == &removed) {
        // An owner whose open failed was never counted, so the check keeps the count from falling
        // below zero.
        if (FDeviceCount > 0)
            --FDeviceCount;
        Log(FLogID, "TPramix_UsbThread.RemoveDevice=FOwner: " + counts());
        if (FDeviceCount > 0)
            PassOwnership(true);
    }
    // Runs whichever table held the device, even when none did, because commands may still name it
    // as their target.
    ForgetUser(removed);
    if (FDeviceCount == 0) {
        Log(FLogID, "TPramix_UsbThread.RemoveDevice: last device -> Close");
        Close();
    }
    LogDevices();
    return FDeviceCount;
}

void TPramix_UsbThread::PassOwnership(bool highest) {
    // The owner left (FLock held): a user of the table takes over, the
    // lowest or the highest number; without one, the user that joined first
    // and still waits for its number. The thread never keeps a device object
    // that left as its owner, and whoever owns it frees it in the end.
    TPramix_UsbUser* next = nullptr;
    // Without `highest` the first user found stays; with it each later one replaces the last. With
    // users 2 and 4 in the table, false picks 2 and true picks 4.
    for (std::uint8_t n = 1; n <= UserCount; ++n)
        if (TPramix_UsbUser* user = FDevices[n]; user != nullptr && (next == nullptr || highest))
            next = user;
    if (next == nullptr && !FNewDevices.empty())
        next = FNewDevices.front();
    if (next != nullptr)
        SetOwner(next);
}

// The thread's log ID follows the owner, so from here on its lines go to the new owner's log.
void TPramix_UsbThread::SetOwner(TPramix_UsbUser* owner) {
    FOwner = owner;
    FLogID = owner->LogID();
    Log(FLogID, "TPramix_UsbThread.RemoveDevice: neuer FOwner=" + owner->GetUserDescription());
}

void TPramix_UsbThread::ForgetUser(TPramix_UsbUser& device) {
    // Nothing may point at a device object that has left: its queued commands
    // go, and the next command for another user switches users again.
    std::erase_if(FCommands, [&device](const TCommand& c) { return c.Target == &device; });
    if (FCurrentUser == &device)
        FCurrentUser = nullptr;
    if (FToolsTarget == &device)
        FToolsTarget = nullptr;
}

// Copies both tables under the lock and notifies the devices after releasing it, so that a device
// calling back into a method that takes FLock finds it free.
void TPramix_UsbThread::SetDeviceResetted() {
    Log(FLogID, "TPramix_UsbThread.SetDeviceResetted");
    std::vector<TPramix_UsbUser*> users;
    {
        std::lock_guard guard(FLock);
        users = FNewDevices;
        for (std::uint8_t n = 1; n <= UserCount; ++n)
            if (FDevices[n] != nullptr)
                users.push_back(FDevices[n]);
    }
    for (TPramix_UsbUser* user : users)
        user->SetDeviceResetted();
    FIsReconnected = false;
}

// Only requests the end. The thread goes on sending queued commands and reading until
// NothingReceived sees silence with no command pending, so a stop command still gets out.
void TPramix_UsbThread::Close() {
    for (std::uint8_t n = 1; n <= UserCount; ++n)
        if (TPramix_UsbUser* user = FDevices[n])
            Log(user->LogID(), "TPramix_UsbThread.Close -> terminate on timeout");
    FCloseRequested = true;
}

// Text and code are stored before FTerminated, so that whoever sees the thread ended finds the
// reason in place.
void TPramix_UsbThread::Terminate(std::uint32_t code, const std::string& text) {
    {
        std::lock_guard guard(FErrorLock);
        FErrorText = text;
    }
    FErrorCode = code;
    FTerminated = true;
}

void TPramix_UsbThread::TerminateOnError(std::uint32_t code, const std::string& text) {
    Terminate(code, text);
    LogTerminated();
}

// Records an error but leaves the thread running, unlike Terminate; ClearStreamError takes it
// back.
void TPramix_UsbThread::SetStreamError(std::uint32_t code, const std::string& text) {
    std::lock_guard guard(FErrorLock);
    FErrorText = text;
    FErrorCode = code;
}

void TPramix_UsbThread::ClearStreamError() {
    std::lock_guard guard(FErrorLock);
    FErrorText.clear();
    FErrorCode = 0;
}

// Folds the system errors 4 and 1 into 6, the number that Open_Linux reports for a failed open.
// Other values, 0 included, pass unchanged.
std::uint32_t TPramix_UsbThread::ReadErrorCode(std::uint32_t systemError) {
    constexpr std::uint32_t NoDevice = 4;
    constexpr std::uint32_t IOError = 1;
    constexpr std::uint32_t DeviceGone = 6;
    return systemError == NoDevice || systemError == IOError ? DeviceGone : systemError;
}

void TPramix_UsbThread::RequestHardFeature() {
    // The cast is needed because 0x85 does not fit a signed char, and a braced list does not allow
    // narrowing.
    static const std::string Command{0x04, static_cast<char>(0x85), 0x45, 0x69, 0x05};
    TPramix_UsbUser& owner = *FOwner.load();
    Log(FLogID, "Pramix_UsbThread.RequestHardFeature");
    AddCommand(Command, &owner);
    FHardFeatureRequested = true;
    // In tools context the command goes out at once instead of waiting for the next pass of the
    // loop.
    if (owner.ContextTool())
        SendNextCommand();
}

// Compares the bytes only, so the same command queued for another user counts as well.
bool TPramix_UsbThread::HasQueuedCommand(const std::string& command) const {
    std::lock_guard guard(FLock);
    return std::any_of(FCommands.begin(), FCommands.end(),
                       [&command](const TCommand& c) { return c.Bytes == command; });
}

// For user 3 the mask is ~0x04, which leaves the bits of the other users alone. Numbers out of
// range change nothing.
void TPramix_UsbThread::ClearClosedDevice(std::uint8_t user) {
    if (user >= 1 && user <= UserCount)
        FClosedDevices = FClosedDevices & static_cast<std::uint8_t>(~(1U << (user - 1)));
}

// Takes the lock that LogDevices expects its caller to hold. Code that holds FLock already calls
// LogDevices directly.
void TPramix_UsbThread::LogUserTables() {
    std::lock_guard guard(FLock);
    LogDevices();
}

// Decides what an empty read means. False says that commands are still pending, so the silence
// does not count; true says that it was dealt with, whether or not the thread was ended.
bool TPramix_UsbThread::NothingReceived(const std::string& readerName,
                                        const std::string& terminationText,
                                        const std::string& limitText) {
    if (PendingCommands() > 0)
        return false;
    // A requested close ends the thread at the first silence, without counting. Once the stop was
    // sent that silence is expected and logged as a normal line, otherwise as an error.
    if (FCloseRequested) {
        if (FStopSent)
            Log(FLogID, "Pramix_UsbThread: " + terminationText);
        else
            LogError(FLogID, "Pramix_UsbThread: " + terminationText);
        TerminateOnError(ErrorTimeout, terminationText);
    } else if (FOwner.load()->ReferenceClockError()) {
        // During a reference clock error silence neither counts nor ends the thread, however long
        // it lasts. A requested close is checked first and still goes through.
        LogError(FLogID, readerName + ": timeout during reference clock error -> ignore");
    } else if (++FTimeoutCount > FTimeoutCountLimit) {
        // The comparison is made after counting up, so a limit of 30 tolerates 30 empty reads and
        // ends the thread on the 31st.
        const std::string& text = limitText.empty() ? terminationText : limitText;
        LogError(FLogID, "Pramix_UsbThread: " + text);
        TerminateOnError(ErrorTimeout, text);
    } else {
        Log(FLogID,
            readerName + ": timeout count =" + std::to_string(FTimeoutCount) + " -> ignore");
    }
    return true;
}

std::string TPramix_UsbThread::ErrorText() const {
    std::lock_guard guard(FErrorLock);
    return FErrorText;
}

// Null for a number outside 1 to UserCount as well as for a free slot, so callers may pass a
// number straight from the stream.
TPramix_UsbUser* TPramix_UsbThread::User(std::uint8_t user) const {
    return user >= 1 && user <= UserCount ? FDevices[user].load() : nullptr;
}

// Returns a copy, so the caller can walk it without the lock. A device in it may have left
// meanwhile, which is why AssignUser looks it up again.
std::vector<TPramix_UsbUser*> TPramix_UsbThread::NewDevices() const {
    std::lock_guard guard(FLock);
    return FNewDevices;
}

// The flag is kept per user. A number out of range reads as false, and setting it does nothing.
bool TPramix_UsbThread::IgnoreDataUntilStreamInterrupted(std::uint8_t user) const {
    return user >= 1 && user <= UserCount && FIgnoreData[user];
}

void TPramix_UsbThread::SetIgnoreDataUntilStreamInterrupted(std::uint8_t user, bool value) {
    if (user >= 1 && user <= UserCount)
        FIgnoreData[user] = value;
}

// Walks the waiting list, so the caller must hold FLock.
void TPramix_UsbThread::LogDevices() {
    for (std::uint8_t n = 1; n <= UserCount; ++n) {
        const TPramix_UsbUser* user = FDevices[n];
        Log(FLogID, "TPramix_UsbThread.FDevices[" + std::to_string(n) +
                        "]=" + (user != nullptr ? user->GetUserDescription() : "nil"));
    }
    for (std::size_t i = 0; i < FNewDevices.size(); ++i)
        Log(FLogID, "TPramix_UsbThread.FNewDevices[" + std::to_string(i) + "]=" +
                        (FNewDevices[i] != nullptr ? FNewDevices[i]->GetUserDescription() : "nil"));
}

// Writes to the thread's log and also to the device's own when that is a different one, so the
// owner's lines do not appear twice.
void TPramix_UsbThread::LogAbout(const TPramix_UsbUser* device, const std::string& text,
                                 bool error) {
    const auto write = error ? &LogError : &Log;
    write(FLogID, text);
    if (device != nullptr && device->LogID() != FLogID)
        write(device->LogID(), text);
}

void TPramix_UsbThread::LogTerminated() {
    LogError(FLogID + 1,
             "############################## TERMINATED ##############################");
}
