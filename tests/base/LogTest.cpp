/*
 * Tests the log through its public functions and judges it by the files it leaves behind. A
 * typical test sets a mode, opens a file, writes entries, closes the log by opening an empty name,
 * and reads the file back as lines. LogTest supplies a new log and an empty folder each time, so
 * settings and files do not pass from one test to the next. The size tests depend on the fixed
 * length of the entries. The end of the program is tested in a child process, whose files the
 * parent reads afterwards.
 */
#include "base/LogUnit.h"

#include "base/FileSizeLimit.h"
#include "base/LogFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace logtest {
// Has a named namespace because the log writes the qualified type name of an exception, and the
// test compares that name.
struct DeviceGone : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace logtest

namespace {

// The clock the log stamps its file names with. std::time reads the coarse
// clock, which may still show the last second when the name shows the next.
std::time_t PreciseNow() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// The line of stars that stands twice before and twice after the close entry in overwrite mode.
const std::string Marker(57, '*');
// The time and thread columns as ReadLog returns them when the log left them blank; the lengths
// are the column widths.
const std::string BlankTime(12, ' ');
const std::string BlankThread(16, ' ');

// Gives texts of equal length: 10 characters and 60 dots. With the 30 characters of the columns
// and CR LF, each entry takes 102 bytes in the file, which the size tests build on. The number
// stands at positions 6 to 8.
std::string Entry(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "entry %03d ", number);
    return text + std::string(60, '.');
}

// strftime returns the number of characters it wrote, which becomes the length of the string.
std::string LocalTime(std::time_t time, const char* format) {
    std::tm tm{};
    localtime_r(&time, &tm);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

// Each test has a log of its own and a folder for its files.
class LogTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the file is closed while its folder still exists.
    // A test may have closed the log already; closing it again is allowed.
    void TearDown() override { LogOpen(FId, "", false); }

    // The lines after the two banner entries.
    std::vector<std::string> Body(const std::string& name) const {
        std::vector<std::string> texts = LogTexts(name);
        EXPECT_GE(texts.size(), 2u);
        // The check above reports a file with fewer than two lines but does not stop, so the count
        // is limited to keep the erase within the vector.
        texts.erase(texts.begin(), texts.begin() + std::min<std::size_t>(2, texts.size()));
        return texts;
    }

    TTempDir FFolder;
    TLogID FId = LogCreate();
};

TEST_F(LogTest, TimeAndThreadColumnsAreShownOnlyWhenTheyChange) {
    const std::string name = FFolder.File("columns.txt");
    const std::time_t opened = PreciseNow();
    LogOpen(FId, name, false);
    for (int i = 0; i < 300; ++i)
        Log(FId, Entry(i));
    // The join ends the worker before the next entry is written, which fixes the order of the last
    // two entries.
    std::thread([this] { Log(FId, "from a worker"); }).join();
    Log(FId, "main thread again");
    LogOpen(FId, "", false);
    const std::time_t closed = PreciseNow();

    const std::vector<TLogLine> lines = ReadLog(name);
    // Two banner lines, 300 entries, the worker's entry, the last one of the main thread and the
    // close entry. The worker's entry therefore has index 302 and the one after it 303.
    ASSERT_EQ(lines.size(), 2u + 300u + 2u + 1u);
    const std::regex timePattern(R"(\d\d:\d\d:\d\d\.\d\d\d)");
    const std::regex threadPattern("[0-9A-F]{16}");
    // These hold the value last shown in each column. A line that shows the same value again,
    // instead of blanks, fails.
    std::string time;
    std::string thread;
    int blankTimes = 0;
    for (const TLogLine& line : lines) {
        ASSERT_EQ(line.raw[12], ' ') << line.raw;
        ASSERT_EQ(line.raw[29], ' ') << line.raw;
        if (line.time == BlankTime) {
            ++blankTimes;
        } else {
            EXPECT_TRUE(std::regex_match(line.time, timePattern)) << line.raw;
            EXPECT_NE(line.time, time) << "repeated time column: " << line.raw;
            time = line.time;
        }
        if (line.thread != BlankThread) {
            EXPECT_TRUE(std::regex_match(line.thread, threadPattern)) << line.raw;
            EXPECT_NE(line.thread, thread) << "repeated thread column: " << line.raw;
            thread = line.thread;
        }
    }
    // Hundreds of entries cannot each take a millisecond of their own.
    EXPECT_GT(blankTimes, 0);
    // The minute may turn while the test runs, so the first line may match the time before the
    // opening or the one after the closing.
    const std::string openedAt = LocalTime(opened, "%H:%M");
    const std::string closedAt = LocalTime(closed, "%H:%M");
    EXPECT_TRUE(lines[0].time.starts_with(openedAt) || lines[0].time.starts_with(closedAt))
        << lines[0].time;

    const std::string mainThread = lines[0].thread;
    EXPECT_NE(mainThread, BlankThread);
    for (std::size_t i = 1; i < 302; ++i)
        EXPECT_EQ(lines[i].thread, BlankThread) << lines[i].raw;
    EXPECT_EQ(lines[302].text, "from a worker");
    EXPECT_NE(lines[302].thread, BlankThread);
    EXPECT_NE(lines[302].thread, mainThread);
    EXPECT_EQ(lines[303].text, "main thread again");
    EXPECT_EQ(lines[303].thread, mainThread);
}

