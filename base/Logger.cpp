#include "base/Logger.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view MarkerLine =
    "*********************************************************\r\n";
// Column layout of an entry: time in 0 to 11, thread in 13 to 28, text from 30. The 16 hex digits
// after ThreadColumn must end before PrefixLength, or the text would overwrite them.
constexpr std::size_t PrefixLength = 30;
constexpr std::size_t ThreadColumn = 13;

// Local date and time of now, with milliseconds.
struct TLocalNow {
    std::tm tm{};
    int milliseconds = 0;
};

// Seconds and milliseconds come from one clock reading, so they cannot belong to different
// seconds.
TLocalNow LocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    TLocalNow now;
    localtime_r(&ts.tv_sec, &now.tm);
    now.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    return now;
}

std::string FormatTime(const std::tm& tm, const char* format) {
    char text[128];
    // strftime returns 0 when the text does not fit, which gives an empty string here.
    const std::size_t length = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, length);
}

// The locale's short date and long time.
std::string NowText() {
    return FormatTime(LocalNow().tm, "%x %X");
}

// Fills from the right with leading zeros: 7 with count 3 gives "007". Digits beyond `count` are
// dropped on the left, and no terminator is written.
void PutDigits(char* out, unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

std::uint64_t CurrentThreadId() {
    thread_local const std::uint64_t id = static_cast<std::uint64_t>(gettid());
    return id;
}

// True when anything has the name, a dangling symbolic link included.
bool FileExists(const std::string& name) {
    struct stat info {};
    return lstat(name.c_str(), &info) == 0;
}

// Opens the log file for writing: a new file is created exclusively, an
// existing one is opened only when it is a regular file. A symbolic link under
// the name is never followed, so that a planted link cannot make the log
// overwrite another file. -1 when the file cannot be opened.
int OpenLogFile(const std::string& name) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a reader, and O_CLOEXEC keeps the
    // descriptor out of executed programs. O_TRUNC is left out because the file may be emptied
    // only once OpenFile holds its lock.
    constexpr int Flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(name.c_str(), Flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    fd = open(name.c_str(), Flags);
    struct stat info {};
    // The type is read from the open descriptor, not from the name, so the file checked is the
    // file that gets written.
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Writes all of `bytes`; false on a write error.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        // A short write is not an error: the loop goes on with the rest. An interrupted call is
        // repeated with the same bytes.
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// "dir/name.ext" with `insert` put between "dir/name" and ".ext".
std::string InsertBeforeExtension(const std::string& name, const std::string& insert) {
    const std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // A dot in a directory name is no extension: in "logs.d/app" the dot is at 4 and the slash at
    // 6, so the insert goes to the end.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = name.size();
    return name.substr(0, dot) + insert + name.substr(dot);
}

const char* ModeName(TLogMode mode) {
    switch (mode) {
    case TLogMode::logUnlimited:
        return "logUnlimited";
    case TLogMode::logOverwrite:
        return "logOverwrite";
    case TLogMode::logCreateNew:
        return "logCreateNew";
    }
    return "?";
}

// Suppresses the limit check while it runs and while a file is opened or
// closed, so that neither the banner nor the close entry starts a new file.
class TLimitCheckGuard {
public:
    // Guards nest: the one in OpenFile or Close under CheckLimit saves true and restores true, so
    // the check stays off until the outermost guard ends.
    explicit TLimitCheckGuard(bool& flag) : FFlag(flag), FPrevious(flag) { FFlag = true; }
    ~TLimitCheckGuard() { FFlag = FPrevious; }
    TLimitCheckGuard(const TLimitCheckGuard&) = delete;
    TLimitCheckGuard& operator=(const TLimitCheckGuard&) = delete;

private:
    bool& FFlag;
    bool FPrevious;
};

} // namespace

TLogger::TLogger(TLogID identifier) : FIdentifier(identifier) {}

TLogger::~TLogger() {
    // The entry below counts as content, so Reopen does not delete the file here, even if nothing
    // else was logged.
    std::lock_guard guard(FLock);
    WriteEntry("TLogger.Destroy(" + std::to_string(FIdentifier) + ")", true);
    Reopen("");
}

void TLogger::SetMode(TLogMode mode, std::int32_t sizeLimit) {
    std::lock_guard guard(FLock);
    // The limit is normalized before the comparison, so passing 0 twice in a limited mode is no
    // change. A real change makes the next Open with the same name reopen the file; CheckLimit
    // uses the new values at once.
    if (mode == TLogMode::logUnlimited)
        sizeLimit = 0;
    else if (sizeLimit <= 0)
        sizeLimit = LogDefaultSizeLimit;
    if (mode != FMode || sizeLimit != FSizeLimit)
        FSettingsChanged = true;
    FMode = mode;
    FSizeLimit = sizeLimit;
}

void TLogger::Open(const std::string& fileName, bool errorLog) {
    std::lock_guard guard(FLock);
    if (!fileName.empty())
        FErrorLog = errorLog;
    Reopen(fileName);
}

void TLogger::Log(std::string_view text) {
    std::lock_guard guard(FLock);
    WriteEntry(text, true);
    if (FMirror)
        FMirror(text);
}

void TLogger::SetMirror(std::function<void(std::string_view entry)> mirror) {
    std::lock_guard guard(FLock);
    FMirror = std::move(mirror);
}

void TLogger::LogError(std::string_view text) {
    std::lock_guard guard(FLock);
    WriteError(text);
}

void TLogger::LogException(std::string_view text, std::string_view className,
                           std::string_view message) {
    std::lock_guard guard(FLock);
    WriteError(text);
    std::string entry = "EXCEP: ";
    entry.append(className).append(" ").append(message);
    WriteEntry(entry, true);
    if (FMirror)
        FMirror(entry);
}

void TLogger::LogText(std::string_view text) {
    std::lock_guard guard(FLock);
    if (FFile < 0)
        return;
    // The first piece of a line gets the columns, later pieces are appended raw. An incomplete
    // entry leaves FLastEntryComplete false, so the size limit is not checked until the next
    // complete entry and a line built from pieces is not split between files.
    if (FAtLineStart)
        WriteEntry(text, false);
    else
        WriteBytes(text);
}

void TLogger::LogEndLine() {
    std::lock_guard guard(FLock);
    if (FFile >= 0 && !FAtLineStart)
        WriteBytes(LineEnd);
}

bool TLogger::IsOpen() {
    std::lock_guard guard(FLock);
    return FFile >= 0;
}

std::string TLogger::FileName() {
    std::lock_guard guard(FLock);
    // FActualName outlives a file that a write error closed, so the descriptor decides.
    return FFile >= 0 ? FActualName : std::string();
}

void TLogger::Reopen(const std::string& fileName) {
    // Asking for the state the log is already in changes nothing; a log whose
    // file was closed by a write error opens again with the same name.
    if (fileName == FRequestedName && !FSettingsChanged && (FFile >= 0 || fileName.empty()))
        return;
    // Read before Close, whose closing entry clears FEmptySinceOpen.
    const bool closedFileWasEmpty = FFile >= 0 && FEmptySinceOpen;
    // The old file must be closed first: its lock would make OpenFile fail when the same name is
    // opened again.
    Close();
    FRequestedName = fileName;
    FFailureText.clear();
    // After a failed open FSettingsChanged stays set and OpenFile has cleared FRequestedName, so a
    // repeated request tries again.
    if (FRequestedName.empty() || OpenFile(MakeActualName(FRequestedName)))
        FSettingsChanged = false;
    // An explicit close deletes a file that holds nothing but its opening banner. FActualName
    // still names the closed file, because Close leaves it alone.
    if (fileName.empty() && closedFileWasEmpty && unlink(FActualName.c_str()) == 0)
        FActualName.clear();
}

bool TLogger::OpenFile(const std::string& actualName) {
    TLimitCheckGuard noLimitCheck(FInLimitCheck);
    FActualName = actualName;
    int fd = OpenLogFile(FActualName);
    // The exclusive lock keeps a second log, in this or another process, from
    // writing into the same file.
    if (fd >= 0 && (flock(fd, LOCK_EX | LOCK_NB) != 0 || lseek(fd, 0, SEEK_SET) != 0 ||
                    ftruncate(fd, 0) != 0)) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        FFailureText = "Logfile not created: " + FActualName;
        FActualName.clear();
        FRequestedName.clear();
        return false;
    }
    FFile = fd;
    FAtLineStart = true;
    FErrorOccurred = false;
    FOpenTime = std::time(nullptr);
    WriteEntry(NowText() + " Log file opened: " + FActualName, true);
    WriteEntry("ID=" + std::to_string(FIdentifier) + ", SizeLimit=" + std::to_string(FSizeLimit) +
                   ", Type=" + ModeName(FMode) + ", errorLog=" + (FErrorLog ? "True" : "False"),
               true);
    // Set after the banner, since WriteBytes clears the flag on every write.
    FEmptySinceOpen = true;
    return true;
}

