/*
 * Keeps device registrations in a text file shared between processes, one line of seven key=value
 * fields per registration. Put, Remove and TakeOrphans each pass a closure to Change, which locks,
 * reads the lines into a vector, lets the closure edit it and writes the file back only if the
 * vector differs. New contents replace the old by a rename, so Read, which takes no lock itself,
 * finds either the previous file or the complete new one.
 */
#include "device/RegistrationFile.h"

#include "base/AppFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const FileName = "Registrations.txt";

// Reads errno, so it must run before another library call can overwrite the failed call's code.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The exclusive lock on the lock file beside the registrations, for one change.
class TFileLock {
public:
    // flock blocks, with no time limit, until another holder lets go. O_CLOEXEC matters because
    // the lock belongs to the open file: a program started meanwhile would otherwise inherit the
    // descriptor and keep the lock held.
    explicit TFileLock(const std::string& path)
        : FDescriptor(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (FDescriptor < 0)
            FError = SystemError(path);
        else if (flock(FDescriptor, LOCK_EX) != 0)
            FError = SystemError("flock " + path);
    }
    ~TFileLock() {
        if (FDescriptor >= 0)
            close(FDescriptor); // releases the lock
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    const std::string& Error() const { return FError; }

private:
    int FDescriptor;
    // Empty exactly when the lock is held; Change tests this before it reads.
    std::string FError;
};

// Keeps the trailing slash: "/a/b.txt" gives "/a/", and a bare "b.txt" gives "./".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

} // namespace

TPramix_RegistrationFile::TPramix_RegistrationFile(std::string path) : FPath(std::move(path)) {}

TPramix_RegistrationFile& TPramix_RegistrationFile::OfThisProgram() {
    static TPramix_RegistrationFile file(ProcessStateFolder() + FileName);
    return file;
}

// Values are written unescaped and Parse splits at whitespace, so the text values must contain
// none.
std::string TPramix_RegistrationFile::Line(const TPramix_Registration& r) {
    return "device=" + r.Device + " endpoint=" + r.Endpoint + " port=" + std::to_string(r.Port) +
           " user=" + std::to_string(r.User) + " pid=" + std::to_string(r.Process.Pid) +
           " start=" + std::to_string(r.Process.StartTicks) + " net=" + r.NetworkSpace;
}

// Accepts the fields in any order; an unknown key rejects the line. On false, r may be partly
// filled and must be discarded.
bool TPramix_RegistrationFile::Parse(const std::string& line, TPramix_Registration& r) {
    std::istringstream fields(line);
    std::string field;
    int seen = 0;
    try {
        while (fields >> field) {
            // Splits at the first '=', so a value may itself contain one.
            const std::size_t equals = field.find('=');
            if (equals == std::string::npos)
                return false;
            const std::string key = field.substr(0, equals);
            const std::string value = field.substr(equals + 1);
            if (key == "device")
                r.Device = value;
            else if (key == "endpoint")
                r.Endpoint = value;
            else if (key == "port")
                r.Port = static_cast<std::uint16_t>(std::stoul(value));
            else if (key == "user")
                r.User = static_cast<std::uint8_t>(std::stoul(value));
            else if (key == "pid")
                r.Process.Pid = std::stoll(value);
            else if (key == "start")
                r.Process.StartTicks = std::stoll(value);
            else if (key == "net")
                r.NetworkSpace = value;
            else
                return false;
            ++seen;
        }
    } catch (const std::exception&) {
        // std::stoul and std::stoll throw on text that is no number or is too large, which rejects
        // the line.
        return false;
    }
    // An empty endpoint or net value still counts as a field, so "net=" is accepted, while an
    // empty device is not.
    return seen == 7 && !r.Device.empty() && r.Process.Pid > 0;
}

// A missing file gives an empty list. Lines that do not parse are skipped, so the next Write drops
// them from the file.
std::vector<TPramix_Registration> TPramix_RegistrationFile::Read() const {
    std::vector<TPramix_Registration> lines;
    std::ifstream file(FPath);
    std::string line;
    while (std::getline(file, line)) {
        TPramix_Registration registration;
        if (Parse(line, registration))
            lines.push_back(registration);
    }
    return lines;
}