TEST_F(LogTest, LogTextContinuesTheLineUntilEndLineOrTheNextEntry) {
    const std::string name = FFolder.File("text.txt");
    LogOpen(FId, name, false);
    LogEndLine(FId); // no open line: writes nothing
    // The first text begins a line and the next two extend it. The entry that follows ends this
    // line before it starts its own.
    LogText(FId, "Progress:");
    LogText(FId, " 10%");
    LogText(FId, " 20%");
    Log(FId, "done");
    LogText(FId, "second");
    LogEndLine(FId);
    // The line is already ended, so this call must not add an empty one.
    LogEndLine(FId);
    LogText(FId, "third");
    LogError(FId, "after third");
    LogOpen(FId, "", false);

    EXPECT_THAT(Body(name), ElementsAre("Progress: 10% 20%", "done", "second", "third",
                                        "ERROR: after third", StartsWith("Log file closed, ")));
    // Lines begun by LogText have the same columns as entries, with a space at index 12 and at
    // index 29.
    for (const TLogLine& line : ReadLog(name))
        EXPECT_EQ(line.raw.substr(12, 1) + line.raw.substr(29, 1), "  ") << line.raw;
}

TEST_F(LogTest, WarningErrorAndExceptionEntriesCarryTheirMarks) {
    const std::string name = FFolder.File("marks.txt");
    LogOpen(FId, name, false);
    LogWarning(FId, "low voltage");
    LogError(FId, "upload failed");
    // One call writes two entries: the caller's text marked as an error, then the type and the
    // message of the exception.
    LogException(FId, "read failed", logtest::DeviceGone("USB device vanished"));
    LogException(FId, "index", std::out_of_range("too far"));
    LogOpen(FId, "", false);

    EXPECT_THAT(Body(name),
                ElementsAre("WARN:  low voltage", "ERROR: upload failed", "ERROR: read failed",
                            "EXCEP: logtest::DeviceGone USB device vanished", "ERROR: index",
                            "EXCEP: std::out_of_range too far", StartsWith("Log file closed, ")));
}

TEST_F(LogTest, BannerShowsTheStoredModeAndSizeLimit) {
    struct Case {
        TLogMode mode;
        std::int32_t limit;
        bool errorLog;
        std::string settings;
    };
    // Only the two limited modes keep a limit. Unlimited mode stores 0 even when given 5000, and
    // in the others 0 or a negative number becomes 20971520, which is 20 * 1024 * 1024.
    const Case cases[] = {
        {TLogMode::logUnlimited, 5000, false, "SizeLimit=0, Type=logUnlimited, errorLog=False"},
        {TLogMode::logOverwrite, 0, true, "SizeLimit=20971520, Type=logOverwrite, errorLog=True"},
        {TLogMode::logCreateNew, 0, false, "SizeLimit=20971520, Type=logCreateNew, errorLog=False"},
        {TLogMode::logOverwrite, 4096, false, "SizeLimit=4096, Type=logOverwrite, errorLog=False"},
        {TLogMode::logCreateNew, -5, false,
         "SizeLimit=20971520, Type=logCreateNew, errorLog=False"},
        {TLogMode::logUnlimited, 0, true, "SizeLimit=0, Type=logUnlimited, errorLog=True"},
    };
    for (const Case& c : cases) {
        TTempDir folder;
        LogSetMode(FId, c.mode, c.limit);
        LogOpen(FId, folder.File("banner.txt"), c.errorLog);
        ASSERT_EQ(folder.Files().size(), 1u);
        // In logCreateNew mode the name on disk carries a time stamp, so the test takes it from
        // the folder, which holds just this one file.
        const std::string actual = folder.File(folder.Files()[0]);
        const std::vector<TLogLine> lines = ReadLog(actual);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_THAT(lines[0].text, MatchesRegex(".+ Log file opened: " + actual));
        EXPECT_EQ(lines[1].text, "ID=" + std::to_string(FId) + ", " + c.settings);
        // Closed before the folder object of this round is destroyed.
        LogOpen(FId, "", false);
    }
}

