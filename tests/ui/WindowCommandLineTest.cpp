// The window's --help and --version, answered before any window exists.

#include "ui/WindowCommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using testing::HasSubstr;

// Both paths end with a slash, and the help text is expected to append the settings file name
// directly to the first one.
const TAppFolders Folders{"/home/anna/.config/pramix/", "/home/anna/.local/state/pramix/Debug/"};

// One command line and the expected reaction to it. An empty Status means that no switch was
// answered and the window should start, while 0 is the exit status after help or version has been
// written.
struct TSwitchCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::optional<int> Status;
    std::string Output; // a part of what is written; empty: nothing at all
};

class WindowSwitches : public testing::TestWithParam<TSwitchCase> {};

TEST_P(WindowSwitches, AnswerOrLetTheWindowStart) {
    const TSwitchCase& c = GetParam();
    std::ostringstream out;
    EXPECT_EQ(AnswerWindowSwitches(c.Arguments, Folders, out), c.Status);
    // The empty case needs a check of its own, because every string contains the empty string and
    // HasSubstr would accept any output.
    if (c.Output.empty())
        EXPECT_EQ(out.str(), "");
    else
        EXPECT_THAT(out.str(), HasSubstr(c.Output));
}

// The cases also fix how switches combine: -referror alone writes nothing and does not keep a
// later --help from being answered, and of --version and --help the first one decides. Switches
// are case sensitive, so --HELP starts the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSwitches,
    testing::Values(
        TSwitchCase{"NoArguments", {}, std::nullopt, ""},
        TSwitchCase{"RefErrorStartsTheWindow", {"-referror"}, std::nullopt, ""},
        TSwitchCase{"VersionLine", {"--version"}, 0, "Pramix_FirmwareUpload 5.0.9 (2024-06-03)\n"},
        TSwitchCase{"HelpNamesTheSettingsFile",
                    {"--help"},
                    0,
                    "settings file  /home/anna/.config/pramix/Pramix_FirmwareUpload.ini\n"},
        TSwitchCase{"ShortHelpNamesTheLogFolder",
                    {"-h"},
                    0,
                    "log folder     /home/anna/.local/state/pramix/Debug/\n"},
        TSwitchCase{"HelpAfterRefError", {"-referror", "--help"}, 0, "Usage: "},
        TSwitchCase{"FirstSwitchWins", {"--version", "--help"}, 0, "5.0.9 (2024-06-03)"},
        TSwitchCase{"ACaseVariantIsNoSwitch", {"--HELP"}, std::nullopt, ""}),
    [](const testing::TestParamInfo<TSwitchCase>& info) { return std::string(info.param.Name); });

// The table only looks for a part of the output. Here the usage line has to stand at the very
// beginning, which rfind with position 0 checks, and the version must be absent.
TEST(WindowSwitchesText, HelpStartsWithTheUsageAndHoldsNoVersion) {
    std::ostringstream out;
    ASSERT_EQ(AnswerWindowSwitches({"--help"}, Folders, out), 0);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Usage: Pramix_FirmwareUpload [-referror]\n", 0), 0u);
    EXPECT_THAT(text, testing::Not(HasSubstr("5.0.9 (")));
}

} // namespace
