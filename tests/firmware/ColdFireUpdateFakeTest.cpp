// The ColdFire update of the session on a device object without a transport
// that records every command: what is sent before the programming command,
// and that refused files, refused routines and unconfirmed questions send
// nothing at all. (Such a device is never found again after a restart; the
// restart and its results are shown against the simulated device.)

#include "common/TempDir.h"
#include "device/FakeDevice.h"
#include "firmware/ColdFireTransfer.h"
#include "firmware/SRecordLines.h"
#include "firmware/SessionTestKit.h"

#include "device/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

using testing::_;
using testing::NiceMock;

// Starts the programming of the flash from staging; the tests look for it to tell whether an
// update got past the point where it only fills RAM.
const std::string StartProgramming("\x85\x30", 2);
// Runs the code loaded into RAM; here it is expected right after the timer routine.
const std::string RunRoutine("\x85\x32", 2);
// The last command after a canceled or failed transfer, sent by the clean-up.
const std::string Reset("\x85\x50", 2);

// Expected write command: two command bytes, four address bytes with the high byte first, then the
// data. With empty data it gives just the six-byte header, which the tests compare with the start
// of a longer command.
std::string Write(std::uint32_t address, const std::string& data) {
    return std::string("\x85\x20", 2) + BigEndian32(address) + data;
}

class ColdFireUpdateOnFakeDevice : public testing::Test {
protected:
    void SetUp() override {
        Device = std::make_shared<NiceMock<TFakeDevice>>(
            Log.ID(), TPramix_InterfaceKind::Pramix_CDC, TPramix_PeerType::ptColdfire);
        ON_CALL(*Device, OpenPort(_)).WillByDefault([this](std::string&) {
            ++Opens;
            Device->SetPortOpen(true);
            return true;
        });
        ON_CALL(*Device, ClosePort()).WillByDefault([this] {
            Device->SetPortOpen(false);
            return true;
        });
        Device->SetSerialNumberValue(0x00C0FFEE);
        auto environment = std::make_unique<TScriptedEnvironment>();
        Env = environment.get();
        Env->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
        Session = std::make_unique<TPramixFirmwareClass>(Log.ID(), std::move(environment));
        Session->FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                     TMessageKind kind) {
            Messages.push_back({text, kind});
        };
        Session->SetBaseDevice(Device);
        Session->FFirmwareVersion = 120;
        // The device answers no memory reads: the comparison before the
        // transfer is left out, so that the commands begin with the update's.
        Session->FForce = true;
        // The session is the device's only user; the update does not ask again.
        Device->ToolsBuffer().WriteAnsiString(std::string("\0\0\0\x02", 4) + std::string(12, '\0'));
        ASSERT_EQ(Session->CheckConnectedUser(), PramixFW::NoError);
        Device->Written.clear();
        Opens = 0;
    }
    std::string File(const std::vector<std::string>& lines) {
        return Folder.Write("update.s19", SRecordFileText(WithEndRecord(lines)));
    }
    bool HasMessage(const std::string& part) const {
        for (const TMessageRecord& m : Messages)
            if (m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }
    bool Sent(const std::string& command) const {
        return std::find(Device->Written.begin(), Device->Written.end(), command) !=
               Device->Written.end();
    }
    // The commands from the first write of the file on.
    std::vector<std::string> From(const std::string& first) const {
        auto at = std::find(Device->Written.begin(), Device->Written.end(), first);
        return {at, Device->Written.end()};
    }

    // Declared first and so destroyed last: the device and the session are built with its ID.
    TTestLog Log;
    TTempDir Folder;
    std::shared_ptr<NiceMock<TFakeDevice>> Device;
    TScriptedEnvironment* Env = nullptr;
    std::unique_ptr<TPramixFirmwareClass> Session;
    std::vector<TMessageRecord> Messages;
    int Opens = 0;
};

// Sixteen bytes as hex digits, each with a different value, so swapped or missing bytes are
// noticed.
const std::string Data16 = "00112233445566778899AABBCCDDEEFF";

