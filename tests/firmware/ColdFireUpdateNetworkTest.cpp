// The ColdFire update of the session against a simulated network device on
// loopback: what its flash holds afterwards, the verification, and the
// restarts that do not happen. Pings follow a script; sleeps are short.

#include "device/CaseName.h"
#include "firmware/ColdFireTransfer.h"
#include "firmware/SRecordLines.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include "common/TempDir.h"
#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

// An application of 16-byte records from 0x4000, one record at the top of
// the range and one in RAM that is skipped.
struct TApplication {
    std::vector<std::string> lines;
    std::string low;  // the bytes from 0x4000
    std::string high; // the bytes from 0x7FFF0
};

TApplication MakeApplication(std::size_t records) {
    TApplication app;
    app.lines.push_back(MakeSRecord(0, 0, "41505000"));
    for (std::size_t i = 0; i < records; ++i) {
        const std::string data = TestPattern(16, static_cast<int>(i));
        app.lines.push_back(
            MakeSRecord(3, 0x4000 + static_cast<std::uint32_t>(i) * 16, HexDigits(data)));
        app.low += data;
    }
    app.high = TestPattern(16, 999);
    app.lines.push_back(MakeSRecord(3, 0x7FFF0, HexDigits(app.high)));
    app.lines.push_back(MakeSRecord(3, 0x20000000, HexDigits(TestPattern(16, 5))));
    app.lines.push_back(MakeSRecord(7, 0x4000));
    return app;
}

// `records` 16-byte records from 0x4000 without a gap.
std::vector<std::string> ContiguousApplication(std::size_t records) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < records; ++i)
        lines.push_back(MakeSRecord(3, 0x4000 + static_cast<std::uint32_t>(i) * 16,
                                    HexDigits(TestPattern(16, static_cast<int>(i)))));
    return lines;
}

// The memory reads of a request log: first address and the one after the last.
std::vector<std::pair<std::uint32_t, std::uint32_t>>
MemoryReads(const std::vector<std::string>& requests) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
    for (const std::string& line : requests)
        if (line.rfind("CMD 8540", 0) == 0 && line.size() == 18) {
            const auto first =
                static_cast<std::uint32_t>(std::stoul(line.substr(8, 8), nullptr, 16));
            reads.push_back({first, first + static_cast<std::uint32_t>(
                                                std::stoul(line.substr(16, 2), nullptr, 16))});
        }
    return reads;
}