TEST_F(LogTest, ChangedSettingsReopenTheSameName) {
    const std::string name = FFolder.File("settings.txt");
    LogOpen(FId, name, false);
    Log(FId, "first");
    LogOpen(FId, name, false);                    // same name, same settings: nothing happens
    LogSetMode(FId, TLogMode::logUnlimited, 123); // stored as 0, unchanged
    LogOpen(FId, name, false);
    Log(FId, "second");
    // The log still has the file open here, so its entries must reach the file without waiting for
    // a close.
    EXPECT_THAT(Body(name), ElementsAre("first", "second"));

    // A changed setting makes the next open with the same name start the file anew: both entries
    // are gone and only a new banner remains.
    LogSetMode(FId, TLogMode::logOverwrite, 100000);
    LogOpen(FId, name, false);
    EXPECT_THAT(LogTexts(name), ElementsAre(HasSubstr(" Log file opened: " + name),
                                            HasSubstr("SizeLimit=100000, Type=logOverwrite")));
}

TEST_F(LogTest, CreateNewTwiceInOneSecondReusesAndTruncatesTheFile) {
    LogSetMode(FId, TLogMode::logCreateNew, 0);
    const std::string name = FFolder.File("Pramix_FirmwareUpload.txt");
    std::time_t opened = 0;
    bool sameSecond = false;
    // A second may turn between the two opens; then the names differ rightly.
    for (int attempt = 0; attempt < 3 && !sameSecond; ++attempt) {
        for (const std::string& file : FFolder.Files())
            std::filesystem::remove(FFolder.File(file));
        opened = PreciseNow();
        LogOpen(FId, name, false);
        Log(FId, "first session");
        LogOpen(FId, "", false);
        LogOpen(FId, name, false);
        Log(FId, "second session");
        // If the clock still shows the second noted before the first open, both opens used the
        // same time stamp. Otherwise the attempt proves nothing and is repeated.
        sameSecond = PreciseNow() == opened;
    }
    ASSERT_TRUE(sameSecond);
    // The stamp goes between the name and its extension.
    const std::string expected =
        "Pramix_FirmwareUpload_" + LocalTime(opened, "%Y%m%d_%H%M%S") + ".txt";
    ASSERT_THAT(FFolder.Files(), ElementsAre(expected));
    EXPECT_THAT(Body(FFolder.File(expected)), ElementsAre("second session"));
}