// A file that must be refused, whether it is offered as a bootloader, and the code and message
// part expected.
struct TRefusedCase {
    const char* name;
    std::vector<std::string> lines;
    bool bootloader;
    std::int32_t result;
    const char* message;
};

class RefusedFile : public ColdFireUpdateOnFakeDevice,
                    public testing::WithParamInterface<TRefusedCase> {};

// The whole file is checked before the port is opened, so a fault in the last line still leaves
// the device untouched.
TEST_P(RefusedFile, EndsTheUpdateBeforeTheDeviceIsOpened) {
    const std::string file = File(GetParam().lines);
    EXPECT_EQ(Session->DoUpdate(file, GetParam().bootloader, -1), GetParam().result);
    EXPECT_TRUE(HasMessage(GetParam().message));
    EXPECT_TRUE(Device->Written.empty());
    EXPECT_EQ(Opens, 0);
}

// Some of the files begin with a good record, which would already have been sent if checking and
// sending went hand in hand. Sixteen bytes at 0x7FFF8 reach 0x80007 and leave the range by eight
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFile,
    testing::Values(TRefusedCase{"RecordAt0x2000AfterAGoodOne",
                                 {MakeSRecord(3, 0x4000, Data16), MakeSRecord(3, 0x2000, Data16)},
                                 false,
                                 -15,
                                 "No Firmware address: 0x00002000"},
                    TRefusedCase{"ApplicationRecordInABootloaderFile",
                                 {MakeSRecord(1, 0x0000, Data16), MakeSRecord(3, 0x4000, Data16)},
                                 true,
                                 -14,
                                 "No Bootloader address: 0x00004000"},
                    TRefusedCase{"RecordThatRunsPastTheRange",
                                 {MakeSRecord(3, 0x7FFF8, Data16)},
                                 false,
                                 -15,
                                 "Transmit canceled: Not a firmware file"},
                    TRefusedCase{
                        "ChecksumFaultInTheLastLine",
                        {MakeSRecord(3, 0x4000, Data16), MakeSRecord(3, 0x4010, Data16, 5)},
                        false,
                        -4,
                        "Line 2: Wrong checksum"},
                    TRefusedCase{"NoDataForTheRange",
                                 {MakeSRecord(0, 0, "4142"), MakeSRecord(3, 0x20000000, Data16)},
                                 false,
                                 -15,
                                 "holds no data"}),
    TCaseName());

// Folder.File only builds the path, so nothing exists under that name.
TEST_F(ColdFireUpdateOnFakeDevice, AMissingFileIsNotFound) {
    EXPECT_EQ(Session->DoUpdate(Folder.File("missing.s19"), false, -1), PramixFW::FileNotFound);
    EXPECT_TRUE(HasMessage("Error on opening file: "));
    EXPECT_EQ(Opens, 0);
}

// The permission is asked for at each update, so changing the environment between two runs of one
// session takes effect.
TEST_F(ColdFireUpdateOnFakeDevice, ThePlaceholderRoutineIsRefusedUnlessAllowed) {
    Env->Variables.clear();
    EXPECT_EQ(Session->DoUpdate(File({MakeSRecord(3, 0x4000, Data16)}), false, -1),
              PramixFW::InvalidParameter);
    // The refusal names the variable the user can set to supply a routine.
    EXPECT_TRUE(HasMessage("PRAMIX_SYSTEM_CODE_FILE"));
    EXPECT_TRUE(Device->Written.empty());
    EXPECT_EQ(Opens, 0);
    // Another value than 1 does not allow it either.
    Env->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "yes";
    EXPECT_EQ(Session->DoUpdate(File({MakeSRecord(3, 0x4000, Data16)}), false, -1),
              PramixFW::InvalidParameter);
    EXPECT_EQ(Opens, 0);
}

