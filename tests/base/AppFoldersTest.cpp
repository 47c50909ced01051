// Where the settings file and the log folder go: beside a writable executable
// folder, else in the XDG config and state folders of the user.

#include "base/AppFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

using TVariables = std::map<std::string, std::string>;

// The lookup captures its own copy of the map, so it does not depend on the argument staying
// alive. An absent name gives nullopt, but a name stored with an empty value gives an empty
// string; the cases for unset and for empty XDG variables rely on that difference.
TEnvironmentLookup Environment(const TVariables& variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end())
            return std::nullopt;
        return it->second;
    };
}

// Name becomes part of the test's name, so it must be unique in the list and hold only characters
// that GoogleTest accepts there: letters, digits and underscores. Writable is the answer the
// simulated check gives; no real folder is touched.
struct TFolderCase {
    const char* Name;
    std::string ExecutableDirectory;
    bool Writable;
    TVariables Variables;
    TAppFolders Expected;
};

class AppFoldersTable : public testing::TestWithParam<TFolderCase> {};

TEST_P(AppFoldersTable, PlacesSettingsAndLogs) {
    const TFolderCase& c = GetParam();
    // Records the folder the check was asked about. It stays empty if the check is never called,
    // so the last expectation then fails too. That expectation ends in a slash in every case, so
    // "/opt/pramix/bin" must be completed before the check sees it.
    std::string checked;
    const TAppFolders folders =
        FindAppFolders(c.ExecutableDirectory, Environment(c.Variables), [&](const std::string& f) {
            checked = f;
            return c.Writable;
        });
    EXPECT_EQ(folders.Settings, c.Expected.Settings);
    EXPECT_EQ(folders.Logs, c.Expected.Logs);
    // The state folder holds the log folder.
    EXPECT_EQ(StateFolderOf(folders) + "Debug/", c.Expected.Logs);
    // The check asks about the executable's folder itself.
    EXPECT_EQ(checked, "/opt/pramix/bin/");
}

// One value has no trailing slash and the other has one, to show that both are joined with exactly
// one: "/data/config" becomes "/data/config/pramix/", and "/data/state/" becomes
// "/data/state/pramix/Debug/".
const TVariables XdgSet = {{"HOME", "/home/anna"},
                           {"XDG_CONFIG_HOME", "/data/config"},
                           {"XDG_STATE_HOME", "/data/state/"}};

// A writable folder wins even when the XDG variables are set. Otherwise each variable is judged by
// itself: an absolute path is used, while an unset, empty or relative one falls back to the
// default under HOME. If HOME is no absolute path either, the executable's folder is used although
// it is not writable.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFoldersTable,
    testing::Values(
        TFolderCase{"WritableFolderKeepsBothBesideTheExecutable",
                    "/opt/pramix/bin",
                    true,
                    XdgSet,
                    {"/opt/pramix/bin/", "/opt/pramix/bin/Debug/"}},
        TFolderCase{"WritableFolderWithTrailingSlash",
                    "/opt/pramix/bin/",
                    true,
                    {},
                    {"/opt/pramix/bin/", "/opt/pramix/bin/Debug/"}},
        TFolderCase{"NotWritableUsesTheXdgFolders",
                    "/opt/pramix/bin",
                    false,
                    XdgSet,
                    {"/data/config/pramix/", "/data/state/pramix/Debug/"}},
        TFolderCase{"XdgUnsetGivesTheDefaultsUnderHome",
                    "/opt/pramix/bin",
                    false,
                    {{"HOME", "/home/anna"}},
                    {"/home/anna/.config/pramix/", "/home/anna/.local/state/pramix/Debug/"}},
        TFolderCase{"XdgEmptyCountsAsUnset",
                    "/opt/pramix/bin",
                    false,
                    {{"HOME", "/home/anna/"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}},
                    {"/home/anna/.config/pramix/", "/home/anna/.local/state/pramix/Debug/"}},
        TFolderCase{
            "XdgRelativePathsAreIgnored",
            "/opt/pramix/bin",
            false,
            {{"HOME", "/home/anna"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "./state"}},
            {"/home/anna/.config/pramix/", "/home/anna/.local/state/pramix/Debug/"}},
        TFolderCase{"OneXdgValueSetTheOtherDefaulted",
                    "/opt/pramix/bin",
                    false,
                    {{"HOME", "/home/anna"}, {"XDG_STATE_HOME", "/var/tmp/st"}},
                    {"/home/anna/.config/pramix/", "/var/tmp/st/pramix/Debug/"}},
        TFolderCase{"NoUsableHomeKeepsTheExecutableFolder",
                    "/opt/pramix/bin",
                    false,
                    {{"HOME", "relative/home"}},
                    {"/opt/pramix/bin/", "/opt/pramix/bin/Debug/"}},
        TFolderCase{"XdgValuesServeWithoutHome",
                    "/opt/pramix/bin",
                    false,
                    {{"XDG_CONFIG_HOME", "/c"}, {"XDG_STATE_HOME", "/s"}},
                    {"/c/pramix/", "/s/pramix/Debug/"}}),
    [](const testing::TestParamInfo<TFolderCase>& info) { return std::string(info.param.Name); });

class AppFolderOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep apart the folders of test programs running at the
        // same time and of the tests within one program.
        FRoot = std::filesystem::temp_directory_path() /
                ("pramix-folders-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left. A folder that does not
        // exist is no error here.
        std::filesystem::remove_all(FRoot);
        std::filesystem::create_directories(FRoot);
    }
    void TearDown() override {
        // The overloads that take an error code do not throw on file system errors, so a failed
        // cleanup does not fail the test. The owner's rights come back first, because a folder
        // without them could not be emptied.
        std::error_code ignored;
        std::filesystem::permissions(FRoot, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(FRoot, ignored);
    }
    std::filesystem::path FRoot;
};

TEST_F(AppFolderOnDisk, MakesMissingLevelsPrivateAndKeepsExistingOnes) {
    std::string error;
    const std::string folder = (FRoot / "state" / "pramix" / "Debug").string() + "/";
    ASSERT_TRUE(MakeAppFolder(folder, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The word struct is needed, because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(stat((FRoot / "state").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. The level looked at is
    // "state", the first one that had to be made, so the private mode must apply to the levels
    // above the last one as well.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Made again: nothing to do, still a success.
    EXPECT_TRUE(MakeAppFolder(folder, error)) << error;
    // Without a trailing slash the last level is made too.
    EXPECT_TRUE(MakeAppFolder((FRoot / "config" / "pramix").string(), error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(FRoot / "config" / "pramix"));
}

TEST_F(AppFolderOnDisk, AFileInTheWayIsReported) {
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the folder is tried.
    std::ofstream(FRoot / "state") << "not a folder";
    std::string error;
    EXPECT_FALSE(MakeAppFolder((FRoot / "state" / "pramix").string() + "/", error));
    EXPECT_THAT(error, testing::HasSubstr((FRoot / "state").string()));
}

// A missing folder counts as not writable.
TEST_F(AppFolderOnDisk, WritabilityFollowsTheFolder) {
    EXPECT_TRUE(IsWritableFolder(FRoot.string() + "/"));
    EXPECT_FALSE(IsWritableFolder((FRoot / "missing").string()));
}

TEST(ExecutableDirectory, IsTheFolderOfThisTestProgram) {
    const std::string folder = ExecutableDirectory();
    // Stops the test here when the folder is empty, since back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Ties the test to the name of its program: the executable must be called test_app_folders.
    EXPECT_TRUE(std::filesystem::exists(folder + "test_app_folders"));
}

} // namespace
