// The outcome record of the session's write operations against a simulated
// network device on loopback: what the device received first, then what the
// record says of it (firmware before and after the restart, the file, the
// proof, whether anything changed, what the device runs now).

#include "firmware/ESPAppImageMaker.h"
#include "firmware/ESPAppVersion.h"
#include "firmware/SRecordLines.h"
#include "firmware/SessionTestKit.h"
#include "firmware/WriteRecorder.h"
#include "net/SimulatedDevice.h"

#include "base/Sha256.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds a small S-record file: a header, eight data records of 16 bytes from 0x4000 up to 0x407F,
// and the end record with the start address 0x4000. The header's 41505000 is "APP" and a zero byte
// in hex.
std::vector<std::string> Application() {
    std::vector<std::string> lines{MakeSRecord(0, 0, "41505000")};
    // The record's number goes into the pattern, so the first 16 bytes in flash can be checked
    // against TestPattern(16, 0). The last record, i = 7, lies at 0x4070.
    for (std::uint32_t i = 0; i < 8; ++i)
        lines.push_back(MakeSRecord(3, 0x4000 + i * 16, HexDigits(TestPattern(16, int(i)))));
    lines.push_back(MakeSRecord(7, 0x4000));
    return lines;
}

class WriteOutcomeOverNetwork : public testing::Test {
protected:
    // Brings up the simulated device first, then a session that talks to it, and reads version and
    // flash variables once. Tests set their switches and observer afterwards, on the session
    // created here.
    void Start(TSimOptions options) {
        Sim = std::make_unique<TRunningSim>(options);
        auto environment = std::make_unique<TQuickEnvironment>();
        // Set in the environment object, which answers the session's question for variables from
        // its own map; the variables of the test process stay untouched. It has to happen before
        // the environment is moved into the session.
        environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
        // Gone at the first ping after a restart, back at the next one.
        environment->Answer = [](const std::string&, int n) { return n % 2 == 0; };
        Session = std::make_unique<TPramixFirmwareClass>(0, std::move(environment));
        Session->SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(0, 1, options.Address, ""));
        std::string error;
        ASSERT_EQ(Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
    }
    // The requests after the (first) restart of the device.
    std::vector<std::string> AfterRestart() const {
        // Kept in a local so that the search and the range below use iterators of the same list.
        const std::vector<std::string> all = Sim->Device().Requests();
        const auto restart = std::find(all.begin(), all.end(), "RESTART");
        // Without a restart the result is empty, so the two questions below answer no instead of
        // finding a request from before, such as those of Start.
        return restart == all.end() ? std::vector<std::string>{}
                                    : std::vector<std::string>(restart + 1, all.end());
    }
    bool VersionAskedAfterRestart() const {
        const std::vector<std::string> after = AfterRestart();
        return std::find(after.begin(), after.end(), "CMD 81") != after.end();
    }
    // An ESP device reports its version when the tool connects.
    bool ConnectedAfterRestart() const {
        // Compares just the beginning of the line, because more may follow the word CONNECT.
        const std::vector<std::string> after = AfterRestart();
        return std::any_of(after.begin(), after.end(),
                           [](const std::string& line) { return line.rfind("CONNECT", 0) == 0; });
    }

    TTempDir Folder;
    // Declared before the session: members are destroyed in reverse order, so the session goes
    // while the simulated device is still there.
    std::unique_ptr<TRunningSim> Sim;
    std::unique_ptr<TPramixFirmwareClass> Session;
};

