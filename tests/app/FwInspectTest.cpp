// pramix-fw inspect: what the tool knows of a firmware file without a
// device, as one JSON object (its own keys, not a write's outcome).

#include "app/FwInProcess.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SRecordLines.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// An application file cut at a line boundary: no S7 record.
std::string CutShort(TTempDir& folder) {
    return folder.Write("cut.s19", SRecordFileText({MakeSRecord(0, 0, "41505000"),
                                                    MakeSRecord(3, 0x4000, "00112233")}));
}

TEST(FwInspect, AnSRecordFileShowsItsRangesHeaderAndFit) {
    TTempDir folder;
    const std::string file = folder.Write(
        "app.s19", SRecordFileText({MakeSRecord(0, 0, "41500A01"), MakeSRecord(3, 0x4000, "0011"),
                                    MakeSRecord(3, 0x4002, "2233"), MakeSRecord(3, 0x7F000, "44"),
                                    MakeSRecord(7, 0x4000)}));
    const TFwRun run = RunFwJson({"inspect", file}, nullptr);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(run.Answer["kind"], "S-record");
    EXPECT_EQ(run.Answer["records"], 3);
    EXPECT_EQ(run.Answer["ranges"], "0x00004000-0x00004003, 0x0007F000-0x0007F000");
    EXPECT_EQ(run.Answer["header"], "AP\\x0A\\x01");
    EXPECT_EQ(run.Answer["configuration_block"], "yes");
    EXPECT_EQ(run.Answer["fits"], "application");
    EXPECT_EQ(run.Answer["file_size"], std::filesystem::file_size(file));
    EXPECT_EQ(run.Answer["file_sha256"].get<std::string>().size(), 64u);
}

TEST(FwInspect, AnESPImageShowsItsHeaderAndDescription) {
    TTempDir folder;
    TESPAppImageSpec spec;
    spec.Version = "1.15";
    spec.ProjectName = "plv2";
    const std::string image = MakeESPAppImage(spec);
    const TFwRun run = RunFwJson({"inspect", folder.Write("fw.bin", image)}, nullptr);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(run.Answer["kind"], "ESP image");
    EXPECT_EQ(run.Answer["chip"], "ESP32");
    EXPECT_EQ(run.Answer["segment_count"], 2);
    EXPECT_EQ(run.Answer["hash_appended"], "yes");
    EXPECT_EQ(run.Answer["version"], "1.15");
    EXPECT_EQ(run.Answer["project_name"], "plv2");
    EXPECT_EQ(run.Answer["file_size"], image.size());
    EXPECT_EQ(run.Answer["file_sha256"], Sha256Hex(image));
}

TEST(FwInspect, AFileAnUpdateRefusesIsAUserErrorWithTheReason) {
    TTempDir folder;
    const TFwRun run = RunFwJson({"inspect", CutShort(folder)}, nullptr);
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    EXPECT_EQ(run.Answer["result"], PramixFW::FormatError);
    EXPECT_NE(run.Answer["error"].get<std::string>().find("cut short"), std::string::npos);
}

} // namespace