void TLogger::Close() {
    if (FFile < 0)
        return;
    TLimitCheckGuard noLimitCheck(FInLimitCheck);
    const std::string closed = "Log file closed, " + NowText();
    // In this mode older entries may follow the write position, so marker lines around the closing
    // entry show where the newest text ends. The leading line end separates them from an
    // unfinished line.
    if (FMode == TLogMode::logOverwrite) {
        FLastEntryComplete = false;
        std::string markers(LineEnd);
        markers.append(MarkerLine).append(MarkerLine);
        WriteBytes(markers);
        WriteEntry(closed, true);
        markers.assign(MarkerLine).append(MarkerLine);
        WriteBytes(markers);
    } else {
        WriteEntry(closed, true);
    }
    // A failed write above may already have closed the descriptor; closing it twice could hit one
    // that another thread has just been given.
    if (FFile >= 0) {
        close(FFile);
        FFile = -1;
    }
}

void TLogger::WriteError(std::string_view text) {
    std::string entry = "ERROR: ";
    entry.append(text);
    WriteEntry(entry, true);
    if (FMirror)
        FMirror(entry);
    FErrorOccurred = true;
}

void TLogger::WriteEntry(std::string_view text, bool lineEnd) {
    if (FFile < 0)
        return;
    // A line left open by LogText is ended first, so an entry starts in column 0.
    const std::size_t start = FAtLineStart ? 0 : LineEnd.size();
    std::string entry(start + PrefixLength + text.size() + (lineEnd ? LineEnd.size() : 0), ' ');
    if (start > 0)
        entry.replace(0, start, LineEnd);
    char* prefix = entry.data() + start;

    const TLocalNow now = LocalNow();
    // Milliseconds since midnight: 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 =
    // 3723004.
    const unsigned msOfDay =
        ((now.tm.tm_hour * 60u + now.tm.tm_min) * 60u + now.tm.tm_sec) * 1000u + now.milliseconds;
    const double timeOfDay = msOfDay / 86400000.0;
    // An entry in the same millisecond as the previous one keeps blanks in the time column; the
    // thread column works likewise.
    if (timeOfDay != FPreviousTime) {
        PutDigits(prefix, now.tm.tm_hour, 2);
        prefix[2] = ':';
        PutDigits(prefix + 3, now.tm.tm_min, 2);
        prefix[5] = ':';
        PutDigits(prefix + 6, now.tm.tm_sec, 2);
        prefix[8] = '.';
        PutDigits(prefix + 9, now.milliseconds, 3);
    }
    FPreviousTime = timeOfDay;

    const std::uint64_t thread = CurrentThreadId();
    if (thread != FPreviousThread) {
        static constexpr char Hex[] = "0123456789ABCDEF";
        // Highest hex digit first: the shift runs from 60 down to 0, so 0x1A2B shows as twelve
        // zeros and "1A2B".
        for (int i = 0; i < 16; ++i)
            prefix[ThreadColumn + i] = Hex[(thread >> (60 - 4 * i)) & 0xF];
    }
    FPreviousThread = thread;

    entry.replace(start + PrefixLength, text.size(), text);
    if (lineEnd)
        entry.replace(entry.size() - LineEnd.size(), LineEnd.size(), LineEnd);
    // Must be set before WriteBytes, which reads it to decide whether to check the limit.
    FLastEntryComplete = lineEnd;
    WriteBytes(entry);
}

