#pragma once
// The program pramix-sim run in the background by a test (PRAMIX_SIM_PROGRAM
// names it), with one request at a time sent to the device it serves.

#include "net/TCPClient.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// pramix-sim started with `arguments`, serving `address`; ended by SIGTERM.
class TSimProgram {
public:
    TSimProgram(std::string address, std::vector<std::string> arguments)
        : FAddress(std::move(address)) {
        arguments.insert(arguments.begin(), PRAMIX_SIM_PROGRAM);
        arguments.push_back(FAddress);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        FPid = fork();
        if (FPid == 0) {
            execv(PRAMIX_SIM_PROGRAM, argv.data());
            _exit(127);
        }
    }
    ~TSimProgram() { Stop(); }

    // Sends one request on a connection of its own and reads the answer line.
    std::string Request(const std::string& bytes, const std::string& data = "") const {
        TTCPClient client(FAddress, 1024);
        std::string line;
        // A block's data follows its accepted header; its answer ends the request.
        if (client.Connect(1000) && client.Write(bytes) &&
            client.ReadLn(line, 2000) == TTCPReadResult::Done && line == "ok" && !data.empty() &&
            client.Write(data))
            client.ReadLn(line, 2000);
        return line;
    }

    // Waits until an unknown user's probe is refused.
    bool Answering() const {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (Request("TRYBABY \r\n") == "nc")
                return true;
            usleep(100 * 1000);
        }
        return false;
    }

    // The exit status after SIGTERM.
    int Stop() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, &FStatus, 0);
            FPid = -1;
        }
        return FStatus;
    }

private:
    const std::string FAddress;
    pid_t FPid = -1;
    int FStatus = 0;
};
