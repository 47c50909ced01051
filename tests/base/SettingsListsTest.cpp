/*
 * Checks lists that a settings store holds as one count key plus one key per index, and the update
 * of remembered hosts with their resolved addresses. Each test loads a store from a real file,
 * calls one of the list functions and then looks at both the returned entries and the store's
 * lines. The lines matter as much as the result, because the list functions must leave unrelated
 * keys alone and reading must not add any.
 */
#include "base/SettingsLists.h"

#include "common/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using TLines = std::vector<std::string>;

// A store loaded from a file of the given text.
class SettingsListsTest : public ::testing::Test {
protected:
    // The file stays in FDir for the whole test, so a later Save on the returned store writes back
    // to it.
    TAppSettings Loaded(const std::string& content) {
        TAppSettings settings;
        settings.LoadFromFile(FDir.Write("Pramix_FirmwareUpload.ini", content));
        return settings;
    }

    TTempDir FDir;
};

struct TListCase {
    std::string name;
    std::string file;
    std::int32_t count;
    std::vector<std::string> entries;
    // GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes
    // of the struct.
    friend void PrintTo(const TListCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsListReadTest : public SettingsListsTest,
                             public ::testing::WithParamInterface<TListCase> {};

// The entries come back in index order and reading adds no line.
TEST_P(SettingsListReadTest, YieldsTheEntriesAndAddsNothing) {
    // The store is const, so the list reader cannot use the plain ReadString, which records a
    // default for a missing key.
    const TAppSettings settings = Loaded(GetParam().file);
    const TLines before = settings.Lines();
    EXPECT_EQ(ReadSettingsList(settings, "File_", GetParam().count), GetParam().entries);
    EXPECT_EQ(settings.Lines(), before);
}

// An index counts only in its plain decimal form, so "01", "+1", " 1" and "1x" are passed over,
// and a count below zero yields nothing. In HugeCount the index 2147483646 is the highest one
// below the count; trying each index in turn would take over two billion lookups.
INSTANTIATE_TEST_SUITE_P(
    Lists, SettingsListReadTest,
    ::testing::Values(
        TListCase{"InIndexOrder", "File_1=b\nFile_0=a\nFile_2=c\n", 3, {"a", "b", "c"}},
        TListCase{"EmptyAndMissingEntriesSkipped", "File_0=a\nFile_1=\nFile_3=d\n", 4, {"a", "d"}},
        TListCase{"OnlyIndicesBelowTheCount", "File_0=a\nFile_1=b\nFile_2=c\n", 2, {"a", "b"}},
        TListCase{"ZeroCount", "File_0=a\n", 0, {}},
        TListCase{"NegativeCount", "File_0=a\n", -5, {}},
        TListCase{"PrefixInAnyCase", "file_0=a\nFILE_1=b\n", 2, {"a", "b"}},
        TListCase{"FirstLineOfAnIndexCounts", "File_0=a\nfile_0=b\n", 1, {"a"}},
        TListCase{"OnlyIndicesAsWritten",
                  "File_01=x\nFile_+1=x\nFile_1x=x\nFile_=x\nFile_ 1=x\nFile_1=b\nxFile_0=x\n",
                  5,
                  {"b"}},
        TListCase{"ValueWithEqualsSign", "File_0=a=b\n", 1, {"a=b"}},
        TListCase{"HugeCount",
                  "File_0=a\nFile_2147483646=z\n",
                  std::numeric_limits<std::int32_t>::max(),
                  {"a", "z"}}),
    [](const ::testing::TestParamInfo<TListCase>& info) { return info.param.name; });

// A count far beyond the entries that exist, with many lines that hold none,
// reads in one pass and leaves no empty entry behind to be saved.
TEST_F(SettingsListsTest, ALargeCountOverBlankLinesAddsNoEntries) {
    const std::string file = "FileCount=100000\n" + std::string(100000, '\n') + "File_7=x\n";
    TAppSettings settings = Loaded(file);
    // FileCount exists in the file, so reading it here adds no line of its own.
    EXPECT_THAT(ReadSettingsList(settings, "File_", settings.ReadInteger("FileCount", 0)),
                ElementsAre("x"));
    settings.Save();
    // The version line is the only addition, so the 100000 blank lines came through load and save
    // unchanged.
    EXPECT_EQ(ReadFile(settings.FileName()), file + "INI_Version=0\n");
}

TEST_F(SettingsListsTest, WriteStoresTheCountAndTheEntriesAndKeepsLeftovers) {
    TAppSettings settings = Loaded("FileCount=3\nFile_0=a\nFile_1=b\nFile_2=c\n");
    WriteSettingsList(settings, "FileCount", "File_", {"new", "a"});
    // File_2 stays in the store but lies beyond the new count of 2, so a reader that passes the
    // stored count never returns it.
    EXPECT_EQ(settings.Lines(), (TLines{"FileCount=2", "File_0=new", "File_1=a", "File_2=c"}));
    WriteSettingsList(settings, "IPCount", "IP_", {});
    EXPECT_EQ(settings.Lines().back(), "IPCount=0");
    EXPECT_THAT(ReadSettingsList(settings, "File_", 2), ElementsAre("new", "a"));
}

TEST_F(SettingsListsTest, UnresolvedHostsLoseOnlyTheirOwnKey) {
    // "plv-1" is the start of "plv-11", and "I" of the IP keys.
    TAppSettings settings = Loaded("plv-11=192.0.2.5\ngone.invalid=192.0.2.9\nplv-1=192.0.2.6\n"
                                   "IP=192.0.2.1\nIPCount=1\nIP_0=192.0.2.1\n");
    // Hosts and addresses pair up by position. The address list is one shorter than the host list,
    // so "new-host" has none and is treated like the hosts with an empty address: dropped from the
    // result and given no line.
    const std::vector<TRememberedHost> kept = KeepResolvedHosts(
        settings, {"plv-11", "gone.invalid", "plv-1", "I", "new-host"}, {"192.0.2.7", "", "", ""});
    // An ASSERT ends the test here, before kept[0] would be read from an empty vector.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Host, "plv-11");
    EXPECT_EQ(kept[0].Address, "192.0.2.7");
    EXPECT_EQ(settings.Lines(),
              (TLines{"plv-11=192.0.2.7", "IP=192.0.2.1", "IPCount=1", "IP_0=192.0.2.1"}));
}

TEST_F(SettingsListsTest, ResolvedHostsKeepTheirOrderAndStoreTheirAddress) {
    TAppSettings settings = Loaded("b.example=192.0.2.1\n");
    const std::vector<TRememberedHost> kept =
        KeepResolvedHosts(settings, {"a.example", "b.example"}, {"192.0.2.3", "192.0.2.4"});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Host, "a.example");
    EXPECT_EQ(kept[1].Host, "b.example");
    // The result follows the order of the host list, but the store does not: b.example is updated
    // in place and a.example, new to the store, is appended.
    EXPECT_EQ(settings.Lines(), (TLines{"b.example=192.0.2.4", "a.example=192.0.2.3"}));
    EXPECT_THAT(KeepResolvedHosts(settings, {}, {}), IsEmpty());
}

} // namespace