TEST_F(LogTest, FileWithNothingButItsBannerIsDeletedOnClose) {
    struct Case {
        const char* what;
        TLogMode mode;
        // A lambda without captures converts to a plain function pointer, so the log to write into
        // is passed as an argument.
        void (*write)(TLogID);
        bool kept;
    };
    // What the caller wrote decides whether the file stays, and the mode does not matter. An
    // unfinished line from LogText already counts.
    const Case cases[] = {
        {"nothing", TLogMode::logUnlimited, [](TLogID) {}, false},
        {"nothing, time-stamped name", TLogMode::logCreateNew, [](TLogID) {}, false},
        {"nothing, overwrite mode", TLogMode::logOverwrite, [](TLogID) {}, false},
        {"one entry", TLogMode::logUnlimited, [](TLogID id) { Log(id, "x"); }, true},
        {"an open line", TLogMode::logCreateNew, [](TLogID id) { LogText(id, "x"); }, true},
        {"a warning", TLogMode::logOverwrite, [](TLogID id) { LogWarning(id, "x"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir folder;
        LogSetMode(FId, c.mode, 0);
        LogOpen(FId, folder.File("banner.txt"), false);
        c.write(FId);
        LogOpen(FId, "", false);
        EXPECT_FALSE(LogIsOpen(FId));
        EXPECT_EQ(folder.Files().size(), c.kept ? 1u : 0u);
    }
}

TEST_F(LogTest, BannerOnlyFileIsKeptWhenTheLogMovesToAnotherFile) {
    LogOpen(FId, FFolder.File("a.txt"), false);
    // Only a close with an empty name deletes a file that holds nothing but its banner. A change
    // to another name keeps it and gives it a close entry.
    LogOpen(FId, FFolder.File("b.txt"), false);
    EXPECT_THAT(FFolder.Files(), ElementsAre("a.txt", "b.txt"));
    EXPECT_THAT(LogTexts(FFolder.File("a.txt")).back(), StartsWith("Log file closed, "));
}

TEST_F(LogTest, WriteErrorClosesTheFileUntilTheNextOpen) {
    const std::string name = FFolder.File("full.txt");
    LogOpen(FId, name, false);
    Log(FId, "before the error");
    const auto sizeBefore = std::filesystem::file_size(name);
    {
        // The next entry needs 132 bytes: 30 for the columns, 100 for the text and 2 for the line
        // end. With room for 40 it is cut after ten of its characters. The limit holds for the
        // whole process and ends with this block.
        TFileSizeLimit limit(sizeBefore + 40);
        ASSERT_TRUE(limit.Active());
        Log(FId, std::string(100, 'x'));
    }
    EXPECT_FALSE(LogIsOpen(FId));
    // The file could grow again by now, so these calls stay without effect only because the log
    // gave up its file.
    Log(FId, "after the error");
    LogError(FId, "after the error");
    LogText(FId, "after the error");
    LogEndLine(FId);
    // The entry was cut off where the file could not grow; nothing followed.
    EXPECT_EQ(std::filesystem::file_size(name), sizeBefore + 40);
    EXPECT_THAT(ReadFile(name), Not(HasSubstr("after the error")));
    EXPECT_THAT(ReadFile(name), Not(HasSubstr("Log file closed")));

    // Name and settings are the same as before, yet this open must not be skipped, because the log
    // has no file any more. It starts the file anew, so the cut entry is gone.
    LogOpen(FId, name, false);
    EXPECT_TRUE(LogIsOpen(FId));
    Log(FId, "reopened");
    EXPECT_THAT(Body(name), ElementsAre("reopened"));
}

TEST_F(LogTest, CreateNewContinuesInANewFileAtTheSizeLimit) {
    constexpr int Entries = 100;
    LogSetMode(FId, TLogMode::logCreateNew, 2000);
    LogOpen(FId, FFolder.File("Pramix.txt"), false);
    for (int i = 0; i < Entries; ++i)
        Log(FId, Entry(i));
    LogOpen(FId, "", false);

    const std::vector<std::string> chain = ContinuationChain(FFolder);
    // At 102 bytes each, 20 entries alone make 2040 bytes and reach the limit. 100 entries
    // therefore need at least five files.
    ASSERT_GE(chain.size(), 4u);
    std::vector<std::string> entries;
    for (std::size_t f = 0; f < chain.size(); ++f) {
        SCOPED_TRACE(chain[f]);
        // The optional number at the end belongs to files started within the same second, whose
        // time stamps are equal.
        EXPECT_THAT(chain[f], MatchesRegex(R"(.*/Pramix_[0-9]{8}_[0-9]{6}(_[0-9]+)?\.txt)"));
        const std::vector<TLogLine> lines = ReadLog(chain[f]);
        // Even the last file has two banner lines, an entry and the close entry; with nothing but
        // its banner it would have been deleted.
        ASSERT_GE(lines.size(), 4u);
        // Each file starts with both columns filled, even if time and thread did not change since
        // the file before.
        EXPECT_NE(lines[0].time, BlankTime);
        EXPECT_NE(lines[0].thread, BlankThread);
        EXPECT_THAT(lines[0].text, MatchesRegex(".+ Log file opened: " + chain[f]));
        EXPECT_EQ(lines[1].text, "ID=" + std::to_string(FId) +
                                     ", SizeLimit=2000, Type=logCreateNew, errorLog=False");
        EXPECT_THAT(lines.back().text, StartsWith("Log file closed, "));
        // Size of the lines before line i, with 2 bytes for each CR LF. The loop leaves out the
        // close entry.
        std::size_t bytes = 0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].text.starts_with("entry "))
                entries.push_back(lines[i].text);
            if (lines[i].text.starts_with("LogSizeLimit")) {
                // Written right after the entry that reached the limit.
                EXPECT_GE(bytes, 2000u);
                // Without the entry just before, the file was still below the limit, so the change
                // comes neither late nor early.
                EXPECT_LT(bytes - lines[i - 1].raw.size() - 2, 2000u);
                EXPECT_THAT(lines[i].text, StartsWith("LogSizeLimit (2000) reached "));
                // Three lines end a full file: the limit, the name of the next file and the close
                // entry. Such a file has a successor, so f + 1 is a valid index below.
                ASSERT_EQ(i + 3, lines.size());
                EXPECT_EQ(lines[i + 1].text, "Continue in next Log file: " + chain[f + 1]);
            }
            bytes += lines[i].raw.size() + 2;
        }
        // The last file of the chain may end anywhere below the limit.
        if (f + 1 < chain.size()) {
            EXPECT_GE(bytes, 2000u);
        }
    }
    // Nothing lost or repeated, although several files fill up in one second.
    ASSERT_EQ(entries.size(), std::size_t{Entries});
    for (int i = 0; i < Entries; ++i)
        EXPECT_EQ(entries[i], Entry(i));
}

