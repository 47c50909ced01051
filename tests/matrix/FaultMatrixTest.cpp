// The fault matrix: the real pramix-fw against the real pramix-sim, over TCP
// (in a network namespace of the case's own, where the device really goes
// away while it restarts) and over hosted USB, ColdFire and ESP, with a fault
// in each phase of an update. Each case asserts, in this order, what the
// device holds, whether it was reset and runs, the exit status and the
// result, and that success is never reported unless the device holds the file.

#include "app/FwFiles.h"
#include "base/ChildProcess.h"
#include "device/CaseName.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/FirmwareResult.h"
#include "matrix/MatrixCase.h"
#include "net/IsolatedNetwork.h"
#include "sim/SimProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

const char* const Address = "127.0.0.5"; // inside the case's namespace
const char* const ColdFireSerial = "00C0FFEE";
const char* const ESPSerial = "00ABCDEF";
// How long a TCP device stays away after a reset or a programming run.
const char* const RestartMs = "1500";
constexpr std::uint32_t ApplicationStart = 0x4000;
constexpr std::size_t FlashSize = 0x80000;
// A run of pramix-fw (twice for a case that runs again) never takes longer.
constexpr std::chrono::minutes RunLimit{4};

// The files of a case and what the device is to hold.
struct TCaseFiles {
    std::string file;    // the FILE argument
    std::string bytes;   // what the device holds once programmed with it
    std::string image;   // where the simulator writes the flash or image
    std::string journal; // the device's request journal
};

TCaseFiles MakeFiles(const TTempDir& folder, const TMatrixCase& c) {
    TCaseFiles files;
    files.image = folder.File("device.bin");
    files.journal = folder.File("journal.txt");
    const bool coldFire = c.family == TMatrixFamily::ColdFire;
    const TApplication app = WriteApplication(folder, 1000, ApplicationStart);
    const std::string image = ESPAppImageOfSize(40000, 5);
    const std::string imageFile = folder.Write("fw.bin", image);
    files.bytes = coldFire ? app.bytes : image;
    switch (c.file) {
    case TMatrixFile::Good:
        files.file = coldFire ? app.file : imageFile;
        break;
    case TMatrixFile::Missing:
        files.file = folder.File(coldFire ? "missing.s19" : "missing.bin");
        break;
    case TMatrixFile::OtherFamily:
        files.file = coldFire ? imageFile : app.file;
        break;
    case TMatrixFile::NoEndRecord: {
        std::string text = ReadFile(app.file);
        text.erase(text.rfind("S7"));
        files.file = folder.Write("cut.s19", text);
        break;
    }
    case TMatrixFile::Fifo:
        files.file = folder.File(coldFire ? "fifo.s19" : "fifo.bin");
        mkfifo(files.file.c_str(), 0600);
        break;
    }
    return files;
}

struct TCaseRun {
    std::string error; // why the case could not run; empty when it ran
    int firstStatus = -1;
    int lastStatus = -1;
    nlohmann::json answer; // of the last run
    std::string messages;  // standard error of the last run
    bool answering = true; // TCP: the device answers requests after the run
};

std::string Trimmed(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}

int StatusOf(const std::string& folder, int run) {
    const std::string text = Trimmed(ReadFile(folder + "/status" + std::to_string(run)));
    return text.empty() ? -1 : std::atoi(text.c_str());
}

class FaultMatrix : public testing::TestWithParam<TMatrixCase> {
protected:
    void SetUp() override {
        setenv("PRAMIX_ALLOW_PLACEHOLDER_ROUTINE", "1", 1);
        // A serial number that discovery misses is never taken to a name
        // server (nslookup is not found); TCP cases need ping and give addresses.
        if (GetParam().transport == TMatrixTransport::USB)
            setenv("PATH", "/nonexistent", 1);
    }

    std::vector<std::string> DriverArguments(const TMatrixCase& c, const TCaseFiles& files) const {
        std::vector<std::string> arguments{FFolder.Path(),
                                           files.journal,
                                           c.trigger,
                                           std::to_string(c.signal),
                                           c.runAgain ? "2" : "1",
                                           "--",
                                           PRAMIX_FW_PROGRAM,
                                           "--json",
                                           "update"};
        arguments.insert(arguments.end(), c.fwOptions.begin(), c.fwOptions.end());
        // A network device takes changing commands after a login (the
        // simulated device takes any password).
        if (c.transport == TMatrixTransport::TCP)
            arguments.insert(arguments.end(),
                             {"--login-file", FFolder.Write("login", "1234abcd\n")});
        arguments.push_back(files.file);
        arguments.push_back(
            c.transport == TMatrixTransport::TCP
                ? Address
                : (c.family == TMatrixFamily::ColdFire ? ColdFireSerial : ESPSerial));
        return arguments;
    }

