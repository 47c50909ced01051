// The bash completion of pramix-fw (packaging/pramix-fw.bash-completion),
// run in bash for typed command lines.

#include "base/ChildProcess.h"
#include "common/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

// The completions bash offers for `line` (the words typed, the last one
// being completed), in the folder `folder`.
std::vector<std::string> Complete(const std::string& line, const std::string& folder) {
    // The script does what bash does before it calls a completion function. Since read drops a
    // trailing blank, an empty word is added for it: "pramix-fw up" gives two words and COMP_CWORD
    // 1, "pramix-fw --json " gives three and COMP_CWORD 2. The semicolon lets a line without a
    // trailing blank go on although its test fails.
    const TChildProcessResult result = RunChildProcess(
        "bash", {"--norc", "--noprofile", "-c",
                 "cd \"$1\" && source \"$2\" && read -r -a COMP_WORDS <<< \"$3\" && "
                 "[[ $3 == *' ' ]] && COMP_WORDS+=('') ; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && "
                 "_pramix_fw && printf '%s\\n' \"${COMPREPLY[@]}\"",
                 "bash", folder, PRAMIX_COMPLETION_FILE, line});
    EXPECT_TRUE(result.Started);
    std::vector<std::string> words;
    std::istringstream lines(result.Output);
    // With nothing to offer, printf still prints one empty line; skipping it makes the result an
    // empty list.
    for (std::string word; std::getline(lines, word);)
        if (!word.empty())
            words.push_back(word);
    return words;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct TCompletionCase {
    const char* name;
    const char* line;
    std::vector<std::string> offered;
};

class FwCompletion : public testing::TestWithParam<TCompletionCase> {};

TEST_P(FwCompletion, OffersWhatFitsTheWordTyped) {
    TTempDir folder;
    // The single file in the folder, so that completing a file name has one known answer.
    folder.Write("app.s19", "S0030000FC\n");
    // The order is free, but one completion too many or too few fails the case.
    EXPECT_THAT(Complete(GetParam().line, folder.Path()),
                testing::UnorderedElementsAreArray(GetParam().offered));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FwCompletion,
    testing::Values(
        TCompletionCase{"Command", "pramix-fw up", {"update"}},
        TCompletionCase{"Commands",
                        "pramix-fw --json ",
                        {"-h", "--help", "--version", "--json", "--log", "--no-log", "-q",
                         "--quiet", "-v", "--verbose", "list", "info", "config", "reset", "update",
                         "factory", "history"}},
        TCompletionCase{"UpdateOption", "pramix-fw update --d", {"--dry-run"}},
        TCompletionCase{"UpdateFile", "pramix-fw update ap", {"app.s19"}},
        TCompletionCase{"SetKey", "pramix-fw config 10.0.0.1 --set ip", {"ip_address="}},
        TCompletionCase{"FactoryOption", "pramix-fw factory --y", {"--yes"}},
        TCompletionCase{"HistoryOption", "pramix-fw history --si", {"--since"}},
        TCompletionCase{"ProgramOptionAfterCommand", "pramix-fw info --qu", {"--quiet"}}),
    [](const auto& info) { return info.param.name; });

} // namespace