// The record at 0x7F030 lies in the configuration block, while the one at 0x4000 needs no
// question. A no must stop the whole update, not just leave out the record.
TEST_F(ColdFireUpdateOnFakeDevice, DataForTheConfigurationBlockIsWrittenOnlyAfterYes) {
    std::vector<std::string> questions;
    bool answer = false;
    // Captures by reference, so changing answer later changes the reply of the same callback.
    Session->FOnConfirm = [&](const std::string& text) {
        questions.push_back(text);
        return answer;
    };
    const std::string file =
        File({MakeSRecord(3, 0x4000, Data16), MakeSRecord(3, 0x7F030, Data16)});
    EXPECT_EQ(Session->DoUpdate(file, false, -1), PramixFW::Canceled);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("configuration block"), std::string::npos);
    EXPECT_TRUE(Device->Written.empty());
    EXPECT_EQ(Opens, 0);

    answer = true;
    // Set again so that the second run starts from the same version, whatever the first one left
    // in the field.
    Session->FFirmwareVersion = 120;
    // The result is not checked because this device is not found again after the restart; what
    // counts is what was sent.
    Session->DoUpdate(file, false, -1);
    // The earlier answer is not remembered: each update asks once.
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(Sent(Write(0x3007F030, Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                              0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}))));
}

// Goes through all checks and reports the plan, yet neither writes nor opens the port.
TEST_F(ColdFireUpdateOnFakeDevice, ADryRunChecksEverythingAndSendsNothing) {
    Session->FDryRun = true;
    EXPECT_EQ(Session->DoUpdate(File({MakeSRecord(3, 0x4000, Data16)}), false, -1),
              PramixFW::NoError);
    EXPECT_TRUE(HasMessage("Nothing was written to the device"));
    // The plan gives the range in flash addresses with an inclusive end: 16 bytes from 0x4000 end
    // at 0x400F.
    EXPECT_TRUE(HasMessage("stages 16 bytes of 1 records for 0x00004000 ... 0x0000400F in 1 "
                           "write commands"));
    EXPECT_TRUE(Device->Written.empty());
    EXPECT_EQ(Opens, 0);
}

TEST_F(ColdFireUpdateOnFakeDevice, ADryRunNamesTheGapsStagedAsErasedFlash) {
    Session->FDryRun = true;
    EXPECT_EQ(
        Session->DoUpdate(File({MakeSRecord(3, 0x4000, Data16), MakeSRecord(3, 0x4020, Data16)}),
                          false, -1),
        PramixFW::NoError);
    EXPECT_TRUE(HasMessage("in 2 write commands, and 16 bytes between the records as erased "
                           "flash (0xFF)."));
    EXPECT_TRUE(Device->Written.empty());
}

