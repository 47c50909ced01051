// pramix-fw inspect: what the tool knows of a firmware file without a
// device, as one answer with the keys every answer carries (the file as the
// device) and the same keys of its own whatever the file is.

#include "app/FwInProcess.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SRecordLines.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// An application file cut at a line boundary: no S7 record.
std::string CutShort(TTempDir& folder) {
    // Both records are complete in themselves, so the missing end record is the one thing that
    // marks the file as cut.
    return folder.Write("cut.s19", SRecordFileText({MakeSRecord(0, 0, "41505000"),
                                                    MakeSRecord(3, 0x4000, "00112233")}));
}

// Covers how records become ranges: two bytes at 0x4000 and two at 0x4002 touch and join into
// 0x4000-0x4003, while the single byte at 0x7F000 stays a range of its own. The ends are
// inclusive, so one byte gives the same address twice.
TEST(FwInspect, AnSRecordFileShowsItsRangesHeaderAndFit) {
    TTempDir folder;
    const std::string file = folder.Write(
        "app.s19", SRecordFileText({MakeSRecord(0, 0, "41500A01"), MakeSRecord(3, 0x4000, "0011"),
                                    MakeSRecord(3, 0x4002, "2233"), MakeSRecord(3, 0x7F000, "44"),
                                    MakeSRecord(7, 0x4000)}));
    // No device takes part, so no session environment is passed.
    const TFwRun run = RunFwJson({"inspect", file}, nullptr);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(run.Answer["kind"], "S-record");
    // Counts the three data records; the header and end records are left out.
    EXPECT_EQ(run.Answer["records"], 3);
    EXPECT_EQ(run.Answer["ranges"],
              nlohmann::json::array({"0x00004000-0x00004003", "0x0007F000-0x0007F000"}));
    // The header bytes are 41 50 0A 01. The first two print as "AP", and the control bytes are
    // escaped, so a header cannot break the output into lines.
    EXPECT_EQ(run.Answer["header"], "AP\\x0A\\x01");
    EXPECT_EQ(run.Answer["configuration_block"], true);
    EXPECT_EQ(run.Answer["fits"], "application");
    EXPECT_EQ(run.Answer["file_size"], std::filesystem::file_size(file));
    // Checks the length alone, 32 bytes as hex digits. The ESP test below compares the digest
    // itself.
    EXPECT_EQ(run.Answer["file_sha256"].get<std::string>().size(), 64u);
}

// Sets the version and the project name itself and leaves the rest to the defaults of
// TESPAppImageSpec, so the chip, the two segments and the appended hash expected here depend on
// those defaults.
TEST(FwInspect, AnESPImageShowsItsHeaderAndDescription) {
    TTempDir folder;
    TESPAppImageSpec layout;
    layout.Version = "1.15";
    layout.ProjectName = "plv2";
    const std::string image = MakeESPAppImage(layout);
    const TFwRun run = RunFwJson({"inspect", folder.Write("fw.bin", image)}, nullptr);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(run.Answer["kind"], "ESP image");
    EXPECT_EQ(run.Answer["chip"], "ESP32");
    EXPECT_EQ(run.Answer["segment_count"], 2);
    EXPECT_EQ(run.Answer["hash_appended"], true);
    EXPECT_EQ(run.Answer["app_description"], true);
    EXPECT_EQ(run.Answer["segments"].size(), 2u);
    EXPECT_EQ(run.Answer["version"], "1.15");
    EXPECT_EQ(run.Answer["project_name"], "plv2");
    EXPECT_EQ(run.Answer["file_size"], image.size());
    EXPECT_EQ(run.Answer["file_sha256"], Sha256Hex(image));
}

// A refused file still gets a full JSON answer. Its result names the kind of failure, while
// exit_status repeats the exit code of the process.
TEST(FwInspect, AFileAnUpdateRefusesIsAUserErrorWithTheReason) {
    TTempDir folder;
    const TFwRun run = RunFwJson({"inspect", CutShort(folder)}, nullptr);
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    EXPECT_EQ(run.Answer["result"], PramixFW::FormatError);
    EXPECT_EQ(run.Answer["exit_status"], FwExitUserError);
    EXPECT_NE(run.Answer["error"].get<std::string>().find("cut short"), std::string::npos);
}