TEST_F(WriteOutcomeOverNetwork, AnUpdateNamesBothFirmwaresTheFileAndTheReadBack) {
    TSimOptions options = SimAt("127.0.87.1");
    options.Firmware = 120;
    // Makes the device report another version after its restart, so the two firmware fields of the
    // record cannot be mixed up unnoticed.
    options.FirmwareAfter = 121;
    Start(options);
    // Kept beside the file so that size and hash are compared with the very text that was written.
    const std::string text = SRecordFileText(Application());
    const std::string file = Folder.Write("app.s19", text);

    EXPECT_EQ(Session->DoUpdate(file, false, -1), PramixFW::NoError);

    // Looks at the device's flash before the record, so that the record is judged against what
    // really happened.
    EXPECT_EQ(Sim->Device().Flash().substr(0x4000, 16), TestPattern(16, 0));
    // The version was asked again once the device was back.
    EXPECT_TRUE(VersionAskedAfterRestart());
    const TWriteOutcome& outcome = Session->Outcome();
    EXPECT_EQ(outcome.Operation, TWriteOperation::Update);
    EXPECT_EQ(outcome.DeviceKind, "network");
    EXPECT_EQ(outcome.DeviceFamily, "ColdFire");
    EXPECT_EQ(outcome.Address, "127.0.87.1");
    // Compares the start of the text with the number and its blank; what follows the number is
    // left open.
    EXPECT_EQ(outcome.FirmwareBefore.rfind("120 ", 0), 0u) << outcome.FirmwareBefore;
    EXPECT_EQ(outcome.FirmwareAfter.rfind("121 ", 0), 0u) << outcome.FirmwareAfter;
    EXPECT_EQ(outcome.FileName, file);
    EXPECT_EQ(outcome.FileSize, text.size());
    EXPECT_EQ(outcome.FileSha256, Sha256Hex(text));
    EXPECT_EQ(outcome.Verification, TVerification::ReadBack);
    EXPECT_TRUE(outcome.Changed);
    EXPECT_TRUE(outcome.ResetDone);
    EXPECT_EQ(outcome.DeviceState, "running firmware " + outcome.FirmwareAfter);
    EXPECT_EQ(outcome.Result, PramixFW::NoError);
    EXPECT_EQ(outcome.ResultText, "No error");
    EXPECT_GT(outcome.EndMs, 0);
    // Equality is allowed, because a quick run can start and end within the same millisecond.
    EXPECT_GE(outcome.EndMs, outcome.StartMs);
}

// How the proof and the change come out of the update's switches.
struct TSwitchCase {
    const char* name;
    bool dryRun;
    bool verify;
    TVerification verification;
    bool changed;
    // Stands for three things at once: one RESTART at the device, ResetDone in the record and a
    // firmware read afterwards.
    bool restarted;
    const char* address; // one per case: the cases run side by side
};

// Adds the parameter through WithParamInterface, since the base fixture already derives from
// testing::Test and TestWithParam would bring in a second one.
class WriteOutcomeSwitches : public WriteOutcomeOverNetwork,
                             public testing::WithParamInterface<TSwitchCase> {};

TEST_P(WriteOutcomeSwitches, SayHowTheUpdateWasProven) {
    const TSwitchCase& c = GetParam();
    Start(SimAt(c.address));
    // Start creates the session, so the switches can be set only after it; they are in place
    // before DoUpdate reads them.
    Session->FDryRun = c.dryRun;
    Session->FVerify = c.verify;
    EXPECT_EQ(Session->DoUpdate(Folder.Write("app.s19", SRecordFileText(Application())), false, -1),
              PramixFW::NoError);
    EXPECT_EQ(Sim->Requests("RESTART").size(), c.restarted ? 1u : 0u);
    const TWriteOutcome& outcome = Session->Outcome();
    EXPECT_EQ(outcome.Verification, c.verification);
    EXPECT_EQ(outcome.Changed, c.changed);
    EXPECT_EQ(outcome.ResetDone, c.restarted);
    // The firmware after is known only if the device restarted; a dry run must leave it empty
    // rather than repeat the one before.
    EXPECT_EQ(outcome.FirmwareAfter.empty(), !c.restarted);
}

// All three runs end with NoError, so the proof has to be told from the other fields. The dry run
// sends no restart and reports neither a change nor a verification.
INSTANTIATE_TEST_SUITE_P(
    Update, WriteOutcomeSwitches,
    testing::Values(
        TSwitchCase{"Verified", false, true, TVerification::ReadBack, true, true, "127.0.87.2"},
        // A running application restarts before its programming status can
        // be read: without the read-back nothing checks the flash.
        TSwitchCase{"NoVerify", false, false, TVerification::NotPossible, true, true, "127.0.87.6"},
        TSwitchCase{"DryRun", true, true, TVerification::None, false, false, "127.0.87.7"}),
    [](const auto& info) { return info.param.name; });