class ColdFireUpdateOverNetwork : public testing::Test {
protected:
    void Start(TSimOptions options) {
        Sim = std::make_unique<TRunningSim>(options);
        auto environment = std::make_unique<TQuickEnvironment>();
        Env = environment.get();
        Env->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
        // Gone at the first ping after the restart, back at the next one.
        Env->Answer = [](const std::string&, int n) { return n != 1; };
        Session = std::make_unique<TPramixFirmwareClass>(0, std::move(environment));
        Session->FOnMessage = [this](TPramixFirmwareClass&, const std::string& text,
                                     TMessageKind kind) {
            Messages.push_back({text, kind});
        };
        Device = std::make_shared<TPramix_NetworkDevice>(0, 1, options.Address, "");
        Session->SetBaseDevice(Device);
        std::string error;
        ASSERT_EQ(Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
    }
    std::string File(const std::vector<std::string>& lines) {
        return Folder.Write("app.s19", SRecordFileText(WithEndRecord(lines)));
    }
    std::string Flash(std::uint32_t first, std::size_t size) const {
        return Sim->Device().Flash().substr(first, size);
    }
    bool HasMessage(const std::string& part) const {
        for (const TMessageRecord& m : Messages)
            if (m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }

    TTempDir Folder;
    std::unique_ptr<TRunningSim> Sim;
    TQuickEnvironment* Env = nullptr;
    std::unique_ptr<TPramixFirmwareClass> Session;
    std::shared_ptr<TPramix_NetworkDevice> Device;
    std::vector<TMessageRecord> Messages;
};

TEST_F(ColdFireUpdateOverNetwork, TheApplicationLandsInFlashAndIsVerified) {
    Start(SimAt("127.0.24.10"));
    const TApplication app = MakeApplication(300);
    EXPECT_EQ(Session->DoUpdate(File(app.lines), false, -1), PramixFW::NoError);
    EXPECT_TRUE(Flash(0x4000, app.low.size()) == app.low);
    EXPECT_TRUE(Flash(0x7FFF0, 16) == app.high);
    // The skipped RAM record did not reach the device.
    EXPECT_NE(Sim->Device().Ram().substr(0, 16), TestPattern(16, 5));
    EXPECT_TRUE(Session->Verified());
    EXPECT_TRUE(HasMessage("Programming finished"));
    EXPECT_TRUE(HasMessage("Verify successful"));
    EXPECT_FALSE(Device->PortOpen());
}

TEST_F(ColdFireUpdateOverNetwork, AFlashThatDiffersFromTheFileFailsTheVerification) {
    TSimOptions options = SimAt("127.0.24.11");
    // The routine reports that it failed and leaves flash as it was; an
    // application does not tell, it restarts.
    options.ProgramStatus = 0x30;
    Start(options);
    const std::string before = Flash(0x4000, 16);
    const TApplication app = MakeApplication(20);
    EXPECT_EQ(Session->DoUpdate(File(app.lines), false, -1), PramixFW::ProgrammingFailed);
    EXPECT_EQ(Flash(0x4000, 16), before);
    EXPECT_FALSE(Session->Verified());
    EXPECT_TRUE(HasMessage("Verify failed at 0x00004000: device 0x"));
}

// Without the read-back nothing can tell: the routine's status is gone with
// the application's restart. The outcome says so instead of a plain success.
TEST_F(ColdFireUpdateOverNetwork, WithoutVerificationAFailedProgrammingIsNotASuccess) {
    TSimOptions options = SimAt("127.0.24.19");
    options.ProgramStatus = 0x30;
    Start(options);
    const std::string before = Flash(0x4000, 16);
    Session->FVerify = false;
    const std::size_t reads = Sim->Requests("CMD 8540").size();
    const TApplication app = MakeApplication(20);
    const std::int32_t result = Session->DoUpdate(File(app.lines), false, -1);
    EXPECT_EQ(Flash(0x4000, 16), before);
    EXPECT_EQ(Sim->Requests("CMD 8540").size(), reads);
    EXPECT_EQ(result, PramixFW::NoError);
    EXPECT_EQ(Session->Outcome().Verification, TVerification::NotPossible);
    EXPECT_NE(Session->Outcome().VerificationNote.find("programming status cannot be read"),
              std::string::npos);
    EXPECT_TRUE(HasMessage("Programmed, not verified: "));
    EXPECT_FALSE(Session->Verified());
}

TEST_F(ColdFireUpdateOverNetwork, ADeviceThatDoesNotRestartKeepsItsObjectAndGetsTheReset) {
    Start(SimAt("127.0.24.12"));
    // The device never drops off the network.
    Env->Answer = [](const std::string&, int) { return true; };
    const TApplication app = MakeApplication(4);
    EXPECT_EQ(Session->DoUpdate(File(app.lines), false, -1), PramixFW::NoReset);
    EXPECT_TRUE(HasMessage("No reset, send command"));
    EXPECT_EQ(Session->Device(), Device);
    // Once after programming by itself, once by the reset command.
    EXPECT_EQ(Sim->Requests("RESTART").size(), 2u);
    EXPECT_FALSE(Session->Verified());
}

TEST_F(ColdFireUpdateOverNetwork, ADeviceThatStopsAnsweringMidTransferIsLeftUnprogrammed) {
    Start(SimAt("127.0.24.13"));
    const std::string before = Flash(0x4000, 0x1000);
    bool inUserCode = false;
    int steps = 0;
    Session->FOnMessage = [&](TPramixFirmwareClass&, const std::string& text, TMessageKind kind) {
        Messages.push_back({text, kind});
        inUserCode = inUserCode || text == "Transmitting user code...";
    };
    Session->FOnProgress = [&](TPramixFirmwareClass&, TProgressKind kind, std::int32_t,
                               const std::string&) {
        if (inUserCode && kind == pkAdvance && ++steps == 3)
            Sim->Port().Stop();
    };
    const TApplication app = MakeApplication(200);
    const std::int32_t result = Session->DoUpdate(File(app.lines), false, -1);
    EXPECT_LT(result, 0);
    EXPECT_TRUE(HasMessage("Transmit canceled: "));
    EXPECT_FALSE(HasMessage("Start programming..."));
    // The clean-up still tries to reset the device.
    EXPECT_TRUE(HasMessage("Reset Pramix device..."));
    EXPECT_TRUE(Flash(0x4000, 0x1000) == before);
    EXPECT_FALSE(Device->PortOpen());
}

// A file that gives the device a new address in its configuration block:
// the device drops off at its old address and comes back at the new one
// only, where it is verified.
TEST_F(ColdFireUpdateOverNetwork, TheDeviceIsLookedForAndVerifiedAtTheAddressOfTheFile) {
    Start(SimAt("127.0.24.15"));
    std::vector<std::string> pinged;
    std::unique_ptr<TRunningSim> moved;
    Env->Answer = [&](const std::string& address, int) {
        pinged.push_back(address);
        if (address != "127.0.24.66")
            return false;
        if (!moved) {
            const std::string flash = Sim->Device().Flash();
            Sim->Port().Stop();
            moved = std::make_unique<TRunningSim>(SimAt(address));
            moved->Device().SetFlash(flash);
        }
        return true;
    };
    TApplication app = MakeApplication(4);
    // The address field of the block at 0x7F000 + 52.
    app.lines.insert(app.lines.end() - 1, MakeSRecord(3, 0x7F034, "7F001842"));
    Session->FOnConfirm = [](const std::string&) { return true; }; // overwrite the block

    EXPECT_EQ(Session->DoUpdate(File(app.lines), false, -1), PramixFW::NoError);

    EXPECT_EQ(Flash(0x7F034, 4), std::string("\x7F\x00\x18\x42", 4));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->Requests("CMD 8540").empty()) << "read back at the new address";
    EXPECT_EQ(Session->Outcome().Verification, TVerification::ReadBack);
    ASSERT_FALSE(pinged.empty());
    EXPECT_EQ(pinged.front(), "127.0.24.15"); // gone from the old address
    EXPECT_EQ(pinged.back(), "127.0.24.66");  // back at the new one
    EXPECT_EQ(Session->FLastIP, "127.0.24.66");
    EXPECT_TRUE(HasMessage("The file gives the device the address 127.0.24.66"));
    EXPECT_FALSE(HasMessage("No reset"));
    EXPECT_EQ(Sim->Requests("RESTART").size(), 1u);
}

// The device drops the data connection in the third step of the transfer;
// `cancel` then also cancels the update, whose clean-up resets the device.
struct TDropCase {
    const char* name;
    const char* address;
    bool cancel;
    std::int32_t result;
};

class DataConnectionLostMidUpdate : public ColdFireUpdateOverNetwork,
                                    public testing::WithParamInterface<TDropCase> {};

TEST_P(DataConnectionLostMidUpdate, TheNextCommandRegistersAgainFirst) {
    Start(SimAt(GetParam().address));
    const std::string before = Flash(0x4000, 0x1000);
    bool inUserCode = false;
    int steps = 0;
    bool lost = false;
    Session->FOnMessage = [&](TPramixFirmwareClass&, const std::string& text, TMessageKind kind) {
        Messages.push_back({text, kind});
        inUserCode = inUserCode || text == "Transmitting user code...";
    };
    Session->FOnProgress = [&](TPramixFirmwareClass&, TProgressKind kind, std::int32_t,
                               const std::string&) {
        if (!inUserCode || kind != pkAdvance || ++steps != 3)
            return;
        Sim->Port().DropDataConnections();
        lost = WaitUntil([&] { return Device->RegistrationLost(); }, 5000);
        Session->FCancel = GetParam().cancel;
    };
    const TApplication app = MakeApplication(40);
    const std::size_t connects = Sim->Requests("CONNECT").size();

    EXPECT_EQ(Session->DoUpdate(File(app.lines), false, -1), GetParam().result);

    ASSERT_TRUE(lost);
    // The tool's DISCONN for the lost connection during the staging writes,
    // and a fresh registration as the very next request.
    const std::vector<std::string> all = Sim->Device().Requests();
    const auto staging = std::find_if(
        all.begin(), all.end(), [](const std::string& r) { return r.rfind("CMD 852030", 0) == 0; });
    const auto disconn = std::find_if(
        staging, all.end(), [](const std::string& r) { return r.rfind("DISCONN", 0) == 0; });
    ASSERT_LT(disconn + 1, all.end());
    EXPECT_EQ(disconn[1].substr(0, 7), "CONNECT");
    EXPECT_GT(Sim->Requests("CONNECT").size(), connects + 2);
    EXPECT_EQ(Sim->Requests("RESTART").size(), 1u);
    EXPECT_TRUE(Session->FResetDone);
    EXPECT_TRUE(Session->Outcome().ResetDone);
    if (GetParam().cancel) {
        EXPECT_TRUE(Flash(0x4000, 0x1000) == before);
        EXPECT_TRUE(HasMessage("Clean-up reset done: the device was reset and is running"));
    } else {
        EXPECT_TRUE(Flash(0x4000, app.low.size()) == app.low);
        EXPECT_TRUE(Session->Verified());
    }
    EXPECT_FALSE(Device->PortOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DataConnectionLostMidUpdate,
    testing::Values(TDropCase{"TheUpdateGoesOn", "127.0.24.16", false, PramixFW::NoError},
                    TDropCase{"TheCleanUpResetArrives", "127.0.24.17", true, PramixFW::Canceled}),
    TCaseName());

// A canceled update whose clean-up reset the device refuses: the cancel
// stays the result, and the record says that the device was not reset.
TEST_F(ColdFireUpdateOverNetwork, ARefusedCleanUpResetIsShownAndTheUpdatesResultStays) {
    TSimOptions options = SimAt("127.0.24.18");
    options.RefuseReset = "li";
    Start(options);
    Session->FOnProgress = [this](TPramixFirmwareClass&, TProgressKind kind, std::int32_t,
                                  const std::string&) {
        if (kind == pkAdvance && Session->BytesTransmitted() > 0)
            Session->FCancel = true;
    };

    EXPECT_EQ(Session->DoUpdate(File(MakeApplication(40).lines), false, -1), PramixFW::Canceled);

    EXPECT_EQ(Sim->Requests("CMD 8550").size(), 1u);
    EXPECT_EQ(Sim->Requests("RESTART").size(), 0u);
    EXPECT_FALSE(Session->FResetDone);
    EXPECT_FALSE(Session->Outcome().ResetDone);
    EXPECT_TRUE(HasMessage("No reset: the device refused the reset command (answer \"li\")"));
    EXPECT_TRUE(HasMessage("Clean-up reset failed: "));
}

TEST_F(ColdFireUpdateOverNetwork, ADryRunLeavesTheDeviceAsItWas) {
    Start(SimAt("127.0.24.14"));
    Session->FDryRun = true;
    const std::string before = Sim->Device().Flash();
    const std::size_t requests = Sim->Device().Requests().size();
    const TApplication app = MakeApplication(8);
    EXPECT_EQ(Session->DoUpdate(File(app.lines), false, -1), PramixFW::NoError);
    EXPECT_TRUE(Sim->Device().Flash() == before);
    // Only the question for the other users went to the device.
    const std::vector<std::string> all = Sim->Device().Requests();
    const std::vector<std::string> during(all.begin() + static_cast<std::ptrdiff_t>(requests),
                                          all.end());
    EXPECT_EQ(std::count(during.begin(), during.end(), "CMD 854201"), 1);
    for (const std::string& request : during)
        EXPECT_EQ(request.rfind("CMD 8520", 0), std::string::npos) << request;
    EXPECT_TRUE(HasMessage("Nothing was written to the device"));
}

TEST_F(ColdFireUpdateOverNetwork, ADeviceThatAnswersOneReadPerBlockIsVerifiedOneAtATime) {
    TSimOptions options = SimAt("127.0.24.23");
    options.OneReadPerBlock = true;
    Start(options);
    const std::vector<std::string> lines = ContiguousApplication(100);
    Session->FForce = true; // one comparison is enough: the verification's
    EXPECT_EQ(Session->DoUpdate(File(lines), false, -1), PramixFW::NoError);
    EXPECT_TRUE(Session->Verified());
    EXPECT_TRUE(HasMessage("Verify successful: 1600 bytes equal the file"));
    // Reads were sent in flight and lost, then read again one at a time.
    EXPECT_FALSE(Sim->Requests("READ LOST").empty());
    EXPECT_EQ(Flash(0x4000, 16), TestPattern(16, 0));
}

// A device whose send ring overflows all the same (one far smaller than the
// reads in flight) clears it: the answers in flight are lost, and the
// read-back goes on one read at a time and compares every byte.
TEST_F(ColdFireUpdateOverNetwork, ADeviceWhoseSendRingOverflowsIsVerifiedOneAtATime) {
    TSimOptions options = SimAt("127.0.24.27");
    options.SendRingBytes = 600;
    Start(options);
    const std::vector<std::string> lines = ContiguousApplication(100);
    Session->FForce = true;
    EXPECT_EQ(Session->DoUpdate(File(lines), false, -1), PramixFW::NoError);
    EXPECT_FALSE(Sim->Requests("SEND RING OVERFLOW").empty());
    std::string written;
    for (int i = 0; i < 100; ++i)
        written += TestPattern(16, i);
    EXPECT_TRUE(Flash(0x4000, written.size()) == written);
    EXPECT_TRUE(Session->Verified());
    EXPECT_TRUE(HasMessage("Verify successful: 1600 bytes equal the file"));
    // After the reads in flight, every read alone, from the first address on.
    std::vector<std::uint32_t> alone;
    const auto reads = MemoryReads(Sim->Device().Requests());
    for (std::size_t i = reads.size() - 7; i < reads.size(); ++i)
        alone.push_back(reads[i].first);
    EXPECT_EQ(alone,
              (std::vector<std::uint32_t>{0x4000, 0x40FF, 0x41FE, 0x42FD, 0x43FC, 0x44FB, 0x45FA}));
}

TEST_F(ColdFireUpdateOverNetwork, ThePasswordBytesAreNeverReadAndTheOutcomeSaysSo) {
    Start(SimAt("127.0.24.24"));
    Session->FOnConfirm = [](const std::string&) { return true; };
    std::string block = TestPattern(0x50, 7);
    block.replace(0x34, 4, std::string("\x7F\x00\x18\x18", 4)); // the device keeps its address
    const std::string file = File({MakeSRecord(3, 0x7F000, HexDigits(block))});
    EXPECT_EQ(Session->DoUpdate(file, false, -1), PramixFW::NoError);
    EXPECT_EQ(Flash(0x7F000, 0x50), block);
    const auto reads = MemoryReads(Sim->Device().Requests());
    ASSERT_FALSE(reads.empty());
    for (const auto& [first, end] : reads)
        EXPECT_TRUE(end <= 0x7F04C || first >= 0x7F050) << std::hex << first << " " << end;
    EXPECT_TRUE(Session->Verified());
    EXPECT_EQ(Session->Outcome().Verification, TVerification::ReadBack);
    EXPECT_NE(Session->Outcome().VerificationNote.find("0x0007F04C"), std::string::npos);
}

TEST_F(ColdFireUpdateOverNetwork, TheGapsBetweenTheRecordsHoldErasedFlash) {
    Start(SimAt("127.0.24.25"));
    const std::string first = TestPattern(16, 1);
    const std::string second = TestPattern(16, 2);
    const std::string file =
        File({MakeSRecord(3, 0x4000, HexDigits(first)), MakeSRecord(3, 0x4400, HexDigits(second))});
    EXPECT_EQ(Session->DoUpdate(file, false, -1), PramixFW::NoError);
    EXPECT_EQ(Flash(0x4000, 16), first);
    EXPECT_TRUE(Flash(0x4010, 0x3F0) == std::string(0x3F0, '\xFF'));
    EXPECT_EQ(Flash(0x4400, 16), second);
    EXPECT_TRUE(HasMessage("Verify successful: 1040 bytes equal the file"));
}

TEST_F(ColdFireUpdateOverNetwork, TheVerificationCountsItsBytesAsTheTransferDoes) {
    Start(SimAt("127.0.24.26"));
    bool verifying = false;
    std::vector<std::uint32_t> counts; // at each progress step of the verification
    Session->FOnMessage = [&](TPramixFirmwareClass&, const std::string& text, TMessageKind) {
        verifying = text == "Verifying flash..." || (verifying && text.rfind("Verify", 0) != 0);
    };
    Session->FOnProgress = [&](TPramixFirmwareClass& session, TProgressKind kind, std::int32_t,
                               const std::string&) {
        if (verifying && kind == pkAdvance)
            counts.push_back(session.BytesTransmitted());
    };
    Session->FForce = true;
    EXPECT_EQ(Session->DoUpdate(File(ContiguousApplication(100)), false, -1), PramixFW::NoError);
    ASSERT_EQ(counts.size(), 7u);
    EXPECT_EQ(counts.front(), 255u);
    EXPECT_EQ(counts.back(), 1600u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

struct TRerunCase {
    const char* name;
    const char* address;
    bool force;
    bool verify;
    std::int32_t result;
    bool written;
};

class ColdFireUpdateRerun : public ColdFireUpdateOverNetwork,
                            public testing::WithParamInterface<TRerunCase> {};

TEST_P(ColdFireUpdateRerun, OfAFileTheDeviceHoldsWritesNothingUnlessForced) {
    Start(SimAt(GetParam().address));
    const std::string file = File(ContiguousApplication(300));
    ASSERT_EQ(Session->DoUpdate(file, false, -1), PramixFW::NoError);
    const std::size_t before = Sim->Device().Requests().size();
    Session->FForce = GetParam().force;
    Session->FVerify = GetParam().verify;
    // A device that restarts is gone at the first ping of this run.
    Env->Answer = [gone = true](const std::string&, int) mutable {
        return !std::exchange(gone, false);
    };
    std::string error;
    ASSERT_EQ(Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError) << error;
    EXPECT_EQ(Session->DoUpdate(file, false, -1), GetParam().result);
    const std::vector<std::string> all = Sim->Device().Requests();
    std::size_t writes = 0;
    for (std::size_t i = before; i < all.size(); ++i)
        for (const char* command : {"CMD 8520", "CMD 8530", "CMD 8532"})
            if (all[i].rfind(command, 0) == 0)
                ++writes;
    EXPECT_EQ(writes > 0, GetParam().written) << writes;
    EXPECT_EQ(Session->Outcome().Changed, GetParam().written);
    EXPECT_EQ(HasMessage("The device already holds this firmware"), !GetParam().written);
    EXPECT_EQ(Session->Verified(), GetParam().verify);
}

INSTANTIATE_TEST_SUITE_P(Options, ColdFireUpdateRerun,
                         testing::Values(TRerunCase{"Unchanged", "127.0.24.20", false, true,
                                                    PramixFW::FlashUnchanged, false},
                                         TRerunCase{"Forced", "127.0.24.21", true, true,
                                                    PramixFW::NoError, true},
                                         TRerunCase{"NotVerified", "127.0.24.22", false, false,
                                                    PramixFW::NoError, true}),
                         TCaseName());

} // namespace