void TLogger::WriteBytes(std::string_view bytes) {
    if (FFile < 0)
        return;
    FEmptySinceOpen = false;
    if (!WriteAll(FFile, bytes)) {
        close(FFile);
        FFile = -1;
        return;
    }
    // An empty piece leaves the line state as it was.
    if (!bytes.empty())
        FAtLineStart = bytes.ends_with(LineEnd);
    if (FLastEntryComplete)
        CheckLimit();
}

void TLogger::CheckLimit() {
    if (FInLimitCheck || FMode == TLogMode::logUnlimited)
        return;
    // The check follows the write, so a file exceeds the limit by up to the last entry plus the
    // notices below.
    if (lseek(FFile, 0, SEEK_CUR) < FSizeLimit)
        return;
    TLimitCheckGuard inLimitCheck(FInLimitCheck);
    WriteEntry("LogSizeLimit (" + std::to_string(FSizeLimit) + ") reached " + NowText(), true);
    if (FFile < 0)
        return;
    if (FMode == TLogMode::logOverwrite) {
        // The position is taken after the notice. Cutting there removes what an earlier, longer
        // pass left behind; then writing restarts at the top, and the rest of this pass stays
        // readable until it is overwritten.
        const off_t position = lseek(FFile, 0, SEEK_CUR);
        if (position < 0 || ftruncate(FFile, position) != 0 || lseek(FFile, 0, SEEK_SET) != 0) {
            close(FFile);
            FFile = -1;
            return;
        }
        // The next entry must show its time and thread in full, as the entry it would refer back
        // to is no longer above it.
        ForgetPrevious();
        WriteEntry("Log file overwritten: " + FActualName + ", " + NowText(), true);
    } else {
        ContinueInNextFile();
    }
}

