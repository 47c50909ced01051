// pramix-fw's update and factory commands against simulated network devices
// on loopback, run in this process with a session environment whose pings
// follow a script and whose sleeps are short: what the device received, the
// result object, the exit status, and Ctrl+C during a transfer.

#include "app/CtrlC.h"
#include "app/FwFiles.h"
#include "app/FwInProcess.h"
#include "device/CaseName.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// pramix-fw --json with `arguments` in this process; the placeholder flash
// routine is allowed, a device is gone at the first ping after its restart
// and back at the next.
TFwRun RunFw(std::vector<std::string> arguments) {
    // The environment has to be complete before the call below, which takes it over by move.
    auto environment = RestartingDevices();
    environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
    return RunFwJson(WithLogin(std::move(arguments)), std::move(environment));
}

// `exitStatus` -1: the status of the result.
void ExpectResultObject(const TFwRun& run, std::int32_t result, bool verified,
                        int exitStatus = -1) {
    EXPECT_EQ(run.Answer["result"], result) << run.Errors;
    // A ColdFire update that nothing proved says so in its text.
    const std::string text = run.Answer["result_text"];
    // A text other than the result's standard one is accepted in a single form: the verification
    // must be "not possible" and the text must open with the words expected here.
    if (text != ResultToText(result)) {
        EXPECT_EQ(run.Answer["verification"], "not possible");
        EXPECT_THAT(text, testing::StartsWith("Programmed, not verified: "));
    }
    // `verified` is compared for updates only; for other commands the argument has no effect.
    if (run.Answer["command"] == "update") {
        EXPECT_EQ(run.Answer["verified"], verified);
    }
    EXPECT_TRUE(run.Answer["seconds"].is_number());
    // A run ended by a signal passes its own status, since 130 or 143 cannot be derived from the
    // result alone.
    const int expected = exitStatus == -1 ? ExitStatusForResult(result) : exitStatus;
    EXPECT_EQ(run.ExitCode, expected);
    // The status inside the answer must agree with the one the run returned, so a script may rely
    // on either.
    EXPECT_EQ(run.Answer["exit_status"], expected);
}

// Each case has an address of its own, so that simulators of cases running side by side do not
// compete for one.
struct TVerifyCase {
    const char* name;
    const char* address;
    std::vector<std::string> options;
    bool verified;
};

class FwUpdateColdFireApplication : public testing::TestWithParam<TVerifyCase> {};