TEST_F(WriteOutcomeOverNetwork, AFileThatIsNotThereChangesNothing) {
    Start(SimAt("127.0.87.3"));
    // The folder exists but this name was never written into it, so the update fails on the file
    // while the device is reachable.
    EXPECT_EQ(Session->DoUpdate(Folder.Path() + "/missing.s19", false, -1), PramixFW::FileNotFound);
    // 85 20 counts among the changing commands, so its absence shows that the failure came before
    // that write.
    EXPECT_TRUE(Sim->Requests("CMD 8520").empty());
    const TWriteOutcome& outcome = Session->Outcome();
    EXPECT_FALSE(outcome.Changed);
    EXPECT_EQ(outcome.FileSize, 0u);
    EXPECT_TRUE(outcome.FileSha256.empty());
    EXPECT_EQ(outcome.Verification, TVerification::None);
    EXPECT_EQ(outcome.Result, PramixFW::FileNotFound);
    EXPECT_EQ(outcome.ResultText, "File not found");
    // With no restart there is no firmware after, so the state is worded with the one read before.
    EXPECT_EQ(outcome.DeviceState, "unchanged, running firmware " + outcome.FirmwareBefore);
}

TEST_F(WriteOutcomeOverNetwork, AResetIsItsOwnOperationAndReadsTheFirmwareAfter) {
    Start(SimAt("127.0.87.4"));
    // DoReset is called on an opened device here, unlike DoUpdate and SetFlashVariables, which the
    // other tests call without this step.
    ASSERT_EQ(Session->OpenDevice(Session->Device().get(), true, true), PramixFW::NoError);
    EXPECT_EQ(Session->DoReset(-1, false), PramixFW::NoError);
    EXPECT_EQ(Sim->Requests("RESTART").size(), 1u);
    EXPECT_TRUE(VersionAskedAfterRestart());
    const TWriteOutcome& outcome = Session->Outcome();
    EXPECT_EQ(outcome.Operation, TWriteOperation::Reset);
    EXPECT_TRUE(outcome.Changed);
    EXPECT_TRUE(outcome.ResetDone);
    EXPECT_FALSE(outcome.FirmwareAfter.empty());
    // The simulated device was given no other version for after the restart, so both readings must
    // agree. That the second one is a fresh reading is shown by the version request after RESTART.
    EXPECT_EQ(outcome.FirmwareAfter, outcome.FirmwareBefore);
    EXPECT_EQ(outcome.Verification, TVerification::None);
}

TEST_F(WriteOutcomeOverNetwork, TheResetOfAConfigurationWriteBelongsToItsRecord) {
    Start(SimAt("127.0.87.5"));
    // A copy of what the session has read, so the fields not changed below keep the device's own
    // values.
    TPramix_FlashVariables record = Session->FlashVariables();
    record.NickName = "bench-7";
    // Both items are marked as changed, yet the record must list just the one that was written.
    record.Changed = PramixChanged::NickName | PramixChanged::Password;
    record.Password = 0x1234;
    EXPECT_EQ(Session->SetFlashVariables(true, record), PramixFW::NoError);
    // The write restarts the device once by itself. The record stays a Config one and takes over
    // the reset's results, instead of being replaced by a Reset record.
    EXPECT_EQ(Sim->Requests("RESTART").size(), 1u);
    const TWriteOutcome& outcome = Session->Outcome();
    EXPECT_EQ(outcome.Operation, TWriteOperation::Config);
    // The password cannot be written over the network.
    EXPECT_EQ(outcome.ConfigItems, std::vector<std::string>{"nick_name"});
    EXPECT_TRUE(outcome.Changed);
    EXPECT_TRUE(outcome.ResetDone);
    EXPECT_FALSE(outcome.FirmwareAfter.empty());
}