// One row of the table below. A plain function pointer is enough for the writer, since CutShort
// and the lambdas there capture nothing.
struct TInspectedFile {
    const char* name;
    // Writes the file into `folder`; returns its path.
    std::string (*write)(TTempDir& folder);
    int exitStatus;
};

class FwInspectAnswer : public testing::TestWithParam<TInspectedFile> {};

// The keys of the answer, in order.
std::vector<std::string> Keys(const nlohmann::json& answer) {
    std::vector<std::string> keys;
    // nlohmann::json iterates its objects sorted by key, so comparing two of these lists compares
    // which keys exist, not the order in which they were printed.
    for (const auto& item : answer.items())
        keys.push_back(item.key());
    return keys;
}

TEST_P(FwInspectAnswer, CarriesTheCommonKeysAndTheSameKeysWhateverTheFile) {
    TTempDir folder;
    const std::string file = GetParam().write(folder);
    const TFwRun run = RunFwJson({"inspect", file}, nullptr);
    ASSERT_TRUE(run.Answer.is_object()) << run.Errors;
    EXPECT_EQ(run.ExitCode, GetParam().exitStatus);
    EXPECT_EQ(run.Answer["schema_version"], 1);
    EXPECT_EQ(run.Answer["command"], "inspect");
    EXPECT_EQ(run.Answer["device"], file);
    EXPECT_EQ(run.Answer["file"], file);
    EXPECT_TRUE(run.Answer["label"].is_null());
    EXPECT_EQ(run.Answer["exit_status"], GetParam().exitStatus);
    // The error is null exactly when the command succeeds.
    EXPECT_EQ(run.Answer["error"].is_null(), GetParam().exitStatus == FwExitSuccess);
    // Those of a sound S-record file, the longest list of the table's keys.
    TTempDir other;
    // The reference is made anew in each case, in a folder of its own, so a key added to the
    // S-record answer is demanded of the other kinds without a list to maintain here.
    const TFwRun sRecord =
        RunFwJson({"inspect", other.Write("a.s19", SRecordFileText({MakeSRecord(3, 0x4000, "00"),
                                                                    MakeSRecord(7, 0x4000)}))},
                  nullptr);
    EXPECT_EQ(Keys(run.Answer), Keys(sRecord.Answer));
}

// One sound file of the other kind and two failures, one while reading the content and one because
// the path is never written. The failures matter most, as they have the fewest values to fill the
// keys with.
INSTANTIATE_TEST_SUITE_P(
    , FwInspectAnswer,
    testing::Values(TInspectedFile{"AnESPImage",
                                   [](TTempDir& folder) {
                                       return folder.Write("fw.bin",
                                                           MakeESPAppImage(TESPAppImageSpec{}));
                                   },
                                   FwExitSuccess},
                    TInspectedFile{"AFileCutShort", CutShort, FwExitUserError},
                    TInspectedFile{"AFileThatIsNone",
                                   [](TTempDir& folder) { return folder.File("none.s19"); },
                                   FwExitUserError}),
    [](const testing::TestParamInfo<TInspectedFile>& info) { return info.param.name; });

TEST(FwInspect, TheTextShowsTheFileAloneAsBefore) {
    TTempDir folder;
    const std::string file = folder.Write(
        "app.s19", SRecordFileText({MakeSRecord(3, 0x4000, "0011"), MakeSRecord(3, 0x7F000, "44"),
                                    MakeSRecord(7, 0x4000)}));
    std::ostringstream out;
    std::ostringstream err;
    // Calls the command line directly, because RunFwJson would add --json.
    ASSERT_EQ(RunFwCommandLine({"inspect", file}, out, err), FwExitSuccess) << err.str();
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the output begins with these three lines in this order.
    EXPECT_EQ(out.str().rfind("file: " + file + "\nkind: S-record\nresult: 0\n", 0), 0u)
        << out.str();
    // Text joins the ranges with a comma where JSON has an array; likewise the flag below reads
    // "yes" instead of true.
    EXPECT_NE(out.str().find("\nranges: 0x00004000-0x00004001, 0x0007F000-0x0007F000\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("\nconfiguration_block: yes\n"), std::string::npos) << out.str();
    // The key "command" belongs to the JSON answers, so its absence shows that the common keys
    // stay out of the text.
    EXPECT_EQ(out.str().find("command"), std::string::npos) << out.str();
}

} // namespace