TEST_F(LogTest, BannerAndCloseEntriesNeverStartANewFile) {
    // Every entry reaches a limit of one byte; only the entries written by
    // the caller may end a file.
    LogSetMode(FId, TLogMode::logCreateNew, 1);
    LogOpen(FId, FFolder.File("tiny.txt"), false);
    // This entry fills the first file and moves the log to a second one; the next entry does the
    // same and leads to a third.
    Log(FId, "a");
    Log(FId, "b");
    LogOpen(FId, "", false);

    // The third file got nothing but its banner and is gone.
    const std::vector<std::string> files = FFolder.Files();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<std::string> texts = LogTexts(FFolder.File(file));
        // Two banner lines, one entry, the limit, the name of the next file and the close entry. A
        // banner that counted as a reason to continue would leave files without an entry.
        ASSERT_EQ(texts.size(), 6u);
        EXPECT_THAT(texts[0], HasSubstr(" Log file opened: "));
        EXPECT_THAT(texts[1], HasSubstr("SizeLimit=1, Type=logCreateNew"));
        // Either entry is accepted, so the order of the file names does not matter.
        EXPECT_THAT(texts[2], MatchesRegex("[ab]"));
        EXPECT_THAT(texts[3], StartsWith("LogSizeLimit (1) reached "));
        EXPECT_THAT(texts[4], StartsWith("Continue in next Log file: "));
        EXPECT_THAT(texts[5], StartsWith("Log file closed, "));
    }
}

TEST_F(LogTest, OverwriteRewritesTheFileFromItsStartAtTheSizeLimit) {
    constexpr int Entries = 50;
    const std::string name = FFolder.File("ring.txt");
    LogSetMode(FId, TLogMode::logOverwrite, 2000);
    LogOpen(FId, name, false);
    // 50 entries of 102 bytes make 5100 bytes, so the log returns to the start of its file at
    // least twice.
    for (int i = 0; i < Entries; ++i)
        Log(FId, Entry(i));
    LogOpen(FId, "", false);

    ASSERT_THAT(FFolder.Files(), ElementsAre("ring.txt"));
    // The file may exceed 2000 bytes by the rest of the entry that reached the limit and by the
    // LogSizeLimit entry itself.
    EXPECT_LT(std::filesystem::file_size(name), 2400u);
    const std::vector<TLogLine> lines = ReadLog(name);
    ASSERT_GE(lines.size(), 10u);
    // After a return to the start this single line stands in place of the two banner lines.
    EXPECT_THAT(lines[0].text, StartsWith("Log file overwritten: " + name + ", "));
    EXPECT_NE(lines[0].time, BlankTime);
    EXPECT_NE(lines[0].thread, BlankThread);

    // The newest entries follow in order up to the close markers.
    std::size_t i = 1;
    // Takes the three digits out of the text: "entry 037 ..." gives 37. How many entries the last
    // round holds depends on the length of the path, so the test reads the first number from the
    // file.
    const int first = std::stoi(lines[1].text.substr(6, 3));
    // Both counters advance together, so afterwards i is the index of the line behind the newest
    // entry.
    for (int n = first; n < Entries; ++n, ++i)
        ASSERT_EQ(lines[i].text, Entry(n));
    EXPECT_EQ(lines[i].raw, "");
    // The star lines have no time and thread columns, so the whole line is compared.
    EXPECT_EQ(lines[i + 1].raw, Marker);
    EXPECT_EQ(lines[i + 2].raw, Marker);
    EXPECT_THAT(lines[i + 3].text, StartsWith("Log file closed, "));
    EXPECT_EQ(lines[i + 4].raw, Marker);
    EXPECT_EQ(lines[i + 5].raw, Marker);
    // Behind them the rest of the previous round, which ended at the limit.
    EXPECT_THAT(lines.back().text, StartsWith("LogSizeLimit (2000) reached "));
}

