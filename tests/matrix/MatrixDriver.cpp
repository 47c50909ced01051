// pramix_matrix_driver: runs a program once or twice for a case of the fault
// matrix, where the case needs a hand on the running program: a signal sent
// once the device's journal shows a given line, and a second run after the
// first has ended. It runs where the program must run (under pramix-sim for
// the hosted USB devices, inside the case's network namespace), so that both
// runs see the same devices.
//
//   pramix_matrix_driver OUTDIR JOURNAL TRIGGER SIGNAL RUNS -- PROGRAM ARGS...
//
// Run i (1 or 2) writes OUTDIR/out<i> (standard output), OUTDIR/err<i>
// (standard error) and OUTDIR/status<i> (the exit code, or 128 + the signal
// that ended it); the second run starts 2.5 s after the first ended, once a
// device that restarted is back. With SIGNAL > 0 the first run gets SIGNAL as soon as
// JOURNAL holds TRIGGER (looked for every 10 ms, for at most two minutes);
// a TRIGGER "FIRST>THEN" waits for THEN after the first FIRST.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int TriggerPolls = 12000; // 10 ms apart: two minutes
constexpr int RunAgainPauseMs = 2500;

bool JournalHolds(const std::string& journal, const std::string& trigger) {
    std::ifstream file(journal);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // "FIRST>THEN": THEN after the first FIRST.
    const std::size_t split = trigger.find('>');
    if (split == std::string::npos)
        return text.find(trigger) != std::string::npos;
    const std::size_t first = text.find(trigger.substr(0, split));
    return first != std::string::npos &&
           text.find(trigger.substr(split + 1), first) != std::string::npos;
}

pid_t Start(const std::vector<std::string>& command, const std::string& out,
            const std::string& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8 || std::string(argv[6]) != "--") {
        std::cerr << "usage: pramix_matrix_driver OUTDIR JOURNAL TRIGGER SIGNAL RUNS -- PROGRAM "
                     "ARGS...\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::string journal = argv[2];
    const std::string trigger = argv[3];
    const int signal = std::atoi(argv[4]);
    const int runs = std::atoi(argv[5]);
    const std::vector<std::string> command(argv + 7, argv + argc);
    for (int run = 1; run <= runs && run <= 2; ++run) {
        const std::string n = std::to_string(run);
        // Run again as a user would, once the device has restarted.
        if (run == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(RunAgainPauseMs));
        const pid_t pid = Start(command, folder + "/out" + n, folder + "/err" + n);
        if (pid < 0) {
            std::cerr << "pramix_matrix_driver: cannot start " << command[0] << "\n";
            return 127;
        }
        int status = -1;
        bool ended = false;
        if (run == 1 && signal > 0) {
            for (int poll = 0; poll < TriggerPolls && !JournalHolds(journal, trigger); ++poll) {
                int raw = 0;
                if (waitpid(pid, &raw, WNOHANG) == pid) {
                    // Ended before the trigger: the case sees the status without the signal.
                    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended)
                kill(pid, signal);
        }
        if (!ended)
            status = Wait(pid);
        std::ofstream(folder + "/status" + n) << status << "\n";
    }
    return 0;
}
