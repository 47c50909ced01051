// The checks that the window's Start runs before a write, run through
// pramix-fw update, factory and reset: a table of refusals against simulated
// network devices on loopback addresses of their own (127.0.61.x), each
// asserting that the device received nothing but the reads of version and
// configuration, then the exit status, the result and the message.

#include "app/FwFiles.h"
#include "app/FwInProcess.h"
#include "device/CaseName.h"
#include "net/SimulatedDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace {

// The journal's lines without the tool's endpoint ports, which change from
// connection to connection.
std::vector<std::string> WithoutPorts(const std::vector<std::string>& lines) {
    std::vector<std::string> plain;
    for (const std::string& line : lines)
        plain.push_back(std::regex_replace(line, std::regex(":[0-9]+"), ""));
    return plain;
}

TFwRun RunFw(const std::vector<std::string>& arguments) {
    auto environment = RestartingDevices();
    environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
    return RunFwJson(arguments, std::move(environment));
}

struct TRefusalCase {
    const char* name;
    TSimPeer peer = TSimPeer::ColdFire;
    std::function<void(TSimOptions&)> device = nullptr;
    // update FILE, factory or reset.
    const char* command = "update";
    // update: the file's name, and whether it exists.
    const char* file = nullptr;
    bool fileExists = true;
    bool login = true;
    std::int32_t result = PramixFW::InvalidParameter;
    // A line of the messages (the file's path for "<file>").
    std::string message = {};
    std::string address = {}; // one of its own per case
};

void PrintTo(const TRefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class FwPreflight : public testing::TestWithParam<TRefusalCase> {};

TEST_P(FwPreflight, RefusesBeforeAnythingIsWritten) {
    const TRefusalCase& c = GetParam();
    TSimOptions options = SimAt(c.address, c.peer);
    if (c.device)
        c.device(options);
    TRunningSim sim(options);
    // What a read of version and configuration sends.
    ASSERT_EQ(RunFw({"config", c.address}).ExitCode, FwExitSuccess);
    const std::vector<std::string> read = WithoutPorts(sim.Device().Requests());
    TTempDir folder;
    std::vector<std::string> arguments{c.command};
    std::string file;
    if (c.file != nullptr) {
        file =
            c.fileExists ? WriteApplication(folder, 4, 0x4000, c.file).file : folder.File(c.file);
        arguments.push_back(file);
    }
    arguments.push_back(c.address);
    if (c.login)
        arguments = WithLogin(arguments);

    const TFwRun run = RunFw(arguments);

    const std::vector<std::string> journal = WithoutPorts(sim.Device().Requests());
    for (std::size_t i = read.size(); i < journal.size(); ++i)
        EXPECT_THAT(read, testing::Contains(journal[i])) << "sent beyond the reads";
    EXPECT_EQ(run.ExitCode, ExitStatusForResult(c.result)) << run.Errors;
    EXPECT_EQ(run.Answer["result"], c.result);
    std::string message = c.message;
    if (message.find("<file>") != std::string::npos)
        message.replace(message.find("<file>"), 6, file);
    EXPECT_THAT(run.Errors, testing::HasSubstr(message));
}

const auto NoSerialNumber = [](TSimOptions& o) { o.SerialNumber = 0xFFFFFFFF; };
const std::string PasswordMissing = "error: Password missing (--login-file FILE";

std::vector<TRefusalCase> Cases() {
    using enum TSimPeer;
    std::vector<TRefusalCase> cases{
        {.name = "UpdateMissingFile",
         .file = "gone.s19",
         .fileExists = false,
         .result = PramixFW::FileNotFound,
         .message = "error: File <file> not found"},
        {.name = "UpdateFeaturesThatDoNotFit",
         .file = "PLV_app.s19",
         .message = "Selected firmware may not fit device features PLV, S!"},
        {.name = "UpdateNoUniqueSerialNumber",
         .device = NoSerialNumber,
         .file = FittingApplicationName,
         .message = "error: Can't continue without unique serial number (FFFFFFFF)."},
        {.name = "UpdatePasswordMissing",
         .file = FittingApplicationName,
         .login = false,
         .message = PasswordMissing},
        {.name = "FactoryPasswordMissing",
         .peer = ESP,
         .command = "factory",
         .login = false,
         .message = PasswordMissing},
        {.name = "FactoryNoUniqueSerialNumber",
         .peer = ESP,
         .device = [](TSimOptions& o) { o.SerialNumber = 0; },
         .command = "factory",
         .message = "error: Can't continue without unique serial number (00000000)."},
        {.name = "ResetPasswordMissing",
         .command = "reset",
         .login = false,
         .message = PasswordMissing},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].address = "127.0.61." + std::to_string(i + 1);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Refusals, FwPreflight, testing::ValuesIn(Cases()), TCaseName());

// Told to go on, pramix-fw writes a file whose name names other features.
TEST(FwPreflightAnswers, FeaturesThatDoNotFitAreWrittenWithYes) {
    TRunningSim sim(SimAt("127.0.61.90"));
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 4, 0x4000, "PLV_app.s19");
    const TFwRun run = RunFw(WithLogin({"update", "--yes", app.file, "127.0.61.90"}));
    EXPECT_EQ(sim.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes) << run.Errors;
    EXPECT_EQ(run.ExitCode, FwExitSuccess);
    EXPECT_THAT(run.Errors, testing::HasSubstr("Continue? -> yes"));
}

// The password of the login file is the one the device is logged in with.
TEST(FwPreflightAnswers, TheLoginFileLogsIn) {
    TSimOptions options = SimAt("127.0.61.91");
    options.Password = 0x1234ABCD;
    TRunningSim sim(options);
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 4);
    const TFwRun run = RunFw(WithLogin({"update", app.file, "127.0.61.91"}));
    EXPECT_EQ(sim.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes) << run.Errors;
    EXPECT_EQ(run.ExitCode, FwExitSuccess);
}

} // namespace