TEST_P(FwUpdateColdFireApplication, IsWrittenAndVerifiedUnlessTold) {
    TRunningSim sim(SimAt(GetParam().address));
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 200);
    // The options go between the command and the file, which leaves the device address last.
    std::vector<std::string> arguments{"update"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back(app.file);
    arguments.push_back(GetParam().address);
    const TFwRun run = RunFw(arguments);
    ExpectResultObject(run, PramixFW::NoError, GetParam().verified);
    // Checked here without the helper's condition on the command name, so the expectation holds
    // even if that name were wrong.
    EXPECT_EQ(run.Answer["verified"], GetParam().verified);
    // The bytes are compared in the simulated flash itself, so with --no-verify the write is still
    // proved although the answer says it was not verified.
    EXPECT_EQ(sim.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes);
    EXPECT_EQ(run.Answer["bytes"], app.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Options, FwUpdateColdFireApplication,
                         testing::Values(TVerifyCase{"Verified", "127.0.12.80", {}, true},
                                         TVerifyCase{
                                             "NoVerify", "127.0.12.89", {"--no-verify"}, false}),
                         TCaseName());

struct TRerunCase {
    const char* name;
    const char* address;
    std::vector<std::string> options;
    std::int32_t result;
    bool written;
};

// Runs the same update twice on one simulator and tells from the number of CMD 8520 requests
// whether the second run transferred anything.
class FwUpdateRerun : public testing::TestWithParam<TRerunCase> {};

TEST_P(FwUpdateRerun, OfTheFileTheDeviceHoldsWritesNothingUnlessForced) {
    TRunningSim sim(SimAt(GetParam().address));
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 100);
    // The first run puts the file on the device. It is an ASSERT because without it the second run
    // would not be a rerun and the checks below would mean nothing.
    ASSERT_EQ(RunFw({"update", app.file, GetParam().address}).ExitCode, FwExitSuccess);
    // The simulator keeps the requests of both runs, so the second is judged by growth over this
    // count, not by an empty list.
    const std::size_t before = sim.Requests("CMD 8520").size();
    std::vector<std::string> arguments{"update"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back(app.file);
    arguments.push_back(GetParam().address);
    const TFwRun run = RunFw(arguments);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    // The exit status is success in both cases; only the result tells an unchanged device from one
    // written again.
    EXPECT_EQ(run.Answer["result"], GetParam().result) << run.Errors;
    EXPECT_EQ(sim.Requests("CMD 8520").size() > before, GetParam().written);
    // Holds in both cases: skipping the write must leave the first run's bytes in place, and
    // forcing it must put the same bytes back.
    EXPECT_EQ(sim.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Options, FwUpdateRerun,
    testing::Values(TRerunCase{"Unchanged", "127.0.12.94", {}, PramixFW::FlashUnchanged, false},
                    TRerunCase{"Forced", "127.0.12.95", {"--force"}, PramixFW::NoError, true}),
    TCaseName());

TEST(FwUpdateOverNetwork, ADryRunWritesNothing) {
    TRunningSim sim(SimAt("127.0.12.81"));
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 20);
    // The whole flash is kept, not just the application's range, so a stray write anywhere in it
    // would show.
    const std::string before = sim.Device().Flash();
    const TFwRun run = RunFw({"update", "--dry-run", app.file, "127.0.12.81"});
    ExpectResultObject(run, PramixFW::NoError, false);
    EXPECT_EQ(run.Answer["bytes"], 0);
    EXPECT_EQ(sim.Device().Flash(), before);
    // An unchanged flash would not reveal data that was sent but never programmed, so the transfer
    // and programming commands must be absent as well.
    for (const char* command : {"CMD 8520", "CMD 8530", "CMD 8532", "CMD 8550"})
        EXPECT_TRUE(sim.Requests(command).empty()) << command;
}

// `result` names the precise fault, while the exit status is the user error in every case and
// therefore no member.
struct TFileFaultCase {
    const char* name;
    const char* address;
    TSimPeer peer;
    std::uint32_t first; // the file's first address; 0 for a missing file
    std::vector<std::string> options;
    std::int32_t result;
};

class FwUpdateFileFault : public testing::TestWithParam<TFileFaultCase> {};

// A wrong or missing file is the user's error; nothing is written.
TEST_P(FwUpdateFileFault, IsAUserErrorWithNothingWritten) {
    TRunningSim sim(SimAt(GetParam().address, GetParam().peer));
    TTempDir folder;
    // File() only names a path in the new, empty folder, so nothing exists there; any other
    // address produces a real file that starts at it.
    const std::string file = GetParam().first == 0
                                 ? folder.File("missing.s19")
                                 : WriteApplication(folder, 4, GetParam().first).file;
    std::vector<std::string> arguments{"update"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back(file);
    arguments.push_back(GetParam().address);
    const TFwRun run = RunFw(arguments);
    EXPECT_EQ(run.Answer["result"], GetParam().result) << run.Errors;
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    // One list serves both device families; the refusal has to come before the first of these
    // commands.
    for (const char* command : {"CMD 8520", "CMD 8526", "CMD 8530", "BLK"})
        EXPECT_TRUE(sim.Requests(command).empty()) << command;
}

// The address 0x4000 is fine for a ColdFire application, so the last two cases are refused for
// another reason: the --bootloader option in one, the ESP device in the other. Only 0x2000 is
// wrong by the address itself, below the 0x4000 where applications start in these tests.
INSTANTIATE_TEST_SUITE_P(
    Files, FwUpdateFileFault,
    testing::Values(
        TFileFaultCase{"Missing", "127.0.12.87", TSimPeer::ColdFire, 0, {}, PramixFW::FileNotFound},
        TFileFaultCase{"ApplicationBelowItsRange",
                       "127.0.12.90",
                       TSimPeer::ColdFire,
                       0x2000,
                       {},
                       PramixFW::NotAFirmwareFile},
        TFileFaultCase{"ApplicationAsBootloader",
                       "127.0.12.91",
                       TSimPeer::ColdFire,
                       0x4000,
                       {"--bootloader"},
                       PramixFW::NotABootloaderFile},
        TFileFaultCase{"SRecordFileForAnESPDevice",
                       "127.0.12.88",
                       TSimPeer::ESP,
                       0x4000,
                       {},
                       PramixFW::NotAFirmwareFile}),
    TCaseName());

struct TQuestionCase {
    const char* name;
    const char* address;
    std::vector<std::string> options;
    std::int32_t result;
    bool written;
};

// Without --yes the unanswered question counts as a cancellation, so the run ends with Canceled
// and not with a file error.
class FwUpdateConfigurationBlock : public testing::TestWithParam<TQuestionCase> {};

// File data in the configuration block is written only when --yes answers the question.
TEST_P(FwUpdateConfigurationBlock, IsWrittenOnlyWithYes) {
    TRunningSim sim(SimAt(GetParam().address));
    TTempDir folder;
    // A count of 2 gives the 32 bytes compared below, placed at 0x7F000 and so inside the
    // configuration block.
    const TApplication app = WriteApplication(folder, 2, 0x7F000);
    std::vector<std::string> arguments{"update"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back(app.file);
    arguments.push_back(GetParam().address);
    const TFwRun run = RunFw(arguments);
    EXPECT_EQ(run.Answer["result"], GetParam().result) << run.Errors;
    // Comparing two booleans checks both directions: the bytes must be there with --yes and must
    // not be there without it.
    EXPECT_EQ(sim.Device().Flash().substr(0x7F000, 32) == app.bytes, GetParam().written);
    // The programming command appears exactly when the block is written, so a refusal is known to
    // come before it and not to be undone afterwards.
    EXPECT_EQ(sim.Requests("CMD 8530").empty(), !GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FwUpdateConfigurationBlock,
    testing::Values(TQuestionCase{"No", "127.0.12.82", {}, PramixFW::Canceled, false},
                    TQuestionCase{"Yes", "127.0.12.83", {"--yes"}, PramixFW::NoError, true}),
    TCaseName());

// Ctrl+C during the user-code transfer: the update stops between two
// commands, sends no programming command and resets the device.
struct TSignalCase {
    const char* name;
    int signal;
    const char* address;
    // By the shell's convention this is 128 plus the signal number: SIGINT is 2 and gives 130,
    // SIGTERM is 15 and gives 143.
    int exitStatus;
};

class FwUpdateSignal : public testing::TestWithParam<TSignalCase> {};

TEST_P(FwUpdateSignal, CancelsBetweenTwoWritesResetsTheDeviceAndEndsWithItsStatus) {
    const char* address = GetParam().address;
    TRunningSim sim(SimAt(address));
    TTempDir folder;
    // The file is large so that the transfer is still under way when the signal arrives; a short
    // one could be finished before the 80th write.
    const TApplication app = WriteApplication(folder, 4000);
    const std::string flash = sim.Device().Flash();
    // Declared outside the block, so the answer outlives the signal helper, which is gone before
    // the checks start.
    TFwRun run;
    {
        // The signal past the 64 writes that clear the checksum range, in the user code.
        const TCtrlCWhen signal([&] { return sim.Requests("CMD 8520").size() >= 80; },
                                GetParam().signal);
        // The call returns only when the update has ended, so the helper that waits for the 80th
        // write has to exist before it.
        run = RunFw({"update", app.file, address});
    }
    EXPECT_TRUE(sim.Requests("CMD 8530").empty());
    // The bound grows with the file. At 16 bytes per count, as in the configuration block test,
    // 4000 make 64000 bytes and the limit is 528 writes, well above the 80 that trigger the
    // signal; the distance leaves room for writes sent before the cancellation is noticed.
    EXPECT_LT(sim.Requests("CMD 8520").size(), app.bytes.size() / 121);
    EXPECT_EQ(sim.Device().Flash(), flash);
    // The clean-up reset.
    EXPECT_FALSE(sim.Requests("RESTART").empty());
    // The result is the ordinary Canceled, but the exit status must tell which signal ended the
    // run.
    ExpectResultObject(run, PramixFW::Canceled, false, GetParam().exitStatus);
    // Something was written (staging, the reset) though the flash is as before.
    EXPECT_EQ(run.Answer["changed"], true);
}

INSTANTIATE_TEST_SUITE_P(Signals, FwUpdateSignal,
                         testing::Values(TSignalCase{"Interrupt", SIGINT, "127.0.12.84", 130},
                                         TSignalCase{"Terminate", SIGTERM, "127.0.87.20", 143}),
                         TCaseName());

// Ctrl+C once the programming command is out: there is no way back, the
// update runs to its end and reports what the device now holds.
TEST(FwUpdateOverNetwork, CtrlCAfterTheProgrammingCommandWaitsForTheDevice) {
    TRunningSim sim(SimAt("127.0.12.92"));
    TTempDir folder;
    const TApplication app = WriteApplication(folder, 200);
    TFwRun run;
    {
        // The condition waits for the programming command itself, which puts the signal behind the
        // last point where the update could still be canceled.
        const TCtrlCWhen ctrlC([&] { return !sim.Requests("CMD 8530").empty(); });
        run = RunFw({"update", app.file, "127.0.12.92"});
    }
    EXPECT_EQ(sim.Device().Flash().substr(0x4000, app.bytes.size()), app.bytes);
    // No exit status is passed, so the one belonging to NoError is expected: a signal that came
    // too late must not turn a finished update into 130.
    ExpectResultObject(run, PramixFW::NoError, true);
    EXPECT_NE(
        run.Errors.find("Programming has started and cannot be canceled; waiting for the device"),
        std::string::npos)
        << run.Errors;
    // The two messages exclude each other; announcing a cancellation here would promise something
    // the update no longer does.
    EXPECT_EQ(run.Errors.find("Canceling: the operation stops"), std::string::npos);
}

TEST(FwUpdateOverNetwork, WritesAnESPImage) {
    TSimOptions options = SimAt("127.0.12.85", TSimPeer::ESP);
    // Ready within the wait's passes, whose one-second sleeps are short here.
    options.ProgramMs = 1;
    TRunningSim sim(options);
    TTempDir folder;
    const std::string image = ESPAppImageOfSize(5000, 3);
    const TFwRun run = RunFw({"update", folder.Write("fw.bin", image), "127.0.12.85"});
    // An ESP update succeeds with `verified` false, so success must not be read as proof that the
    // image was read back.
    ExpectResultObject(run, PramixFW::NoError, false);
    EXPECT_EQ(run.Answer["bytes"], image.size());
    // The whole image is compared with what the simulator programmed, because the byte count in
    // the answer says nothing about the content.
    EXPECT_EQ(sim.Device().EspProgrammed(), image);
}

// The answer alone would not prove the switch, so the request and the simulator's partition are
// checked too.
TEST(FwUpdateOverNetwork, FactorySwitchesAnESPDeviceBack) {
    TRunningSim sim(SimAt("127.0.12.86", TSimPeer::ESP));
    const TFwRun run = RunFw({"factory", "127.0.12.86"});
    ExpectResultObject(run, PramixFW::NoError, false);
    // Exactly one request: a repeated switch command would fail here even though the partition
    // ends up the same.
    EXPECT_EQ(sim.Requests("CMD 8531").size(), 1u);
    EXPECT_EQ(sim.Device().Partition(), TSimPartition::Factory);
}

} // namespace