TEST_F(ColdFireUpdateOnFakeDevice, TheRoutineProgramsTheRangeOfTheCodeNotItsOwn) {
    std::string big;
    for (int i = 0; i < 130; ++i)
        big += IntToHex(static_cast<unsigned>(i), 2);
    const std::string file = File({MakeSRecord(0, 0, "4142"), MakeSRecord(3, 0x4000, big),
                                   MakeSRecord(3, 0x7FFF0, Data16),
                                   MakeSRecord(3, 0x20000000, Data16), MakeSRecord(7, 0x4000)});
    Session->DoUpdate(file, false, -1);
    const std::vector<std::string> sent = From(Write(0x30004000, std::string(64, '\xFF')));
    ASSERT_GE(sent.size(), 64u + 3u + 2u + 3u + 1u);
    // The checksum area first, then the record of 130 bytes in two commands
    // and the one at the top.
    for (std::uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(sent[i], Write(0x30004000 + i * 0x80, std::string(64, '\xFF'))) << i;
    EXPECT_EQ(sent[64].substr(0, 6), Write(0x30004000, "").substr(0, 6));
    EXPECT_EQ(sent[64].size(), 6u + 121u);
    EXPECT_EQ(sent[65].substr(0, 6), Write(0x30004079, ""));
    EXPECT_EQ(sent[65].size(), 6u + 9u);
    EXPECT_EQ(sent[66], Write(0x3007FFF0, Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})));
    // The gap between the two records staged as erased flash.
    std::size_t at = 67;
    for (std::uint32_t gap = 0x4082; gap < 0x7FFF0; gap += 121, ++at) {
        ASSERT_LT(at, sent.size());
        ASSERT_EQ(sent[at],
                  Write(0x30000000 | gap, std::string(std::min(121u, 0x7FFF0 - gap), '\xFF')))
            << gap;
    }
    ASSERT_GE(sent.size(), at + 6u);
    // The placeholder routine into RAM, without the region flag.
    EXPECT_EQ(sent[at].substr(0, 6), Write(0x2000F700, ""));
    EXPECT_EQ(sent[at + 1].substr(0, 6), Write(0x2000FBF0, ""));
    EXPECT_EQ(sent[at + 2], Write(0x2000F604, BigEndian32(0x30004000)));
    EXPECT_EQ(sent[at + 3], Write(0x2000F608, BigEndian32(0x3007FFFF)));
    EXPECT_EQ(sent[at + 4], Write(0x2000F60C, BigEndian32(0x00004000)));
    EXPECT_EQ(sent[at + 5], StartProgramming);
    // The staged range: the file's 146 bytes and the erased gap.
    EXPECT_TRUE(HasMessage("Transmitting user code finished: 0x07C000 (507904) Bytes"));
    // The count stays the staged bytes after the routine's transfer.
    EXPECT_EQ(Session->BytesTransmitted(), 507904u);
    EXPECT_FALSE(HasMessage("No Flash address"));
}

TEST_F(ColdFireUpdateOnFakeDevice, VerboseNamesTheSkippedRecord) {
    Session->FVerbose = true;
    Session->DoUpdate(File({MakeSRecord(3, 0x7FFF0, Data16), MakeSRecord(3, 0x20000000, Data16)}),
                      false, -1);
    EXPECT_TRUE(HasMessage("No Flash address: 0x20000000"));
}

// Clearing would touch 0x30004000 and above, which is outside the bootloader's part of staging, so
// the first command already carries file data.
TEST_F(ColdFireUpdateOnFakeDevice, ABootloaderIsNotPrecededByTheChecksumArea) {
    Session->DoUpdate(File({MakeSRecord(1, 0x0000, Data16)}), true, -1);
    ASSERT_FALSE(Device->Written.empty());
    EXPECT_EQ(Device->Written[0].substr(0, 6), Write(0x30000000, ""));
    EXPECT_FALSE(Sent(Write(0x30004000, std::string(64, '\xFF'))));
    EXPECT_TRUE(Sent(Write(0x2000F604, BigEndian32(0x30000000))));
    // The end follows the file and not the size of the bootloader range: 16 bytes from 0x30000000
    // end at 0x3000000F.
    EXPECT_TRUE(Sent(Write(0x2000F608, BigEndian32(0x3000000F))));
    EXPECT_TRUE(HasMessage("Transmitting bootloader code finished: 0x000010 (16) Bytes"));
}

// A firmware version and whether the timer routine has to be sent for it.
struct TTimerCase {
    const char* name;
    std::int32_t version;
    bool fix;
};

class TimerFix : public ColdFireUpdateOnFakeDevice,
                 public testing::WithParamInterface<TTimerCase> {};