// The session's observer (the history) as the front ends set it: told once
// per outermost operation, before anything that changes the device is sent,
// and again with the completed record.
class TSeenRecords : public TWriteObserver {
public:
    // Keeps a reference, so the simulated device must outlive the observer. The fixture's order of
    // members sees to that for the session's share of it.
    explicit TSeenRecords(const TRunningSim& sim) : FSim(sim) {}
    void Started(const TWriteOutcome& o) override {
        std::size_t changing = 0;
        // Counts what the device has received so far, by the beginning of the request: "CMD 852"
        // covers both 8520 and 8525, "CMD 853" both 8530 and 8531. A start told too late gives a
        // number above 0 in the event's text.
        for (const char* prefix : {"CMD 852", "CMD 853", "CMD 855", "RESTART"})
            changing += FSim.Requests(prefix).size();
        Events.push_back(std::string("start ") + OperationName(o.Operation) + " after " +
                         std::to_string(changing) + " changing requests");
        // Copied during the call, so the tests see what was known at the start and not what the
        // record gained later.
        StartFile = o.FileName;
        StartAddress = o.Address;
    }
    void Completed(const TWriteOutcome& o) override {
        // The result is written as a number, so a success ends in 0, as in "end update 0".
        Events.push_back(std::string("end ") + OperationName(o.Operation) + " " +
                         std::to_string(o.Result));
        EXPECT_NE(o.EndMs, 0);
    }
    std::vector<std::string> Events;
    std::string StartFile;
    std::string StartAddress;

private:
    const TRunningSim& FSim;
};

struct TObservedCase {
    const char* name;
    const char* address;
    // A plain function pointer: the lambdas of the table convert to it only while they capture
    // nothing, so session and file come in as arguments.
    std::int32_t (*run)(TPramixFirmwareClass& session, const std::string& file);
    std::vector<std::string> events;
};

class WriteObserverTold : public WriteOutcomeOverNetwork,
                          public testing::WithParamInterface<TObservedCase> {};

TEST_P(WriteObserverTold, OfEachOperationBeforeItWritesAndWhenItEnds) {
    Start(SimAt(GetParam().address));
    const auto seen = std::make_shared<TSeenRecords>(*Sim);
    // Set once Start has done its reading, and before the operation runs, so that its start is
    // heard.
    Session->SetWriteObserver(seen);
    const std::string file = Folder.Write("app.s19", SRecordFileText(Application()));
    // The returned value is dropped, because the end event already carries the result.
    GetParam().run(*Session, file);
    // Compares the whole list, so a second pair of events from the reset inside an update or a
    // configuration write would fail the case.
    EXPECT_EQ(seen->Events, GetParam().events);
    // A dry run tells the observer nothing and leaves the address empty, so there is nothing to
    // compare.
    if (!seen->Events.empty()) {
        EXPECT_EQ(seen->StartAddress, GetParam().address) << "the device is known at the start";
    }
}

