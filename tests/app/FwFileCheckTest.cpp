// pramix-fw's checks of the firmware file before any device is opened, and
// the inspect command: a file that could hang or flood the tool, a file cut
// short and a plain file that is no ESP application image never reach the
// device.

#include "app/FwFiles.h"
#include "app/FwInProcess.h"
#include "device/CaseName.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SRecordFile.h"
#include "firmware/SRecordLines.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace {

TFwRun RunFw(std::vector<std::string> arguments) {
    auto environment = RestartingDevices();
    environment->Variables["PRAMIX_ALLOW_PLACEHOLDER_ROUTINE"] = "1";
    return RunFwJson(WithLogin(std::move(arguments)), std::move(environment));
}

// A file of each kind that must be refused before the device is opened.
struct TRefusedFileCase {
    const char* name;
    const char* address;
    TSimPeer peer;
    std::function<std::string(TTempDir&)> file;
    std::int32_t result;
    const char* error; // part of the message
};

std::string Fifo(TTempDir& folder) {
    const std::string path = folder.File("fw.s19");
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::string Sparse(TTempDir& folder, std::uint64_t size) {
    const std::string path = folder.File("big.s19");
    std::ofstream(path) << "S0030000FC\n";
    std::filesystem::resize_file(path, size);
    return path;
}

// An application file cut at a line boundary: no S7 record.
std::string CutShort(TTempDir& folder) {
    return folder.Write("cut.s19", SRecordFileText({MakeSRecord(0, 0, "41505000"),
                                                    MakeSRecord(3, 0x4000, "00112233")}));
}

class FwRefusedFile : public testing::TestWithParam<TRefusedFileCase> {};

TEST_P(FwRefusedFile, NeverOpensTheDevice) {
    TRunningSim sim(SimAt(GetParam().address, GetParam().peer));
    TTempDir folder;
    const TFwRun run = RunFw({"update", GetParam().file(folder), GetParam().address});
    EXPECT_TRUE(sim.Requests("CONNECT").empty());
    EXPECT_TRUE(sim.Requests("CMD").empty());
    EXPECT_EQ(run.Answer["result"], GetParam().result) << run.Errors;
    // A file that is no firmware file is the user's error.
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    EXPECT_NE(run.Errors.find(GetParam().error), std::string::npos) << run.Errors;
}

INSTANTIATE_TEST_SUITE_P(
    Files, FwRefusedFile,
    testing::Values(TRefusedFileCase{"Fifo", "127.0.13.80", TSimPeer::ColdFire, Fifo,
                                     PramixFW::FileNotFound, "is not a regular file (a FIFO)"},
                    TRefusedFileCase{"DevZero", "127.0.13.81", TSimPeer::ColdFire,
                                     [](TTempDir&) { return std::string("/dev/zero"); },
                                     PramixFW::FileNotFound, "is not a regular file (a device)"},
                    TRefusedFileCase{"Folder", "127.0.13.82", TSimPeer::ESP,
                                     [](TTempDir& f) { return f.Path(); }, PramixFW::FileNotFound,
                                     "is not a regular file (a folder)"},
                    TRefusedFileCase{"SparseTwoGiB", "127.0.13.83", TSimPeer::ColdFire,
                                     [](TTempDir& f) { return Sparse(f, std::uint64_t{2} << 30); },
                                     PramixFW::NotAFirmwareFile,
                                     "is larger than any firmware file can be"},
                    TRefusedFileCase{"SRecordAboveItsBound", "127.0.13.84", TSimPeer::ColdFire,
                                     [](TTempDir& f) { return Sparse(f, LargestSRecordFile + 1); },
                                     PramixFW::NotAFirmwareFile,
                                     "is larger than any S-record file of the device can be"},
                    TRefusedFileCase{"CutShort", "127.0.13.85", TSimPeer::ColdFire, CutShort,
                                     PramixFW::FormatError, "it is cut short"},
                    TRefusedFileCase{"TextForAnESPDevice", "127.0.13.86", TSimPeer::ESP,
                                     [](TTempDir& f) {
                                         return f.Write("passwd", "root:x:0:0::/root:/bin/sh\n");
                                     },
                                     PramixFW::NotAFirmwareFile,
                                     "Neither an S-record file nor an ESP application image"}),
    TCaseName());

// --force sends a plain file of another layout as it is.
TEST(FwForcedImage, IsSentToTheESPDevice) {
    TSimOptions options = SimAt("127.0.13.87", TSimPeer::ESP);
    options.ProgramMs = 1;
    TRunningSim sim(options);
    TTempDir folder;
    const std::string other(3000, '\x33');
    const TFwRun run =
        RunFw({"update", "--force", folder.Write("other.bin", other), "127.0.13.87"});
    EXPECT_TRUE(sim.Device().EspProgrammed() == other) << run.Errors;
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
}

// An ESP device that runs the image's version is left as it is, unless
// --force.
TEST(FwUnchangedImage, SendsNothingUnlessForced) {
    for (const bool force : {false, true}) {
        TSimOptions options = SimAt(force ? "127.0.13.88" : "127.0.13.89", TSimPeer::ESP);
        options.Firmware = 114;
        options.ProgramMs = 1;
        TRunningSim sim(options);
        TTempDir folder;
        TESPAppImageSpec layout;
        layout.Version = "1.14";
        const std::string image = MakeESPAppImage(layout);
        std::vector<std::string> arguments{"update", folder.Write("fw.bin", image),
                                           options.Address};
        if (force)
            arguments.insert(arguments.begin() + 1, "--force");
        const TFwRun run = RunFw(arguments);
        EXPECT_EQ(sim.Requests("BLK").empty(), !force) << force;
        EXPECT_EQ(sim.Device().EspProgrammed() == image, force) << force;
        EXPECT_EQ(run.Answer["result"], force ? PramixFW::NoError : PramixFW::FlashUnchanged)
            << run.Errors;
        EXPECT_EQ(run.ExitCode, FwExitSuccess);
    }
}

} // namespace