// The session decides by the version it holds, so setting the field is enough to choose the path.
TEST_P(TimerFix, GoesBeforeTheTransferOnlyFor60To62) {
    Session->FFirmwareVersion = GetParam().version;
    Session->DoUpdate(File({MakeSRecord(3, 0x4000, Data16)}), false, -1);
    ASSERT_GE(Device->Written.size(), 2u);
    // Goes to 0x2000F700, the address where the flash routine is loaded later, so it has to run
    // before that load replaces it.
    const std::string fix =
        Write(0x2000F700,
              Bytes({0x4E, 0x56, 0x00, 0x00, 0x41, 0xF9, 0x40, 0x15, 0x00, 0x00, 0x30, 0x10,
                     0x02, 0x80, 0x00, 0x00, 0xFF, 0xF6, 0x30, 0x80, 0x4E, 0x5E, 0x4E, 0x75}));
    // Both commands must be there in this order, load and then run; the comparison with the flag
    // also proves that other versions get neither.
    EXPECT_EQ(Device->Written[0] == fix && Device->Written[1] == RunRoutine, GetParam().fix);
    EXPECT_EQ(HasMessage("Disable Timer Interrupt"), GetParam().fix);
    // With the two extra commands the clearing starts at index 2, otherwise it is the very first
    // command.
    EXPECT_EQ(Device->Written[GetParam().fix ? 2 : 0], Write(0x30004000, std::string(64, '\xFF')));
}

// 59 and 63 lie just outside the range on either side and guard its limits.
INSTANTIATE_TEST_SUITE_P(Versions, TimerFix,
                         testing::Values(TTimerCase{"Firmware59", 59, false},
                                         TTimerCase{"Firmware60", 60, true},
                                         TTimerCase{"Firmware61", 61, true},
                                         TTimerCase{"Firmware62", 62, true},
                                         TTimerCase{"Firmware63", 63, false}),
                         TCaseName());

// The records lie 0x100 apart, so each needs its own command and finishes one line: five advances
// mean five records staged.
TEST_F(ColdFireUpdateOnFakeDevice, CancelDuringTheUserCodeEndsWithoutProgrammingAndResets) {
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < 50; ++i)
        lines.push_back(MakeSRecord(3, 0x4000 + i * 0x100, Data16));
    // Progress may be reported in other phases too; the steps count only once the user code has
    // been announced.
    bool inUserCode = false;
    int steps = 0;
    // Replaces the callback of the fixture, so it has to keep filling Messages for HasMessage to
    // work.
    Session->FOnMessage = [&](TPramixFirmwareClass&, const std::string& text, TMessageKind kind) {
        Messages.push_back({text, kind});
        inUserCode = inUserCode || text == "Transmitting user code...";
    };
    Session->FOnProgress = [&](TPramixFirmwareClass& session, TProgressKind kind, std::int32_t,
                               const std::string&) {
        // The counter is raised only when the first two conditions hold, and comparing with
        // exactly 5 sets the cancel flag once.
        if (inUserCode && kind == pkAdvance && ++steps == 5)
            session.FCancel = true;
    };
    EXPECT_EQ(Session->DoUpdate(File(lines), false, -1), PramixFW::Canceled);
    EXPECT_FALSE(Sent(StartProgramming));
    EXPECT_FALSE(HasMessage("Transmitting user code finished"));
    EXPECT_TRUE(HasMessage("Canceled by user"));
    // Five records staged, then the clean-up reset.
    EXPECT_EQ(From(Write(0x30004000, std::string(64, '\xFF'))).size(), 64u + 5u + 1u);
    // The device still holds half-filled staging memory, and the reset comes last so that nothing
    // is sent to it afterwards.
    EXPECT_EQ(Device->Written.back(), Reset);
}