    std::vector<std::string> DeviceOptions(const TMatrixCase& c, const TCaseFiles& files) const {
        std::vector<std::string> options{"--flash-file", files.image, "--journal", files.journal};
        const bool neverReady =
            std::count(c.simOptions.begin(), c.simOptions.end(), std::string("--never-ready")) > 0;
        if (c.family == TMatrixFamily::ESP && !neverReady)
            options.insert(options.end(), {"--program-ms", "0"});
        options.insert(options.end(), c.simOptions.begin(), c.simOptions.end());
        return options;
    }

    TCaseRun Run(const TMatrixCase& c, const TCaseFiles& files) {
        TCaseRun run;
        const std::vector<std::string> driver = DriverArguments(c, files);
        if (c.transport == TMatrixTransport::TCP) {
            std::vector<std::string> options{"--restart-unreachable", RestartMs};
            if (c.family == TMatrixFamily::ESP)
                options.push_back("--esp");
            const std::vector<std::string> device = DeviceOptions(c, files);
            options.insert(options.end(), device.begin(), device.end());
            run.error = RunInIsolatedNetwork({}, [&] {
                TSimProgram sim(Address, options);
                ASSERT_TRUE(sim.Answering());
                const TChildProcessResult result =
                    RunChildProcess(PRAMIX_MATRIX_DRIVER, driver, {}, RunLimit);
                ASSERT_TRUE(result.Started);
                ASSERT_FALSE(result.TimedOut);
                run.answering = sim.Answering();
            });
            if (!run.error.empty())
                return run;
        } else {
            std::vector<std::string> arguments{
                "--usb", c.family == TMatrixFamily::ColdFire ? "coldfire" : "esp", "--serial",
                c.family == TMatrixFamily::ColdFire ? ColdFireSerial : ESPSerial};
            const std::vector<std::string> device = DeviceOptions(c, files);
            arguments.insert(arguments.end(), device.begin(), device.end());
            arguments.push_back("--");
            arguments.push_back(PRAMIX_MATRIX_DRIVER);
            arguments.insert(arguments.end(), driver.begin(), driver.end());
            // In a namespace of its own as well: the programs of other cases
            // see other simulated devices under the same serial number, and
            // must not take this case's registrations for their own.
            run.error = RunInIsolatedNetwork({}, [&] {
                const TChildProcessResult result =
                    RunChildProcess(PRAMIX_SIM_PROGRAM, arguments, {}, RunLimit);
                EXPECT_TRUE(result.Started);
                EXPECT_FALSE(result.TimedOut);
                EXPECT_EQ(result.ExitCode, 0) << "the simulator and the driver ended normally";
            });
            if (!run.error.empty())
                return run;
        }
        const int last = c.runAgain ? 2 : 1;
        run.firstStatus = StatusOf(FFolder.Path(), 1);
        run.lastStatus = StatusOf(FFolder.Path(), last);
        const std::string out = ReadFile(FFolder.Path() + "/out" + std::to_string(last));
        run.answer = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
        run.messages = ReadFile(FFolder.Path() + "/err" + std::to_string(last));
        return run;
    }

    TTempDir FFolder;
};

// What the device holds: the application in its flash, or the image it programmed.
bool HoldsTheFile(const TMatrixCase& c, const TCaseFiles& files) {
    const std::string device = ReadFile(files.image);
    if (c.family == TMatrixFamily::ESP)
        return device == files.bytes;
    return device.size() == FlashSize &&
           device.substr(ApplicationStart, files.bytes.size()) == files.bytes;
}

// Unchanged: nothing programmed, or the application range still erased.
bool Unchanged(const TMatrixCase& c, const TCaseFiles& files) {
    if (!std::filesystem::exists(files.image))
        return true;
    const std::string device = ReadFile(files.image);
    if (c.family == TMatrixFamily::ESP)
        return device != files.bytes;
    const std::string range = device.substr(ApplicationStart, files.bytes.size());
    return device.size() == FlashSize && range == std::string(files.bytes.size(), '\xFF');
}

std::size_t Lines(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, start.size(), start) == 0)
            ++count;
        at = end + 1;
    }
    return count;
}