void TLogger::ContinueInNextFile() {
    // The name is chosen once, so the notice in the old file and the file opened below agree. If
    // that open fails, logging stops until the next Open.
    const std::string next = NextFileName();
    WriteEntry("Continue in next Log file: " + next, true);
    if (FFile < 0)
        return;
    Close();
    ForgetPrevious();
    FFailureText.clear();
    OpenFile(next);
}

void TLogger::ForgetPrevious() {
    // Values no entry can have: thread ids are positive and a time of day is not negative.
    FPreviousThread = 0;
    FPreviousTime = -1;
}

std::string TLogger::MakeActualName(const std::string& requestedName) const {
    if (FMode != TLogMode::logCreateNew)
        return requestedName;
    return InsertBeforeExtension(requestedName, FormatTime(LocalNow().tm, "_%Y%m%d_%H%M%S"));
}

std::string TLogger::NextFileName() const {
    // Several files may fill up within one second; each continues in a file
    // of its own instead of overwriting one written moments ago.
    const std::string stamped = FormatTime(LocalNow().tm, "_%Y%m%d_%H%M%S");
    // The stamp goes into the requested name, not the actual one, so stamps do not pile up over
    // several files. When the name is taken, "_2", "_3" and so on follow the stamp.
    std::string name = InsertBeforeExtension(FRequestedName, stamped);
    for (int sequence = 2; FileExists(name); ++sequence)
        name = InsertBeforeExtension(FRequestedName, stamped + "_" + std::to_string(sequence));
    return name;
}