// The first 70 writes succeed: 64 clearing blocks and the records at 0x4000 to 0x4500. The 71st,
// for 0x4600, fails, and that address appears in the message.
TEST_F(ColdFireUpdateOnFakeDevice, ADeviceThatStopsAnsweringIsResetInTheCleanUp) {
    std::vector<std::string> attempts;
    ON_CALL(*Device, DeviceWrite(_)).WillByDefault([this, &attempts](const std::string& bytes) {
        // Noted before the failure is decided, so attempts also holds the commands that Written
        // lacks.
        attempts.push_back(bytes);
        if (attempts.size() > 70) {
            // The text set here is the reason the message has to show.
            Device->SetError(Pramix_Err_ConnectFailed, "device does not answer");
            return false;
        }
        Device->Written.push_back(bytes);
        return true;
    });
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < 20; ++i)
        lines.push_back(MakeSRecord(3, 0x4000 + i * 0x100, Data16));
    EXPECT_EQ(Session->DoUpdate(File(lines), false, -1), PramixFW::NoConnection);
    EXPECT_TRUE(HasMessage("Transmit canceled: device does not answer (at 0x00004600)"));
    EXPECT_FALSE(HasMessage("Transmitting user code finished"));
    // Searched in attempts, because a start command that failed would be missing from Written.
    EXPECT_EQ(std::count(attempts.begin(), attempts.end(), StartProgramming), 0);
    // The clean-up tries the reset even though the device has stopped answering, and a failure
    // there is reported by a message of its own.
    EXPECT_EQ(attempts.back(), Reset);
    EXPECT_TRUE(HasMessage("Reset failed: No connection"));
}

} // namespace

namespace {

// A cancel at each step of the update: until the programming command it
// stops the update before the next step and sends nothing but the clean-up
// reset (nothing at all before the device is opened); from the programming
// command on it is not taken.
struct TCancelCase {
    const char* name;
    // The start of the message at which Cancel is pressed; none: at the first
    // look for events (the read of the file).
    const char* at;
    bool opened;
    bool staged;     // writes into staging (85 20 with the region flag)
    bool routine;    // writes of the flash routine into RAM
    bool programmed; // 85 30 sent
};

class CancelAtStep : public ColdFireUpdateOnFakeDevice,
                     public testing::WithParamInterface<TCancelCase> {};

TEST_P(CancelAtStep, SendsOnlyWhatTheCleanUpNeeds) {
    bool startedWhenPressed = false;
    Session->FOnMessage = [&](TPramixFirmwareClass& session, const std::string& text,
                              TMessageKind kind) {
        Messages.push_back({text, kind});
        if (GetParam().at && text.rfind(GetParam().at, 0) == 0 && !session.FCancel) {
            session.FCancel = true;
            startedWhenPressed = session.ProgrammingStarted();
        }
    };
    bool looked = false;
    Session->FOnProcessEvents = [&] {
        if (!GetParam().at && !std::exchange(looked, true))
            Session->FCancel = true;
    };
    const std::int32_t result = Session->DoUpdate(
        File({MakeSRecord(3, 0x4000, Data16), MakeSRecord(3, 0x4100, Data16)}), false, -1);
    const auto any = [&](const std::string& prefix) {
        return std::any_of(Device->Written.begin(), Device->Written.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(Opens > 0, GetParam().opened);
    EXPECT_EQ(any(std::string("\x85\x20\x30", 3)), GetParam().staged);
    EXPECT_EQ(any(std::string("\x85\x20\x20\x00\xF7", 5)), GetParam().routine);
    EXPECT_EQ(Sent(StartProgramming), GetParam().programmed);
    EXPECT_EQ(startedWhenPressed, GetParam().programmed);
    if (GetParam().programmed) {
        EXPECT_NE(result, PramixFW::Canceled);
        return;
    }
    EXPECT_EQ(result, PramixFW::Canceled);
    if (GetParam().opened)
        EXPECT_EQ(Device->Written.back(), Reset) << "the clean-up reset";
    else
        EXPECT_TRUE(Device->Written.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CancelAtStep,
    testing::Values(
        TCancelCase{"DuringTheFileCheck", nullptr, false, false, false, false},
        TCancelCase{"BeforeTheDeviceIsOpened", "Update Firmware...", false, false, false, false},
        TCancelCase{"WhileTheChecksumRangeIsCleared", "Clearing RAM...", true, false, false, false},
        TCancelCase{"BeforeTheRoutine", "Transmitting user code finished", true, true, false,
                    false},
        TCancelCase{"AtTheProgrammingCommand", "Start programming...", true, true, true, true}),
    TCaseName());

} // namespace