// The endpoint ("127.0.0.1:40123") that a journal line names last.
std::string EndpointOf(const std::string& line) {
    return line.substr(line.rfind(' ') + 1);
}

// The CONNECT and DISCONN lines of a journal.
std::vector<std::string> RegistrationLines(const std::string& journal) {
    std::vector<std::string> lines;
    std::istringstream text(journal);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("CONNECT ", 0) == 0 || line.rfind("DISCONN ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::string Registrations(const std::string& journal) {
    std::string text;
    for (const std::string& line : RegistrationLines(journal))
        text += line + "\n";
    return text;
}

// The registration of the killed run (the endpoint of the first CONNECT) was
// removed by a DISCONN after its last CONNECT, before the next run's CONNECT
// from another endpoint.
bool DisconnectedAfterTheKill(const std::string& journal) {
    const std::vector<std::string> lines = RegistrationLines(journal);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("CONNECT ", 0) == 0;
    });
    if (first == lines.end())
        return false;
    const std::string killed = EndpointOf(*first);
    std::size_t lastConnect = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("CONNECT ", 0) == 0 && EndpointOf(lines[i]) == killed)
            lastConnect = i;
    return lastConnect + 2 < lines.size() && lines[lastConnect + 1].rfind("DISCONN ", 0) == 0 &&
           EndpointOf(lines[lastConnect + 1]) == killed &&
           lines[lastConnect + 2].rfind("CONNECT ", 0) == 0 &&
           EndpointOf(lines[lastConnect + 2]) != killed;
}

// Every user that logged in since the device last restarted was logged out
// again: the killed run's as well as the last run's.
bool NoUserLeft(const std::string& journal) {
    std::vector<std::string> connected;
    std::istringstream text(journal);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("RESTART", 0) == 0)
            connected.clear();
        else if (line.rfind("CONNECT ", 0) == 0)
            connected.push_back(EndpointOf(line));
        else if (line.rfind("DISCONN ", 0) == 0)
            std::erase(connected, EndpointOf(line));
    }
    return connected.empty();
}

TEST_P(FaultMatrix, EndsInAKnownDeviceStateAndSaysWhichOne) {
    const TMatrixCase& c = GetParam();
    const TCaseFiles files = MakeFiles(FFolder, c);
    const TCaseRun run = Run(c, files);
    if (!run.error.empty())
        GTEST_SKIP() << "no network namespace can be made here: " << run.error;
    const std::string journal = ReadFile(files.journal);
    const std::string context = "stderr:\n" + run.messages + "\nanswer: " + run.answer.dump();

    // What the device holds.
    if (c.holds == TMatrixHolds::TheFile)
        EXPECT_TRUE(HoldsTheFile(c, files)) << "the device holds the file\n" << context;
    else
        EXPECT_TRUE(Unchanged(c, files)) << "the device is unchanged\n" << context;
    EXPECT_EQ(Lines(journal, "PROTOCOL VIOLATION"), 0u) << journal.substr(0, 2000);

    // Whether it was reset and runs.
    EXPECT_EQ(Lines(journal, "RESTART") > 0, c.reset) << "the device restarted\n"
                                                      << context << "\njournal:\n"
                                                      << journal.substr(0, 1000);
    EXPECT_TRUE(run.answering) << "the device answers after the run";

    // The exit status and the result.
    if (c.runAgain) {
        EXPECT_EQ(run.firstStatus, 128 + c.signal) << "the first run was killed";
        // (A device that programs restarts and forgets its users by itself.)
        if (c.phase != TMatrixPhase::Programming) {
            if (c.transport == TMatrixTransport::TCP) {
                EXPECT_TRUE(DisconnectedAfterTheKill(journal)) << Registrations(journal);
            }
            EXPECT_TRUE(NoUserLeft(journal)) << Registrations(journal);
        }
    }
    EXPECT_EQ(run.lastStatus, c.exitStatus) << context;
    ASSERT_TRUE(run.answer.is_object()) << context;
    EXPECT_EQ(run.answer["result"], c.result) << context;
    EXPECT_EQ(run.answer["result_text"], c.resultText) << context;

    // No success unless the device holds the file: an update that nothing
    // could prove says so instead ("not possible").
    const bool unproven = run.answer["verification"] == "not possible";
    if ((run.lastStatus == 0 || run.answer["result"] == PramixFW::NoError) && !unproven) {
        EXPECT_TRUE(HoldsTheFile(c, files)) << "success reported for a device without the file";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultMatrix, testing::ValuesIn(MatrixCases()), TCaseName());

} // namespace
