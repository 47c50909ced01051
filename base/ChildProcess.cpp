#include "base/ChildProcess.h"

#include "base/ThreadIdle.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long the pipe may stay quiet before we look whether the child has ended
// while a background process of its own still holds the pipe open.
constexpr int QuietPipeCheckMs = 100;

class TSpawnSetup {
public:
    TSpawnSetup() {
        posix_spawn_file_actions_init(&FActions);
        posix_spawnattr_init(&FAttributes);
    }
    ~TSpawnSetup() {
        posix_spawn_file_actions_destroy(&FActions);
        posix_spawnattr_destroy(&FAttributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    // 0 or the error number of the first step that failed.
    int Prepare(int outputFd) {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        int rc = posix_spawn_file_actions_adddup2(&FActions, outputFd, STDOUT_FILENO);
        if (rc == 0)
            rc =
                posix_spawn_file_actions_addopen(&FActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (rc == 0)
            rc = posix_spawn_file_actions_addopen(&FActions, STDERR_FILENO, "/dev/null", O_WRONLY,
                                                  0);
        if (rc == 0)
            rc = posix_spawn_file_actions_addclosefrom_np(&FActions, STDERR_FILENO + 1);
        // The child starts with default signal handling and nothing blocked,
        // whatever this process ignores or blocks.
        if (rc == 0)
            rc = posix_spawnattr_setsigmask(&FAttributes, &none);
        if (rc == 0)
            rc = posix_spawnattr_setsigdefault(&FAttributes, &all);
        if (rc == 0)
            rc = posix_spawnattr_setflags(&FAttributes,
                                          POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return rc;
    }

    const posix_spawn_file_actions_t* Actions() const { return &FActions; }
    const posix_spawnattr_t* Attributes() const { return &FAttributes; }

private:
    posix_spawn_file_actions_t FActions;
    posix_spawnattr_t FAttributes;
};

void Append(TChildProcessResult& result, const char* data, std::size_t size) {
    const std::size_t room = ChildProcessOutputLimit - result.Output.size();
    if (size > room) {
        result.OutputTruncated = true;
        size = room;
    }
    result.Output.append(data, size);
}

// Reads what the pipe holds now. False at its end or on a read error.
bool ReadAvailable(int fd, TChildProcessResult& result) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            Append(result, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child is not reaped yet, so its process id cannot have been reused.
void KillForStop(pid_t pid, TChildProcessResult& result) {
    kill(pid, SIGKILL);
    result.Stopped = true;
}

// Collects the output until the pipe ends, the child has ended, the stop is
// requested or the limit has passed (the child is then killed); then reaps the
// child if that has not happened yet. A child that closed its output but runs
// on is waited for without regard to the stop.
void CollectOutput(pid_t pid, int fd, const std::stop_token& stop, std::chrono::milliseconds limit,
                   TChildProcessResult& result) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool reaped = false;
    for (;;) {
        if (stop.stop_requested()) {
            KillForStop(pid, result);
            break;
        }
        if (limit.count() > 0 && std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            result.TimedOut = true;
            break;
        }
        // A thread with idle work (the window's) keeps it up while it waits.
        const bool idle = ThreadHasIdle();
        pollfd entry{fd, POLLIN, 0};
        const int ready =
            poll(&entry, 1, idle ? static_cast<int>(ThreadIdleStepMs) : QuietPipeCheckMs);
        if (idle && ready == 0)
            RunThreadIdle();
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (ready > 0 && !ReadAvailable(fd, result)))
            break;
        if (ready > 0)
            continue;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            reaped = true;
            result.ExitCode = done == pid ? ExitCodeOf(status) : -1;
            ReadAvailable(fd, result);
            break;
        }
    }
    while (!reaped) {
        const pid_t done = waitpid(pid, &status, 0);
        if (done < 0 && errno == EINTR)
            continue;
        reaped = true;
        result.ExitCode = done == pid ? ExitCodeOf(status) : -1;
    }
}

} // namespace

TChildProcessResult RunChildProcess(const std::string& program,
                                    const std::vector<std::string>& arguments, std::stop_token stop,
                                    std::chrono::milliseconds limit) {
    TChildProcessResult result;
    if (stop.stop_requested()) {
        result.StartError = ECANCELED;
        result.Stopped = true;
        return result;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.StartError = errno;
        return result;
    }
    const int readFd = pipeFds[0];
    const int writeFd = pipeFds[1];
    fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    TSpawnSetup setup;
    pid_t pid = 0;
    int rc = setup.Prepare(writeFd);
    if (rc == 0)
        rc = posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(),
                          environ);
    close(writeFd);
    if (rc != 0) {
        close(readFd);
        result.StartError = rc;
        return result;
    }
    result.Started = true;
    CollectOutput(pid, readFd, stop, limit, result);
    close(readFd);
    return result;
}
