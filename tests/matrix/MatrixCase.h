#pragma once
// One case of the fault matrix: a phase of an update, a fault that the
// simulated device (or the user) plays in it, the transport and the device
// family, and what must hold afterwards: what the device holds, whether it
// was reset and runs, the exit status and the result of pramix-fw.

#include <cstdint>
#include <string>
#include <vector>

enum class TMatrixPhase { FileCheck, Open, OtherUsers, Transfer, Programming, RestartWait, Verify };
enum class TMatrixTransport { TCP, USB };
enum class TMatrixFamily { ColdFire, ESP };
// The firmware file the case gives.
enum class TMatrixFile { Good, Missing, OtherFamily, NoEndRecord, Fifo };
// What the device holds afterwards.
enum class TMatrixHolds { Unchanged, TheFile };

struct TMatrixCase {
    std::string name;
    TMatrixPhase phase = TMatrixPhase::Transfer;
    TMatrixTransport transport = TMatrixTransport::TCP;
    TMatrixFamily family = TMatrixFamily::ColdFire;
    // The fault: switches of the simulated device, the file, options of
    // pramix-fw, and a signal sent once the device's journal shows `trigger`.
    std::vector<std::string> simOptions;
    TMatrixFile file = TMatrixFile::Good;
    std::vector<std::string> fwOptions;
    std::string trigger;
    int signal = 0;
    bool runAgain = false; // pramix-fw runs a second time after the first ended
    // Expected, of the last run.
    TMatrixHolds holds = TMatrixHolds::Unchanged;
    bool reset = false; // the device restarted (its journal shows RESTART)
    int exitStatus = 0;
    std::int32_t result = 0; // the session's result code
    std::string resultText;  // part of the result text
};

// Every case, each with a readable unique name.
std::vector<TMatrixCase> MatrixCases();
