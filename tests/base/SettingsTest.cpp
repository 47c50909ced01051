/*
 * Tests the settings store, a list of "key=value" lines that is loaded from and saved to one file.
 * The first tests cover the text itself: which line a key finds, what a read or write does to the
 * lines, and how values with line breaks survive a round trip. The later ones cover the file:
 * links, devices, folders without write permission and failed saves, where the old content must
 * stay. Reads can change the store, since a missing key is recorded with its default, so many
 * tests compare Lines() or the saved file and not just the value returned.
 */
#include "base/AppSettings.h"
#include "base/StrToInt.h"

#include "base/FileSizeLimit.h"
#include "common/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TLines = std::vector<std::string>;

constexpr char SettingsName[] = "Pramix_FirmwareUpload.ini";

// Every test gets its own directory, so file names and the directory listings compared below
// cannot clash between tests.
class SettingsTest : public ::testing::Test {
protected:
    // Goes through a real file, so parsing is part of each test that uses it. The store remembers
    // FFile, and a plain Save writes back to it.
    TAppSettings Loaded(const std::string& content) {
        FDir.Write(SettingsName, content);
        TAppSettings settings;
        settings.LoadFromFile(FFile);
        return settings;
    }

    TTempDir FDir;
    // Initialised from FDir, so it has to be declared after it: members are set up in declaration
    // order.
    const std::string FFile = FDir.File(SettingsName);
};

TEST_F(SettingsTest, LoadingAMissingFileCreatesItEmpty) {
    TAppSettings settings;
    settings.LoadFromFile(FFile);
    EXPECT_TRUE(fs::is_regular_file(FFile));
    EXPECT_EQ(fs::file_size(FFile), 0u);
    EXPECT_TRUE(settings.Lines().empty());
    // The name is kept although nothing was there to read, so a later Save knows its target.
    EXPECT_EQ(settings.FileName(), FFile);
}

TEST_F(SettingsTest, ReadingAMissingKeyRecordsTheDefaultForTheNextSave) {
    TAppSettings settings;
    settings.LoadFromFile(FFile);
    // Each read of a missing key appends one line, so the order of the reads is the order of the
    // lines in the saved file.
    EXPECT_EQ(settings.ReadInteger("Left", -100), -100);
    EXPECT_FALSE(settings.ReadBool("Debug_Log", false));
    EXPECT_TRUE(settings.ReadBool("Debug_Stream", true));
    EXPECT_EQ(settings.ReadInt64("Total", 5000000000), 5000000000);
    EXPECT_EQ(settings.ReadString("Host", "device-1"), "device-1");
    // An empty default is recorded too, as "Empty=". WriteString with an empty value for a missing
    // key, in contrast, adds no line.
    EXPECT_EQ(settings.ReadString("Empty", ""), "");
    settings.Save();
    EXPECT_EQ(ReadFile(FFile), "Left=-100\nDebug_Log=False\nDebug_Stream=True\nTotal=5000000000\n"
                               "Host=device-1\nEmpty=\nINI_Version=0\n");
}

