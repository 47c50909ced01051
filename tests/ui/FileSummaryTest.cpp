// The window's words for an inspected firmware file: the short line, the
// SHA-256 line and the tooltip, for each kind of file and the refusals.

#include "ui/FileSummary.h"

#include "device/CaseName.h"

#include <QLocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;

namespace {

// Four builders fill a TFirmwareInspection by hand, so the formatting is tested without reading or
// parsing a file. Each row of the table at the end pairs one such result with text pieces, and the
// parameterized test passes it through FileSummaryTexts and looks for them in the short line and
// the tooltip. The size and hash set here are independent of the ranges, the verdict in `fits` and
// the flag, which each case chooses for itself.
TFirmwareInspection SRecord(std::vector<TSRecordRange> ranges, const std::string& fits,
                            bool configurationBlock) {
    TFirmwareInspection inspection;
    inspection.Kind = TFirmwareFileKind::SRecord;
    inspection.Size = 2048;
    inspection.Sha256 = std::string(64, 'a');
    inspection.SRecord.ranges = std::move(ranges);
    inspection.SRecord.dataRecords = 12;
    inspection.SRecord.header = "APP";
    inspection.Fits = fits;
    inspection.ConfigurationBlock = configurationBlock;
    return inspection;
}

// An empty `chipName` stands for a chip that was not recognized and brings the id 0x00FF; a given
// name gets 0x0000, so the tooltip is expected to read "ESP32 (0x0000)" or "unknown chip
// (0x00FF)".
TFirmwareInspection ESP(const std::string& chipName, bool description) {
    TFirmwareInspection inspection;
    inspection.Kind = TFirmwareFileKind::ESPImage;
    inspection.Size = 700;
    inspection.Sha256 = std::string(64, 'b');
    inspection.ESP.ChipName = chipName;
    inspection.ESP.ChipId = chipName.empty() ? 0x00FF : 0x0000;
    // Project, version and date are filled in even when `description` is false. The case without a
    // description can thus show that this flag decides: "1.15" is present in the data but must
    // stay out of the line.
    inspection.ESP.Description.Present = description;
    inspection.ESP.Description.ProjectName = "plv2";
    inspection.ESP.Description.Version = "1.15";
    inspection.ESP.Description.Date = "Jan  3 2027";
    return inspection;
}

// Neither ranges nor chip data are set, as an encrypted image offers only its size and hash to the
// texts.
TFirmwareInspection Encrypted() {
    TFirmwareInspection inspection;
    inspection.Kind = TFirmwareFileKind::EncryptedESPImage;
    inspection.Size = 4096;
    inspection.Sha256 = std::string(64, 'c');
    return inspection;
}

TFirmwareInspection Refused(TFirmwareFileKind kind, const std::string& error) {
    TFirmwareInspection inspection;
    inspection.Kind = kind;
    inspection.Result = -15;
    inspection.Error = error;
    // A file that could not be read has no measured size or hash, so both keep their defaults, and
    // its case expects an empty SHA-256 text. A file of unknown kind was read and therefore has
    // both.
    if (kind != TFirmwareFileKind::Unread) {
        inspection.Size = 10;
        inspection.Sha256 = std::string(64, 'd');
    }
    return inspection;
}

// One inspection and what its texts must hold. The lists are substrings, checked one by one, so an
// empty list checks nothing and wording outside the pieces may change freely.
struct TSummaryCase {
    const char* name;
    TFirmwareInspection inspection;
    std::vector<std::string> inLine;
    std::vector<std::string> notInLine;
    std::vector<std::string> inDetails;
    // False demands that the SHA-256 text is empty, not merely that it goes unchecked.
    bool sha256Shown;
};

class FileSummary : public testing::TestWithParam<TSummaryCase> {};

TEST_P(FileSummary, SaysWhatTheFileHoldsOrWhyItIsRefused) {
    const TSummaryCase& c = GetParam();

    const TFileSummaryTexts texts = FileSummaryTexts(c.inspection);

    const std::string line = texts.Line.toStdString();
    const std::string details = texts.Details.toStdString();
    for (const std::string& part : c.inLine)
        EXPECT_THAT(line, HasSubstr(part));
    for (const std::string& part : c.notInLine)
        EXPECT_THAT(line, Not(HasSubstr(part)));
    for (const std::string& part : c.inDetails)
        EXPECT_THAT(details, HasSubstr(part));
    // The hash must appear twice, as its own text and word for word within the tooltip.
    if (c.sha256Shown) {
        EXPECT_EQ(texts.Sha256.toStdString(), "SHA-256: " + c.inspection.Sha256);
        EXPECT_THAT(details, HasSubstr(texts.Sha256.toStdString()));
    } else {
        EXPECT_TRUE(texts.Sha256.isEmpty());
    }
    EXPECT_THAT(line, Not(HasSubstr("\n"))) << "one line under the file's name";
}

// The first two cases mark the limit for ranges in the line: two are written out without "more",
// while of four the first two appear, followed by "and 2 more" (4 - 2). The third, 0x00000040,
// must then be missing from the line but present in the tooltip. For the unknown kind, the error
// text takes the place of a kind name, hence "Unknown file" is ruled out.
INSTANTIATE_TEST_SUITE_P(
    Files, FileSummary,
    testing::Values(
        TSummaryCase{"TwoRangesAreShownInTheLine",
                     SRecord({{0x4000, 0x40FF}, {0x8000, 0x80FF}}, "application", false),
                     {"S-record file", "2.00 KB", "0x00004000-0x000040FF, 0x00008000-0x000080FF",
                      "fits the application"},
                     {"more"},
                     {"Records: 12", "Header (S0): APP", "Configuration block data: no",
                      "2.00 KB (" + QLocale().toString(2048).toStdString() + " bytes)"},
                     true},
        TSummaryCase{
            "MoreRangesAreCountedAndListedInTheTooltip",
            SRecord({{0x0, 0xF}, {0x20, 0x2F}, {0x40, 0x4F}, {0x7F000, 0x7F0FF}}, "bootloader",
                    true),
            {"0x00000000-0x0000000F, 0x00000020-0x0000002F and 2 more", "fits the bootloader"},
            {"0x00000040"},
            {"Address ranges: 0x00000000-0x0000000F, 0x00000020-0x0000002F, "
             "0x00000040-0x0000004F, 0x0007F000-0x0007F0FF",
             "Configuration block data: yes"},
            true},
        TSummaryCase{"ARangeOfNeitherKind",
                     SRecord({{0x20000000, 0x200000FF}}, "", false),
                     {"fits neither the application nor the bootloader"},
                     {},
                     {},
                     true},
        TSummaryCase{"AnImageWithItsApplication",
                     ESP("ESP32", true),
                     {"ESP application image", "700 Bytes", "plv2 version 1.15 of Jan  3 2027"},
                     {},
                     {"Chip: ESP32 (0x0000)", "Project: plv2, version 1.15"},
                     true},
        TSummaryCase{"AnImageWithoutDescriptionOfAnUnknownChip",
                     ESP("", false),
                     {"no application description"},
                     {"1.15"},
                     {"Chip: unknown chip (0x00FF)"},
                     true},
        TSummaryCase{"AnEncryptedImageIsOnlyMeasured",
                     Encrypted(),
                     {"Encrypted ESP image", "4.00 KB", "only its size can be checked"},
                     {},
                     {},
                     true},
        TSummaryCase{"AFileOfNoKnownKindSaysWhy",
                     Refused(TFirmwareFileKind::Unknown,
                             "Neither an S-record file nor an ESP application image: /x: short"),
                     {"Neither an S-record file nor an ESP application image: /x: short"},
                     {"Unknown file"},
                     {"Size: 10 Bytes"},
                     true},
        TSummaryCase{"AFileThatCannotBeReadHasNoSha256",
                     Refused(TFirmwareFileKind::Unread,
                             "Error on opening file: /x No such file or directory"),
                     {"Error on opening file: /x No such file or directory"},
                     {},
                     {},
                     false}),
    TCaseName());

} // namespace
