// The summary of the selected firmware file under its name: picked, chosen
// from the recent files or dropped, the file is read away from the window's
// thread and its kind, size, SHA-256 and what it programs are shown (the
// whole inspection as the tooltip); a file that is no firmware file shows
// why.

#include "MainFormCommandProbe.h"
#include "base/NumberFormat.h"
#include "base/Sha256.h"
#include "firmware/ESPAppImageMaker.h"

#include <QComboBox>
#include <QLabel>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using testing::HasSubstr;
using testing::Not;

namespace {

class MainFormFileSummaryTest : public testing::Test, public TMainFormCommandProbe {
protected:
    void TearDown() override { FForm.reset(); }

    // The summary's texts once the file box's file is read.
    struct TShown {
        std::string Line;
        std::string Sha256;
        std::string Details;
    };
    TShown Shown() {
        EXPECT_TRUE(ProcessEventsUntil([&] { return !FForm->FileInspectionRunning(); }));
        const auto* line = Control<QLabel>("LabelFileSummary");
        return {line->text().toStdString(), LabelText("LabelFileSha256"),
                line->toolTip().toStdString()};
    }

    TTempDir Files;
};

struct TSummaryCase {
    const char* Name;
    std::string FileName;
    std::string Contents;
    std::vector<std::string> InLine;    // parts of the short line
    std::vector<std::string> InDetails; // parts of the tooltip
};

std::string Size(const std::string& contents) {
    return FormatByteSize(static_cast<std::int64_t>(contents.size()));
}

} // namespace

TEST_F(MainFormFileSummaryTest, APickedFileShowsItsKindSizeSha256AndWhatItHolds) {
    const std::string srecord = MakeTestApplication(300, 1).Text;
    TESPAppImageSpec layout;
    layout.ProjectName = "plv2-app";
    layout.Version = "1.15";
    const std::string image = MakeESPAppImage(layout);
    const std::string text = "root:x:0:0:root:/root:/bin/bash\n";
    const TSummaryCase cases[] = {
        {"S-record application",
         "PLV_app.s19",
         srecord,
         {"S-record file", Size(srecord), "0x00004000-0x000052BF", "fits the application"},
         {"Records: 300", "Header (S0): APP", "Configuration block data: no",
          "Start address: 0x00004000"}},
        {"ESP application image",
         "fw.bin",
         image,
         {"ESP application image", Size(image), "plv2-app version 1.15 of Jan  3 2027"},
         {"Chip: ESP32 (0x0000)", "Segments: 2", "SHA-256 appended: yes",
          "Project: plv2-app, version 1.15"}},
        {"not a firmware file",
         "passwd",
         text,
         {"Neither an S-record file nor an ESP application image: "},
         {"Size: "}},
    };
    Create();
    for (const TSummaryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Files.Write(c.FileName, c.Contents);

        FForm->ChooseFirmwareFile(QString::fromStdString(path));
        const TShown shown = Shown();

        for (const std::string& part : c.InLine)
            EXPECT_THAT(shown.Line, HasSubstr(part));
        for (const std::string& part : c.InDetails)
            EXPECT_THAT(shown.Details, HasSubstr(part));
        EXPECT_EQ(shown.Sha256, "SHA-256: " + Sha256Hex(c.Contents));
        EXPECT_THAT(shown.Details, HasSubstr(shown.Sha256));
    }
}

// A file of the recent list, and one that is gone since: the summary follows
// the file box; a missing file says why, without a SHA-256.
TEST_F(MainFormFileSummaryTest, TheSummaryFollowsTheRecentFileChosen) {
    const std::string image = MakeESPAppImage();
    const std::string kept = Files.Write("kept.bin", image);
    const std::string gone = Files.Path() + "/gone.s19";
    WriteSettings("FileCount=2\nFile_0=" + gone + "\nFile_1=" + kept + "\n");
    Create();

    const TShown first = Shown();
    EXPECT_THAT(first.Line, HasSubstr("Error on opening file: " + gone));
    EXPECT_EQ(first.Sha256, "");

    Control<QComboBox>("FileNameComboBox")->setCurrentIndex(1);
    const TShown second = Shown();
    EXPECT_THAT(second.Line, HasSubstr("ESP application image"));
    EXPECT_THAT(second.Line, Not(HasSubstr("Error")));
    EXPECT_EQ(second.Sha256, "SHA-256: " + Sha256Hex(image));
}

namespace {

// The file is read away from the window's thread: the window says so until
// the answer comes with its events, and a file picked before the answer of
// the one before gives the only summary shown.
TEST_F(MainFormFileSummaryTest, TheFileIsReadAwayFromTheWindowAndOnlyTheNewestIsShown) {
    const std::string first = Files.Write("first.bin", MakeESPAppImage());
    const std::string srecord = MakeTestApplication(4).Text;
    const std::string second = Files.Write("second.s19", srecord);
    WriteSettings("Debug_Log=True\n");
    Create();

    FForm->ChooseFirmwareFile(QString::fromStdString(first));
    EXPECT_TRUE(FForm->FileInspectionRunning());
    EXPECT_EQ(LabelText("LabelFileSummary"), "Reading the file…");
    EXPECT_EQ(LabelText("LabelFileSha256"), "");
    // Time for the small first file's answer to be on its way: it waits in
    // the window's events, behind the second pick.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    FForm->ChooseFirmwareFile(QString::fromStdString(second));
    const TShown shown = Shown();

    EXPECT_THAT(shown.Line, HasSubstr("S-record file"));
    EXPECT_EQ(shown.Sha256, "SHA-256: " + Sha256Hex(srecord));
    // The first file's summary was never shown.
    const std::string log = MainLogText();
    EXPECT_THAT(log, HasSubstr("TMainForm.ShowFileSummary " + second + " result=0"));
    EXPECT_THAT(log, Not(HasSubstr("TMainForm.ShowFileSummary " + first)));
}

} // namespace