// Expects the caller to hold the lock: the temporary name differs only by process, so two threads
// writing at once would share it.
bool TPramix_RegistrationFile::Write(const std::vector<TPramix_Registration>& lines,
                                     std::string& error) const {
    if (lines.empty()) {
        // No registrations means no file; one that is already absent counts as success.
        if (unlink(FPath.c_str()) != 0 && errno != ENOENT) {
            error = SystemError(FPath);
            return false;
        }
        return true;
    }
    // Lies in the same folder because rename replaces a file atomically only within one file
    // system.
    const std::string temporary = FPath + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const TPramix_Registration& registration : lines)
            file << Line(registration) << "\n";
        // Pushes buffered bytes out now, so that a full disk shows in the stream state tested
        // next.
        file.flush();
        if (!file) {
            error = temporary + ": cannot be written";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), FPath.c_str()) != 0) {
        // Taken before std::remove, which may change errno.
        error = SystemError(FPath);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool TPramix_RegistrationFile::Change(
    const std::function<void(std::vector<TPramix_Registration>&)>& change,
    std::string& error) const {
    // The folder comes first, since the lock file is created in it.
    if (!MakeAppFolder(FolderOf(FPath), error))
        return false;
    // A separate file carries the lock because Write renames a new file over the registrations; a
    // lock on the replaced file would not stop a process opening the new one.
    const TFileLock lock(FPath + ".lock");
    if (!lock.Error().empty()) {
        error = lock.Error();
        return false;
    }
    // Read under the lock, so that a change another process has just written is not lost.
    std::vector<TPramix_Registration> lines = Read();
    const std::vector<TPramix_Registration> before = lines;
    change(lines);
    return lines == before || Write(lines, error);
}

bool TPramix_RegistrationFile::Put(const TPramix_Registration& registration,
                                   std::string& error) const {
    return Change(
        [&](std::vector<TPramix_Registration>& lines) {
            // Device, port and process form the key; a match is overwritten whole, so a repeated
            // Put updates endpoint, user and namespace without adding a line.
            const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& line) {
                return line.Device == registration.Device && line.Port == registration.Port &&
                       line.Process == registration.Process;
            });
            if (same != lines.end())
                *same = registration;
            else
                lines.push_back(registration);
        },
        error);
}

// Succeeds without touching the file when no line matches.
bool TPramix_RegistrationFile::Remove(const std::string& device, std::uint16_t port,
                                      const TProcessIdentity& process, std::string& error) const {
    return Change(
        [&](std::vector<TPramix_Registration>& lines) {
            std::erase_if(lines, [&](const TPramix_Registration& line) {
                return line.Device == device && line.Port == port && line.Process == process;
            });
        },
        error);
}

// Removes and returns the registrations of `device` in `networkSpace` whose process has ended.
// Each is handed out once, because the lock covers both finding and erasing it.
std::vector<TPramix_Registration>
TPramix_RegistrationFile::TakeOrphans(const std::string& device, const std::string& networkSpace,
                                      std::string& error) const {
    std::vector<TPramix_Registration> orphans;
    const bool written = Change(
        [&](std::vector<TPramix_Registration>& lines) {
            std::erase_if(lines, [&](const TPramix_Registration& line) {
                if (ProcessIsRunning(line.Process))
                    return false;
                if (line.NetworkSpace != networkSpace)
                    // Nobody can reach that device once its namespace is gone.
                    return !NetworkNamespaceInUse(line.NetworkSpace);
                // An ended process's line for another device stays, to be taken by a call for that
                // device.
                const bool orphan = line.Device == device;
                if (orphan)
                    orphans.push_back(line);
                return orphan;
            });
        },
        error);
    if (!written)
        orphans.clear(); // they stay in the file for a later run
    return orphans;
}