TEST_F(LogTest, FailedOpenLeavesTheLogWithoutFile) {
    // A missing folder is not created; the open fails and later entries are dropped.
    LogOpen(FId, FFolder.File("missing/folder/log.txt"), false);
    EXPECT_FALSE(LogIsOpen(FId));
    Log(FId, "nowhere");

    // A file that another log writes into is not opened a second time.
    const TLogID other = LogCreate();
    const std::string shared = FFolder.File("shared.txt");
    LogOpen(other, shared, false);
    LogOpen(FId, shared, false);
    EXPECT_FALSE(LogIsOpen(FId));
    Log(other, "still writing");
    // Body also expects the two banner lines, so the refused open must not have emptied the file
    // before it failed.
    EXPECT_THAT(Body(shared), ElementsAre("still writing"));
    LogOpen(other, "", false);

    // The file is refused only while the other log holds it. After that log has closed it, the
    // same call succeeds.
    LogOpen(FId, shared, false);
    EXPECT_TRUE(LogIsOpen(FId));
    EXPECT_THAT(FFolder.Files(), ElementsAre("shared.txt"));
}

// What a stranger may have put under the name of the next log file.
enum class TPlanted { LinkToFile, DanglingLink, Fifo };

// One combination of log mode and planted file; the name becomes the last part of the test name.
struct TPlantedCase {
    std::string name;
    TLogMode mode;
    TPlanted planted;
    // GoogleTest finds this function by the argument type and uses it to show the parameter in its
    // messages.
    friend void PrintTo(const TPlantedCase& c, std::ostream* out) { *out << c.name; }
};

class LogPlantedFileTest : public LogTest, public ::testing::WithParamInterface<TPlantedCase> {
protected:
    // The names that the log may open in the next seconds: the requested
    // name, or in logCreateNew mode its time-stamped forms.
    std::vector<std::string> NamesToCome(const std::string& requested) const {
        if (GetParam().mode != TLogMode::logCreateNew)
            return {requested};
        std::vector<std::string> names;
        const std::time_t now = PreciseNow();
        // Covers the current second and the next three, so the log still meets a planted name if
        // the clock moves on before it opens its file.
        for (std::time_t second = now; second < now + 4; ++second)
            names.push_back(FFolder.File("log_" + LocalTime(second, "%Y%m%d_%H%M%S") + ".txt"));
        return names;
    }
};

// The log does not open the planted file and leaves whatever it points to alone.
TEST_P(LogPlantedFileTest, IsNeitherFollowedNorOverwritten) {
    // The target lies in a folder of its own, where a file created through a link would be the
    // only one.
    const TTempDir elsewhere;
    const std::string target = elsewhere.File("target.txt");
    // In the other cases the target stays missing. Opening a dangling link with the right to
    // create files would bring it into being, which the check for an empty folder would show.
    if (GetParam().planted == TPlanted::LinkToFile)
        elsewhere.Write("target.txt", "precious\n");
    const std::string requested = FFolder.File("log.txt");
    const std::vector<std::string> planted = NamesToCome(requested);
    for (const std::string& name : planted) {
        // Opening a FIFO for writing normally waits for a reader. There is none here, so a log
        // that opened it in the plain way would hang the test.
        if (GetParam().planted == TPlanted::Fifo)
            ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
        else
            std::filesystem::create_symlink(target, name);
    }

    LogSetMode(FId, GetParam().mode, 0);
    LogOpen(FId, requested, false);
    EXPECT_FALSE(LogIsOpen(FId));
    Log(FId, "entry");
    LogOpen(FId, "", false);

    if (GetParam().planted == TPlanted::LinkToFile)
        EXPECT_EQ(ReadFile(target), "precious\n");
    else
        EXPECT_THAT(elsewhere.Files(), ::testing::IsEmpty());
    // In logCreateNew mode the log must not turn to another name either, so the number of files
    // stays as planted.
    EXPECT_EQ(FFolder.Files().size(), planted.size()) << "nothing else is created";
    // symlink_status looks at the name itself and does not follow the link, so a link replaced by
    // a regular file is noticed.
    for (const std::string& name : planted)
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name)))
            << name;
}