INSTANTIATE_TEST_SUITE_P(
    , WriteObserverTold,
    testing::Values(TObservedCase{"AnUpdateWithItsFile",
                                  "127.0.28.11",
                                  [](TPramixFirmwareClass& s, const std::string& file) {
                                      return s.DoUpdate(file, false, -1);
                                  },
                                  {"start update after 0 changing requests", "end update 0"}},
                    TObservedCase{"AConfigurationWriteWithItsReset",
                                  "127.0.28.12",
                                  [](TPramixFirmwareClass& s, const std::string&) {
                                      TPramix_FlashVariables record = s.FlashVariables();
                                      record.NickName = "bench-8";
                                      record.Changed = PramixChanged::NickName;
                                      return s.SetFlashVariables(true, record);
                                  },
                                  {"start config after 0 changing requests", "end config 0"}},
                    TObservedCase{"AReset",
                                  "127.0.28.13",
                                  [](TPramixFirmwareClass& s, const std::string&) {
                                      // As the front ends reset: on the opened device.
                                      EXPECT_EQ(s.OpenDevice(s.Device().get(), true, true),
                                                PramixFW::NoError);
                                      return s.DoReset(-1, false);
                                  },
                                  {"start reset after 0 changing requests", "end reset 0"}},
                    TObservedCase{"NotOfADryRun",
                                  "127.0.28.14",
                                  [](TPramixFirmwareClass& s, const std::string& file) {
                                      // Each case has a session of its own, so the switch does not
                                      // reach the others.
                                      s.FDryRun = true;
                                      return s.DoUpdate(file, false, -1);
                                  },
                                  {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(WriteOutcomeOverNetwork, TheObserverHearsOfTheFileAtTheStart) {
    Start(SimAt("127.0.28.15"));
    const auto seen = std::make_shared<TSeenRecords>(*Sim);
    Session->SetWriteObserver(seen);
    const std::string file = Folder.Write("app.s19", SRecordFileText(Application()));
    Session->DoUpdate(file, false, -1);
    EXPECT_EQ(seen->StartFile, file);
}

// The second byte decides for commands that begin with 85: 20, 25, 30, 31 and 50 change the
// device, 40, 42 and 45 do not. Bytes after it make no difference, as 85 25 69 shows, and a lone
// 85 without a second byte counts as not changing.
TEST(WriteRecorder, ChangingCommandsAreTheWritesAndRestarts) {
    const std::vector<std::pair<std::string, bool>> cases{
        {std::string("\x85\x20", 2), true},      {std::string("\x85\x30", 2), true},
        {std::string("\x85\x31", 2), true},      {std::string("\x85\x50", 2), true},
        {std::string("\x85\x25\x69", 3), true},  {std::string("\x85\x40", 2), false},
        {std::string("\x85\x42\x01", 3), false}, {std::string("\x85\x45\x69", 3), false},
        {std::string("\x81", 1), false},         {std::string("\x85", 1), false}};
    for (const auto& [command, changing] : cases)
        EXPECT_EQ(IsChangingCommand(command), changing) << command.size();
}

} // namespace

namespace {

// A plain ESP application image of one segment: the application
// description with `version`, then `size` more bytes of the segment.
std::string ESPAppImage(const std::string& version, std::size_t size) {
    TESPAppImageSpec layout;
    layout.Version = version;
    layout.ProjectName = "pramix";
    layout.HashAppended = false;
    // The description takes 256 bytes at the start of the segment, so a size of 64 gives a segment
    // of 320 bytes and 2000 gives 2256.
    layout.SegmentLengths = {static_cast<std::uint32_t>(256 + size)};
    return MakeESPAppImage(layout);
}

// Damages one copy of a good image at a time; whatever is wrong, the answer is an empty string and
// not an error.
TEST(ESPAppVersionOfAnImage, IsTheDescriptionsVersionOrNothing) {
    const std::string image = ESPAppImage("1.15", 64);
    EXPECT_EQ(ESPAppVersion(image), "1.15");
    std::string noMagic = image;
    noMagic[0] = '\xE8';
    EXPECT_EQ(ESPAppVersion(noMagic), "");
    std::string noDescription = image;
    // The image header takes 24 bytes and the segment header 8, so byte 32 is the first of the
    // description's magic word.
    noDescription[32] = 0;
    EXPECT_EQ(ESPAppVersion(noDescription), "");
    // The version field starts at byte 48, so a cut at 60 leaves its text "1.15" complete but the
    // field and the description unfinished, which is enough to get nothing.
    EXPECT_EQ(ESPAppVersion(image.substr(0, 60)), "");
    std::string unprintable = image;
    // Byte 49 is the second character of the version, the dot in "1.15".
    unprintable[49] = '\x01';
    EXPECT_EQ(ESPAppVersion(unprintable), "");
}

// What the firmware an ESP device reports after the update proves.
struct TESPAfterCase {
    const char* name;
    const char* address;
    std::string image;
    std::optional<std::int32_t> firmwareAfter; // none: it keeps reporting 1.14
    std::int32_t result;
    TVerification verification;
};

class WriteOutcomeOfAnESPUpdate : public WriteOutcomeOverNetwork,
                                  public testing::WithParamInterface<TESPAfterCase> {};

TEST_P(WriteOutcomeOfAnESPUpdate, ComparesTheFirmwareAfterWithTheImagesVersion) {
    const TESPAfterCase& c = GetParam();
    TSimOptions options = SimAt(c.address, TSimPeer::ESP);
    // The number 114 appears as "1.14" in the record's text, the same form as the version inside
    // the image; that makes the two comparable.
    options.Firmware = 114;
    options.FirmwareAfter = c.firmwareAfter;
    options.ProgramMs = 1;
    Start(options);
    EXPECT_EQ(Session->DoUpdate(Folder.Write("fw.bin", c.image), false, -1), c.result);
    // Holds for the failing case as well: the image arrived in full, and only the firmware
    // reported afterwards tells that it is not running.
    EXPECT_EQ(Sim->Device().EspProgrammed(), c.image);
    EXPECT_TRUE(ConnectedAfterRestart());
    const TWriteOutcome& outcome = Session->Outcome();
    EXPECT_EQ(outcome.Result, c.result);
    EXPECT_EQ(outcome.Verification, c.verification);
    EXPECT_NE(outcome.FirmwareBefore.find("1.14"), std::string::npos) << outcome.FirmwareBefore;
    if (c.result == PramixFW::ProgrammingFailed) {
        // Both firmwares named.
        EXPECT_NE(outcome.ResultText.find("old firmware " + outcome.FirmwareBefore),
                  std::string::npos)
            << outcome.ResultText;
        EXPECT_NE(outcome.ResultText.find("image's 1.15"), std::string::npos) << outcome.ResultText;
    }
}

// 115 matches the image's "1.15" and proves the update. A device still reporting 1.14 turns the
// same transfer into ProgrammingFailed. An image without a description has no version to compare
// with, so the update succeeds but its proof is NotPossible, although the firmware did change to
// 115.
INSTANTIATE_TEST_SUITE_P(
    Images, WriteOutcomeOfAnESPUpdate,
    testing::Values(TESPAfterCase{"RunsTheImage", "127.0.87.10", ESPAppImage("1.15", 2000), 115,
                                  PramixFW::NoError, TVerification::Version},
                    TESPAfterCase{"CameBackWithItsOldFirmware", "127.0.87.11",
                                  ESPAppImage("1.15", 2000), std::nullopt,
                                  PramixFW::ProgrammingFailed, TVerification::None},
                    TESPAfterCase{"ImageWithoutDescription", "127.0.87.12",
                                  ESPAppImageOfSize(3000, 2), 115, PramixFW::NoError,
                                  TVerification::NotPossible}),
    [](const auto& info) { return info.param.name; });

} // namespace

namespace {

// The switch restarts the device without sending it a file, so the record names a firmware after
// but neither a file nor a proof. No other version is set for after the restart, and the test asks
// just that one was read.
TEST_F(WriteOutcomeOverNetwork, AFactorySwitchNamesTheFirmwareItCameBackWith) {
    TSimOptions options = SimAt("127.0.87.13", TSimPeer::ESP);
    options.Firmware = 114;
    Start(options);
    EXPECT_EQ(Session->SwitchFactoryPartition(), PramixFW::NoError);
    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Factory);
    EXPECT_TRUE(ConnectedAfterRestart());
    const TWriteOutcome& outcome = Session->Outcome();
    EXPECT_EQ(outcome.Operation, TWriteOperation::Factory);
    EXPECT_TRUE(outcome.Changed);
    EXPECT_TRUE(outcome.ResetDone);
    EXPECT_EQ(outcome.DeviceFamily, "ESP");
    EXPECT_FALSE(outcome.FirmwareAfter.empty());
    EXPECT_EQ(outcome.Verification, TVerification::None);
    EXPECT_TRUE(outcome.FileName.empty());
}

} // namespace
