// What pramix-fw writes where: -q and -v on standard error, and the outcome
// of a write in the plain "key: value" answer.

#include "app/FwCommandLine.h"
#include "app/FwFiles.h"
#include "app/FwJsonOutput.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Collects what a run wrote to each stream, kept apart so that a test can tell an answer on
// standard output from messages and log lines on standard error. RunFw fills it after the command
// line has returned.
struct TOutputRun {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

TOutputRun RunFw(const std::vector<std::string>& arguments) {
    auto environment = std::make_unique<TQuickEnvironment>();
    environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
    // Gone at the first ping after a restart, back at the next.
    environment->Answer = [](const std::string&, int n) { return n % 2 == 0; };
    std::ostringstream out;
    std::ostringstream err;
    TOutputRun run;
    run.ExitCode = RunFwCommandLine(arguments, out, err, false, std::move(environment));
    run.Output = out.str();
    run.Errors = err.str();
    return run;
}

// The two flags say whether a progress message and a log line must appear on standard error:
// without an option only the message, with -q neither, with -v both. Each case has an address of
// its own.
struct TVerbosityCase {
    const char* name;
    const char* address;
    const char* option; // "" for none
    bool messages;
    bool logLines;
};

class FwVerbosity : public testing::TestWithParam<TVerbosityCase> {};

TEST_P(FwVerbosity, DecidesWhatGoesToTheErrorStream) {
    const std::string address = GetParam().address;
    TRunningSim sim(SimAt(address));
    // The verbose cases expect log lines on standard error although --no-log is given, so that
    // option must not silence them.
    std::vector<std::string> arguments{"--json", "--no-log", "info", address};
    // An empty option is left out, as it would otherwise reach the command line as an empty
    // argument. A real one goes in front, giving for example -q --json --no-log info 127.0.87.34.
    if (*GetParam().option != '\0')
        arguments.insert(arguments.begin(), GetParam().option);
    const TOutputRun run = RunFw(arguments);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    // The device was read, and the answer is there whatever the option.
    EXPECT_FALSE(sim.Requests("CMD 81").empty());
    // JsonAnswer accepts exactly one line of JSON, so a message that strayed to standard output
    // would fail here.
    EXPECT_EQ(JsonAnswer(run.Output)["result"], 0) << run.Output;
    // Search result and flag are compared as booleans, so the text must be absent where the flag
    // is false, not just present where it is true.
    EXPECT_EQ(run.Errors.find("Reading firmware version...") != std::string::npos,
              GetParam().messages)
        << run.Errors;
    EXPECT_EQ(run.Errors.find("TPramixFirmwareClass.OpenDevice") != std::string::npos,
              GetParam().logLines)
        << run.Errors;
    // Stricter than the two searches above: a quiet run that succeeds may write nothing at all to
    // standard error.
    if (!GetParam().messages) {
        EXPECT_EQ(run.Errors, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, FwVerbosity,
    testing::Values(TVerbosityCase{"Normal", "127.0.87.33", "", true, false},
                    TVerbosityCase{"Quiet", "127.0.87.34", "-q", false, false},
                    TVerbosityCase{"QuietLong", "127.0.87.35", "--quiet", false, false},
                    TVerbosityCase{"Verbose", "127.0.87.36", "-v", true, true},
                    TVerbosityCase{"VerboseLong", "127.0.87.37", "--verbose", true, true}),
    [](const auto& info) { return info.param.name; });

// No simulated device is started for this address. The conflict has to be reported as a user
// error, with no answer on standard output.
TEST(FwVerbosityOptions, QuietAndVerboseExcludeEachOther) {
    const TOutputRun run = RunFw({"-q", "-v", "info", "127.0.87.31"});
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    EXPECT_EQ(run.Output, "");
}

TEST(FwPlainAnswer, AnUpdateNamesTheFirmwaresTheFileAndTheProof) {
    const std::string address = "127.0.87.32";
    TSimOptions options = SimAt(address);
    // Different versions before and after let the answer show that firmware_after was read again
    // following the restart, not copied from firmware_before.
    options.Firmware = 120;
    options.FirmwareAfter = 121;
    TRunningSim sim(options);
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 20);
    const TOutputRun run = RunFw(WithLogin({"--no-log", "update", app.file, address}));
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    // The file was made without naming a start address, so 0x4000 has to match the default of
    // WriteApplication.
    EXPECT_EQ(sim.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes);
    // Entries ending in a newline fix the whole value. Those ending in a space fix only the
    // version number: "120 " rejects 1200 but leaves open the text that follows. The order of the
    // lines is not checked.
    for (const char* line :
         {"command: update\n", "result: 0\n", "firmware_before: 120 ", "firmware_after: 121 ",
          "verification: read back\n", "changed: yes\n", "device_state: running firmware 121 "})
        EXPECT_NE(run.Output.find(line), std::string::npos) << line << "\n" << run.Output;
    EXPECT_NE(run.Output.find("file: " + app.file + "\n"), std::string::npos) << run.Output;
}

TEST(FwResetAnswer, NamesTheFirmwareBeforeAndAfterTheRestart) {
    const std::string address = "127.0.87.38";
    TSimOptions options = SimAt(address);
    // FirmwareAfter is left alone here, unlike in the update test, because a reset must come back
    // with the same firmware.
    options.Firmware = 120;
    TRunningSim sim(options);
    const TOutputRun run = RunFw(WithLogin({"--json", "--no-log", "reset", address}));
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(sim.Requests("RESTART").size(), 1u);
    const nlohmann::json answer = JsonAnswer(run.Output);
    ASSERT_TRUE(answer.is_object()) << run.Output;
    EXPECT_EQ(answer["command"], "reset");
    EXPECT_EQ(answer["changed"], true);
    EXPECT_EQ(answer["verification"], nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
    // when the text begins with "120 ", npos otherwise.
    EXPECT_EQ(answer["firmware_before"].get<std::string>().rfind("120 ", 0), 0u) << answer.dump();
    EXPECT_EQ(answer["firmware_after"], answer["firmware_before"]);
    // The expected text is built from the answer's own firmware_after, so the two keys must agree
    // to the last character.
    EXPECT_EQ(answer["device_state"],
              "running firmware " + answer["firmware_after"].get<std::string>());
}

} // namespace