// The function at the end names each test after its case. Such names may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Planted, LogPlantedFileTest,
    ::testing::Values(
        TPlantedCase{"UnlimitedLinkToFile", TLogMode::logUnlimited, TPlanted::LinkToFile},
        TPlantedCase{"OverwriteLinkToFile", TLogMode::logOverwrite, TPlanted::LinkToFile},
        TPlantedCase{"CreateNewLinkToFile", TLogMode::logCreateNew, TPlanted::LinkToFile},
        TPlantedCase{"UnlimitedDanglingLink", TLogMode::logUnlimited, TPlanted::DanglingLink},
        TPlantedCase{"CreateNewDanglingLink", TLogMode::logCreateNew, TPlanted::DanglingLink},
        TPlantedCase{"UnlimitedFifo", TLogMode::logUnlimited, TPlanted::Fifo}),
    [](const ::testing::TestParamInfo<TPlantedCase>& info) { return info.param.name; });

TEST_F(LogTest, UnknownIdentifiersDoNothing) {
    // Negative numbers, both ends of the range and a number far above the newest log must all be
    // refused before they serve as an index.
    for (const TLogID id : {-1, INT32_MIN, INT32_MAX, FId + 100000}) {
        LogSetMode(id, TLogMode::logCreateNew, 10);
        LogOpen(id, FFolder.File("unknown.txt"), false);
        Log(id, "x");
        LogWarning(id, "x");
        LogError(id, "x");
        LogException(id, "x", std::runtime_error("x"));
        LogText(id, "x");
        LogEndLine(id);
        EXPECT_FALSE(LogIsOpen(id));
    }
    EXPECT_TRUE(FFolder.Files().empty());
}

TEST_F(LogTest, LogWithoutFileAcceptsEveryCall) {
    EXPECT_FALSE(LogIsOpen(FId));
    Log(FId, "x");
    LogText(FId, "x");
    LogEndLine(FId);
    LogException(FId, "x", std::runtime_error("x"));
    // What was written without a file is dropped and not kept for later: the new file has its
    // banner and then the first entry, with no line left open by LogText.
    const std::string name = FFolder.File("later.txt");
    LogOpen(FId, name, false);
    Log(FId, "first entry");
    EXPECT_THAT(Body(name), ElementsAre("first entry"));
}

// Logs something while the program ends, after the logs of the test.
struct LateLogger {
    // Static objects are destroyed in the reverse order of their construction. The test builds
    // this one after the logs are in use, so its entry must still reach log 0 ahead of the final
    // entries.
    ~LateLogger() { Log(0, "static object destroyed"); }
};

TEST(LogRegistry, ProgramEndWritesTheFinalEntriesAndClosesEveryLog) {
    TTempDir folder;
    const std::string mainName = folder.File("main.txt");
    const std::string otherName = folder.File("other.txt");
    // The block runs in a child process, and the parent reads the files it leaves. std::exit
    // destroys static objects but not local ones, so the child does not remove the folder on its
    // way out.
    EXPECT_EXIT(
        {
            LogCreate(); // makes sure log 0 exists
            const TLogID other = LogCreate();
            LogOpen(0, mainName, false);
            LogOpen(other, otherName, false);
            Log(0, "main entry");
            Log(other, "other entry");
            static LateLogger late;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_THAT(LogTexts(mainName),
                ElementsAre(HasSubstr("Log file opened"), HasSubstr("ID=0"), "main entry",
                            "static object destroyed", "LogUnit.finalization", "TLogger.Destroy(0)",
                            StartsWith("Log file closed, ")));
    const std::vector<std::string> otherTexts = LogTexts(otherName);
    // Two banner lines, the entry, the destroy entry and the close entry. The finalization entry
    // goes to log 0 alone.
    ASSERT_EQ(otherTexts.size(), 5u);
    EXPECT_EQ(otherTexts[2], "other entry");
    // The number depends on how many logs were created earlier in the process, so any number above
    // zero is accepted.
    EXPECT_THAT(otherTexts[3], MatchesRegex(R"(TLogger\.Destroy\([1-9][0-9]*\))"));
    EXPECT_THAT(otherTexts[4], StartsWith("Log file closed, "));
}

} // namespace