TEST_F(SettingsTest, ValuesSurviveSaveAndLoad) {
    TAppSettings written;
    written.WriteBool("Debug_Log", true);
    written.WriteBool("Debug_Stream", false);
    // The extreme values of both integer widths check that neither the conversion to text nor the
    // one back loses range.
    written.WriteInteger("Top", std::numeric_limits<std::int32_t>::min());
    written.WriteInt64("Big", std::numeric_limits<std::int64_t>::max());
    written.WriteString("File1", "/home/user/fw v2=final.s19");
    written.WriteString("Blank", " padded ");
    written.SaveAs(FFile);
    // SaveAs adopts the new name, so a following Save would write to the same file.
    EXPECT_EQ(written.FileName(), FFile);

    TAppSettings read;
    read.LoadFromFile(FFile);
    EXPECT_TRUE(read.ReadBool("Debug_Log", false));
    EXPECT_FALSE(read.ReadBool("Debug_Stream", true));
    EXPECT_EQ(read.ReadInteger("Top", 0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read.ReadInt64("Big", 0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(read.ReadString("File1", ""), "/home/user/fw v2=final.s19");
    EXPECT_EQ(read.ReadString("Blank", ""), " padded ");
    // The default of -1 tells a stored version from a missing one: 0 can only come from the line
    // that saving added.
    EXPECT_EQ(read.ReadInteger("INI_Version", -1), 0);
    // Equal lines show that saving adds the version line to the store in memory as well as to the
    // file.
    EXPECT_EQ(read.Lines(), written.Lines());
}

TEST_F(SettingsTest, NamesMatchCaseInsensitivelyAndTheFirstLineWins) {
    TAppSettings settings = Loaded("Debug_Log=True\nHost=a\nHOST=b\n");
    EXPECT_TRUE(settings.ReadBool("debug_log", false));
    EXPECT_EQ(settings.ReadString("host", ""), "a");
    // The second spelling of the key is ignored by reads but not removed, and no default was added
    // for either name.
    EXPECT_EQ(settings.Lines().size(), 3u);
}

TEST_F(SettingsTest, OnlyTheExactSpellingTrueIsTrue) {
    const std::pair<const char*, bool> cases[] = {
        {"True", true}, {"true", false}, {"TRUE", false},  {"1", false},
        {"yes", false}, {"", false},     {"True ", false},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        TAppSettings settings = Loaded(std::string("Flag=") + value + "\n");
        // The default is the opposite of the expected result, so a read that fell back to it would
        // fail. This matters for the empty value: "Flag=" counts as present and false, even with a
        // default of true.
        EXPECT_EQ(settings.ReadBool("Flag", !expected), expected);
    }
}

TEST_F(SettingsTest, ValueKeepsEverythingAfterTheFirstEqualsSign) {
    TAppSettings settings = Loaded("Url=a=b==c\n");
    EXPECT_EQ(settings.ReadString("Url", ""), "a=b==c");
}

TEST_F(SettingsTest, LinesWithoutEqualsSignAreKeptButNeverMatch) {
    TAppSettings settings = Loaded("just text\nKey=1\n");
    EXPECT_EQ(settings.ReadString("just text", "d"), "d");
    settings.Save();
    // A line without an equals sign has no name, so the read misses it and appends its default as
    // a new line after it. Both lines are saved.
    EXPECT_EQ(ReadFile(FFile), "just text\nKey=1\njust text=d\nINI_Version=0\n");
}

TEST_F(SettingsTest, ReadingAcceptsCrLfAndAMissingLastLineEnd) {
    TAppSettings settings = Loaded("A=1\r\nB=x y\r\n\r\nC=3");
    // The carriage returns are removed on loading, the blank line keeps its place, and the last
    // line counts without a line end.
    EXPECT_EQ(settings.Lines(), (TLines{"A=1", "B=x y", "", "C=3"}));
    EXPECT_EQ(settings.ReadString("B", ""), "x y");
    EXPECT_EQ(settings.ReadInteger("C", 0), 3);
    settings.Save();
    // Saving writes plain line feeds and ends the last line, whatever the loaded file used.
    EXPECT_EQ(ReadFile(FFile), "A=1\nB=x y\n\nC=3\nINI_Version=0\n");
}

TEST_F(SettingsTest, ALeadingByteOrderMarkIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    TAppSettings settings = Loaded(mark + "FileCount=2\nFile_0=" + mark + "a.s19\n");
    // With the mark left on, the first key would not match FileCount and the read would return 0.
    EXPECT_EQ(settings.ReadInteger("FileCount", 0), 2);
    EXPECT_EQ(settings.ReadString("File_0", ""), mark + "a.s19") << "only the file's first bytes";
    settings.Save();
    // The mark at the start of the file is not written back, while the same bytes inside a value
    // are data and stay.
    EXPECT_EQ(ReadFile(FFile), "FileCount=2\nFile_0=" + mark + "a.s19\nINI_Version=0\n");
}

struct TValueCase {
    std::string name;
    std::string value;
    // Makes GoogleTest print the case name, since the values themselves contain line breaks.
    friend void PrintTo(const TValueCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsValueTest : public SettingsTest, public ::testing::WithParamInterface<TValueCase> {};

// A value comes back unchanged and stays on its own line, so that it cannot
// add keys to the file.
TEST_P(SettingsValueTest, ComesBackUnchangedOnOneLine) {
    const std::string value = GetParam().value;
    TAppSettings written = Loaded("FileCount=1\n");
    written.WriteString("File_0", value);
    written.Save();
    const std::string file = ReadFile(FFile);
    // Three line feeds belong to FileCount, File_0 and INI_Version. A fourth would mean that a
    // break in the value reached the file unescaped.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3) << file;
    EXPECT_EQ(file.find('\r'), std::string::npos) << file;

    TAppSettings read;
    read.LoadFromFile(FFile);
    EXPECT_EQ(read.ReadString("File_0", ""), value);
    // For the value that contains "FileCount=99" the old count must still be found, so the value
    // did not become a key.
    EXPECT_EQ(read.ReadInteger("FileCount", 0), 1);
    EXPECT_EQ(read.Lines(), written.Lines());
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsValueTest,
    ::testing::Values(
        TValueCase{"LineFeedWithKey", "/fw/a.s19\nFileCount=99"},
        TValueCase{"CarriageReturnLineFeed", "a\r\nb"}, TValueCase{"LoneCarriageReturn", "a\rb"},
        TValueCase{"TrailingLineFeed", "a\n"}, TValueCase{"OnlyLineBreaks", "\n\r\n"},
        TValueCase{"WindowsPath", "C:\\fw\\new.s19"}, TValueCase{"BackslashAndN", "\\n"},
        TValueCase{"TwoBackslashes", "\\\\server"}, TValueCase{"TrailingBackslash", "dir\\"},
        TValueCase{"BackslashBeforeLineFeed", "a\\\nb"}, TValueCase{"Plain", "plain value"}),
    [](const ::testing::TestParamInfo<TValueCase>& info) { return info.param.name; });

// Two backslashes read as one and \n as a line feed, but \f and \x are no escapes and stay as they
// stand, so paths typed by hand still load.
TEST_F(SettingsTest, BackslashesThatStartNoEscapeAreWrittenAndReadAsTheyStand) {
    TAppSettings settings = Loaded("A=C:\\fw\\x.s19\nB=\\\\server\\n\n");
    EXPECT_EQ(settings.ReadString("A", ""), "C:\\fw\\x.s19");
    EXPECT_EQ(settings.ReadString("B", ""), "\\server\n");
    settings.WriteString("B", "C:\\new");
    settings.Save();
    // "C:\new" is saved with a doubled backslash, because a single one before the n would read
    // back as a line feed. The path in A holds no such pair and keeps its spelling.
    EXPECT_EQ(ReadFile(FFile), "A=C:\\fw\\x.s19\nB=C:\\\\new\nINI_Version=0\n");
}

struct TKeyCase {
    std::string name;
    std::string key;
    friend void PrintTo(const TKeyCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsKeyTest : public SettingsTest, public ::testing::WithParamInterface<TKeyCase> {};

// A key with an equals sign would be cut at that sign when read back, and one with a line break
// would spread over two lines. Reads refuse such keys as well, because a read may add its key to
// the store.
TEST_P(SettingsKeyTest, IsRefusedByEveryReadAndWrite) {
    const std::string key = GetParam().key;
    TAppSettings settings = Loaded("A=1\n");
    EXPECT_THROW(settings.WriteString(key, "x"), std::invalid_argument);
    EXPECT_THROW(settings.WriteBool(key, true), std::invalid_argument);
    EXPECT_THROW(settings.WriteInteger(key, 1), std::invalid_argument);
    EXPECT_THROW(settings.WriteInt64(key, 1), std::invalid_argument);
    EXPECT_THROW(settings.ReadString(key, "x"), std::invalid_argument);
    EXPECT_THROW(settings.ReadBool(key, true), std::invalid_argument);
    EXPECT_THROW(settings.ReadInteger(key, 1), std::invalid_argument);
    EXPECT_THROW(settings.ReadInt64(key, 1), std::invalid_argument);
    // The calls must throw before they touch the store, so no half-written or default line may be
    // left.
    EXPECT_EQ(settings.Lines(), (TLines{"A=1"}));
    // Saving twice shows that the version line is added once and found again the second time.
    settings.Save();
    settings.Save();
    EXPECT_EQ(ReadFile(FFile), "A=1\nINI_Version=0\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, SettingsKeyTest,
                         ::testing::Values(TKeyCase{"EqualsSign", "File=0"},
                                           TKeyCase{"LineFeed", "File\n0"},
                                           TKeyCase{"CarriageReturn", "File\r0"},
                                           TKeyCase{"LineFeedWithKey", "x\nFileCount"}),
                         [](const ::testing::TestParamInfo<TKeyCase>& info) {
                             return info.param.name;
                         });

TEST_F(SettingsTest, WriteStringReplacesInPlaceOrAppends) {
    TAppSettings settings = Loaded("A=1\nB=two\nC=3\n");

    // The name matches in any case, so "b" finds the line "B=two" and does not append a second
    // one.
    settings.WriteString("b", "two");
    EXPECT_EQ(settings.Lines(), (TLines{"A=1", "B=two", "C=3"})) << "same value: unchanged";

    settings.WriteString("B", "Two");
    EXPECT_EQ(settings.Lines(), (TLines{"A=1", "B=Two", "C=3"})) << "case differs: replaced";

    settings.WriteString("Missing", "");
    EXPECT_EQ(settings.Lines().size(), 3u) << "empty value for a missing key adds nothing";

    // An empty value for an existing key blanks it and keeps its line, so a later read returns ""
    // and not the default.
    settings.WriteString("A", "");
    settings.WriteInteger("D", 4);
    EXPECT_EQ(settings.Lines(), (TLines{"A=", "B=Two", "C=3", "D=4"}));
}

TEST_F(SettingsTest, DeleteKeysStartingWithComparesTheNameStartCaseSensitively) {
    TAppSettings settings = Loaded("PLV=1\nxPLV=2\nPLV-11=3\nplv=4\nPLV text\nOther=PLV\nPLV2=5\n");
    settings.DeleteKeysStartingWith("PLV");
    // Unlike lookups, the prefix comparison minds the case, so "plv=4" stays. "PLV text" stays
    // because it has no equals sign and thus no key, and "Other=PLV" because only names are
    // compared.
    EXPECT_EQ(settings.Lines(), (TLines{"xPLV=2", "plv=4", "PLV text", "Other=PLV"}));
}

TEST_F(SettingsTest, DeleteKeysRemovesOnlyLinesOfThoseNames) {
    TAppSettings settings =
        Loaded("plv-1=1\nplv-11=2\nPLV-1=3\nxplv-1=4\nplv-1\nplv-1=5\nI=6\nIP=7\nIP_0=8\n");
    settings.DeleteKeys({"plv-1", "i", "missing"});
    EXPECT_EQ(settings.Lines(), (TLines{"plv-11=2", "xplv-1=4", "plv-1", "IP=7", "IP_0=8"}));
    // An empty list of names deletes nothing, so the five lines from before must remain.
    settings.DeleteKeys({});
    EXPECT_EQ(settings.Lines().size(), 5u);
}

TEST_F(SettingsTest, MalformedIntegerRaisesConvertError) {
    TAppSettings settings = Loaded("Width=12px\nHeight=\nHex=$1F\n");
    try {
        settings.ReadInteger("Width", 0);
        // FAIL records the failure and returns from the test, so a missing exception does not pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "\"12px\" is an invalid integer");
    }
    EXPECT_THROW(settings.ReadInt64("Width", 0), EConvertError);
    // An empty value counts as present, so it is a conversion error and does not fall back to the
    // default.
    EXPECT_THROW(settings.ReadInteger("Height", 0), EConvertError);
    // A leading $ marks hexadecimal: 1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(settings.ReadInteger("Hex", 0), 31);
    EXPECT_EQ(settings.Lines().size(), 3u);
}

TEST_F(SettingsTest, SaveWithoutFileNameOnlyRecordsTheVersion) {
    TAppSettings settings;
    settings.Save();
    // The version goes into the store even though there is no file to write it to.
    EXPECT_EQ(settings.Lines(), (TLines{"INI_Version=0"}));
    EXPECT_TRUE(FDir.Files().empty());
}

TEST_F(SettingsTest, FileErrorsRaiseSystemErrorNamingTheFile) {
    const std::string regular = FDir.Write("plain", "x");
    // Uses a regular file as if it were a folder, which the system answers with ENOTDIR. This
    // fails for root too, unlike a permission error.
    const std::string impossible = regular + "/Settings.ini";

    // Both failures must carry the system's error code and the full path, so the user can tell
    // which file was meant.
    const auto expectNotADirectory = [&](const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), ENOTDIR);
            EXPECT_NE(std::string(error.what()).find(impossible), std::string::npos)
                << error.what();
        }
    };

    TAppSettings settings = Loaded("Key=1\n");
    expectNotADirectory([&] { settings.LoadFromFile(impossible); });
    // Loading must not take over the new name or clear the lines until the file has been read.
    EXPECT_EQ(settings.FileName(), FFile) << "a failed load keeps the store";
    EXPECT_EQ(settings.Lines(), (TLines{"Key=1"}));
    expectNotADirectory([&] { settings.SaveAs(impossible); });
}

TEST_F(SettingsTest, ADirectoryCannotBeLoadedOrReplaced) {
    const std::string directory = FDir.File("Settings.ini");
    fs::create_directory(directory);
    TAppSettings settings;
    EXPECT_THROW(settings.LoadFromFile(directory), std::system_error);
    EXPECT_THROW(settings.SaveAs(directory), std::system_error);
    EXPECT_TRUE(fs::is_directory(directory));
    // The one entry is the directory itself, so the failed save removed whatever it had created
    // beside it.
    EXPECT_EQ(FDir.Files(), (TLines{"Settings.ini"})) << "no temporary file is left behind";
}

struct TSpecialFileCase {
    // A plain function pointer, so the lambdas in the cases below must not capture anything.
    std::string name;
    // Puts something that is no regular file at `path`.
    void (*make)(const TTempDir& dir, const std::string& path);
    friend void PrintTo(const TSpecialFileCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsSpecialFileTest : public SettingsTest,
                                public ::testing::WithParamInterface<TSpecialFileCase> {};

// Loading neither blocks nor reads without end nor creates a file elsewhere;
// the store keeps what it held.
TEST_P(SettingsSpecialFileTest, IsNotLoaded) {
    TAppSettings settings = Loaded("Key=1\n");
    const std::string special = FDir.File("special.ini");
    GetParam().make(FDir, special);
    // Listed after the special file is made, so that any entry added by the load itself shows up
    // as a difference.
    const TLines entries = FDir.Files();
    EXPECT_THROW(settings.LoadFromFile(special), std::system_error);
    EXPECT_EQ(settings.Lines(), (TLines{"Key=1"}));
    EXPECT_EQ(settings.FileName(), FFile);
    EXPECT_EQ(FDir.Files(), entries);
}

// Each kind is a trap for a plain open and read: opening a FIFO for reading waits for a writer,
// /dev/zero never ends, and opening a dangling link with permission to create would make its
// target.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsSpecialFileTest,
    ::testing::Values(
        TSpecialFileCase{
            "Fifo", [](const TTempDir&, const std::string& path) { ::mkfifo(path.c_str(), 0666); }},
        TSpecialFileCase{"LinkToADevice",
                         [](const TTempDir&, const std::string& path) {
                             fs::create_symlink("/dev/zero", path);
                         }},
        TSpecialFileCase{"DanglingLink",
                         [](const TTempDir& dir, const std::string& path) {
                             fs::create_symlink(dir.File("missing-target.ini"), path);
                         }},
        TSpecialFileCase{"Directory", [](const TTempDir&,
                                         const std::string& path) { fs::create_directory(path); }}),
    [](const ::testing::TestParamInfo<TSpecialFileCase>& info) { return info.param.name; });

TEST_F(SettingsTest, ALinkedFileIsReadAndSavedThroughTheLink) {
    FDir.Write("real.ini", "A=1\n");
    // The relative target is resolved from the link's own folder, which is why real.ini is found
    // next to it.
    fs::create_symlink("real.ini", FFile);
    TAppSettings settings;
    settings.LoadFromFile(FFile);
    EXPECT_EQ(settings.ReadInteger("A", 0), 1);
    settings.WriteInteger("A", 2);
    settings.Save();
    // Replacing the file by renaming a new one over the link's name would turn the link into a
    // regular file and leave real.ini with the old value.
    EXPECT_TRUE(fs::is_symlink(FFile));
    EXPECT_EQ(fs::read_symlink(FFile), "real.ini");
    EXPECT_EQ(ReadFile(FDir.File("real.ini")), "A=2\nINI_Version=0\n");
    EXPECT_EQ(FDir.Files(), (TLines{"Pramix_FirmwareUpload.ini", "real.ini"}));
}

TEST_F(SettingsTest, ADanglingLinkIsNotSavedThrough) {
    fs::create_symlink(FDir.File("missing-target.ini"), FFile);
    TAppSettings settings;
    settings.WriteInteger("A", 1);
    // A missing plain file is created, but a link without a target is refused. Neither the link
    // may be replaced nor its target created.
    EXPECT_THROW(settings.SaveAs(FFile), std::system_error);
    EXPECT_TRUE(fs::is_symlink(FFile));
    EXPECT_EQ(FDir.Files(), (TLines{"Pramix_FirmwareUpload.ini"}));
}

TEST_F(SettingsTest, AFailedSaveLeavesTheOldFileIntact) {
    const std::string old = "Host=old\nINI_Version=0\n";
    TAppSettings settings = Loaded(old);
    // 20000 bytes are well above the limit of 4096 set below, so the write must break off partway.
    settings.WriteString("Host", std::string(20000, 'x'));
    {
        TFileSizeLimit limit(4096);
        // Without an active limit the save would succeed and the checks after it would say nothing
        // about a failed write.
        ASSERT_TRUE(limit.Active());
        try {
            settings.Save();
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), EFBIG);
        }
    }
    // Writing directly over the file would already have destroyed the old content when the error
    // came.
    EXPECT_EQ(ReadFile(FFile), old);
    EXPECT_EQ(FDir.Files(), (TLines{"Pramix_FirmwareUpload.ini"})) << "no temporary file is left";

    // The limit ended with its block. The failed save must not have dropped the new value from the
    // store, so trying again writes it in full.
    settings.Save();
    TAppSettings reread;
    reread.LoadFromFile(FFile);
    EXPECT_EQ(reread.ReadString("Host", "").size(), 20000u);
}

// While it lives, the calling thread's file accesses are those of an
// unprivileged user, so that permissions count for a test run as root too.
class TUnprivilegedFileAccess {
public:
    // Switches only when running as root, since another user has no such right and is already
    // bound by permissions. On Linux, leaving uid 0 this way also takes away the thread's
    // capability to bypass file permissions.
    TUnprivilegedFileAccess() : FRoot(::geteuid() == 0) {
        if (FRoot)
            ::setfsuid(Nobody);
    }
    ~TUnprivilegedFileAccess() {
        if (FRoot)
            ::setfsuid(0);
    }
    // A copy would give the thread its root access back when destroyed, while the first object is
    // still in use.
    TUnprivilegedFileAccess(const TUnprivilegedFileAccess&) = delete;
    TUnprivilegedFileAccess& operator=(const TUnprivilegedFileAccess&) = delete;

private:
    static constexpr uid_t Nobody = 65534;
    bool FRoot;
};

// A settings file that everybody may write in a folder that takes no new file.
class SettingsReadOnlyFolderTest : public SettingsTest {
protected:
    // The order matters: the file must be written and loaded before its folder is closed to new
    // entries. The long "Old" entry makes the file far bigger than what is saved later, so
    // leftover bytes would show.
    void SetUp() override {
        fs::create_directory(FFolder);
        FDir.Write("folder/Pramix_FirmwareUpload.ini", "Old=" + std::string(1000, 'o') + "\nA=1\n");
        // Read and write for everybody, so that the unprivileged user may change the file even
        // when root owns it.
        fs::permissions(FInFolder, fs::perms::all & ~fs::perms::owner_exec &
                                       ~fs::perms::group_exec & ~fs::perms::others_exec);
        // The other user needs to pass through the temporary directory to reach the folder inside
        // it.
        fs::permissions(FDir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        FSettings.LoadFromFile(FInFolder);
        // Read and search but no write permission, so no temporary file can be created beside the
        // settings file.
        fs::permissions(FFolder, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
    // Gives the owner write access again, since an entry cannot be deleted from a folder without
    // it.
    void TearDown() override { fs::permissions(FFolder, fs::perms::owner_all); }

    const std::string FFolder = FDir.File("folder");
    const std::string FInFolder = FDir.File("folder/Pramix_FirmwareUpload.ini");
    TAppSettings FSettings;
};

TEST_F(SettingsReadOnlyFolderTest, TheFileIsRewrittenInPlace) {
    FSettings.DeleteKeys({"Old"});
    FSettings.WriteString("A", "2");
    {
        // Limited to the save, so that the checks below run with the normal access again.
        TUnprivilegedFileAccess unprivileged;
        EXPECT_NO_THROW(FSettings.Save());
    }
    // The loaded file had 1009 bytes and the new content has 18. Without cutting the file to its
    // new length, the rest of "Old" would follow the version line.
    EXPECT_EQ(ReadFile(FInFolder), "A=2\nINI_Version=0\n");
    EXPECT_EQ(fs::directory_iterator(FFolder)->path(), FInFolder);
    // The settings file is the only entry, so the save fell back to the existing file and left
    // nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()), 1);
}

TEST_F(SettingsReadOnlyFolderTest, AFileThatCannotBeWrittenEitherIsReportedAndKept) {
    const std::string old = ReadFile(FInFolder);
    // Set after SetUp has loaded the file. Now neither a new file in the folder nor the old one
    // can be written, so no way to save is left.
    fs::permissions(FInFolder,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    FSettings.WriteString("A", "2");
    try {
        TUnprivilegedFileAccess unprivileged;
        FSettings.Save();
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EACCES);
        // The message must name the settings file itself, not some temporary name that the user
        // has never seen.
        EXPECT_NE(std::string(error.what()).find(FInFolder), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadFile(FInFolder), old);
}

TEST_F(SettingsTest, SaveKeepsThePermissionsOfTheFile) {
    TAppSettings settings = Loaded("A=1\n");
    // Narrowed to the owner, as for a file with private content. A save that puts a new file in
    // its place has to carry these bits over, or others could gain access.
    fs::permissions(FFile, fs::perms::owner_read | fs::perms::owner_write);
    settings.WriteString("A", "2");
    settings.Save();
    EXPECT_EQ(fs::status(FFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(FFile), "A=2\nINI_Version=0\n");
}

} // namespace
