// pramix-fw list: one answer per entry, and the status of hosts that cannot
// be resolved or reached. Pings and lookups are scripted: nothing leaves the
// test.

#include "app/FwCommandLine.h"
#include "app/FwJsonOutput.h"
#include "firmware/SessionTestKit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Holds what one in-process run of the list command leaves behind: RunList fills it from the exit
// status, the parsed standard output and the error text, and the tests only compare. ExitCode is
// -1 until the command line has returned a status.
struct TListRun {
    int ExitCode = -1;
    std::vector<nlohmann::json> Answers;
    std::string Errors;
};

// Only 127.0.87.40 answers a ping; no host name resolves.
TListRun RunList(const std::vector<std::string>& hosts) {
    auto environment = std::make_unique<TQuickEnvironment>();
    environment->Answer = [](const std::string& address, int) { return address == "127.0.87.40"; };
    std::vector<std::string> arguments{"--json", "list"};
    arguments.insert(arguments.end(), hosts.begin(), hosts.end());
    std::ostringstream out;
    std::ostringstream err;
    TListRun run;
    // The environment is moved away here, so its ping script has to be set before this call. Both
    // streams are read only after it returns.
    run.ExitCode = RunFwCommandLine(arguments, out, err, false, std::move(environment));
    run.Answers = JsonLines(out.str());
    run.Errors = err.str();
    return run;
}

struct TListCase {
    const char* name;
    std::vector<std::string> hosts;
    int exitStatus;
};

class FwList : public testing::TestWithParam<TListCase> {};

TEST_P(FwList, AnswersEveryHostOnALineOfItsOwnAndFailsForOneOutOfReach) {
    const TListRun run = RunList(GetParam().hosts);
    EXPECT_EQ(run.ExitCode, GetParam().exitStatus) << run.Errors;
    std::vector<std::string> hosts;
    for (const nlohmann::json& answer : run.Answers) {
        // JsonLines turns a line that is not JSON into a discarded value, and indexing that by key
        // would throw, so the test ends here instead.
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer["command"], "list");
        // An answer of another kind is checked for its command but stays out of the host
        // comparison below.
        if (answer["kind"] != "network")
            continue;
        hosts.push_back(answer["device"]);
        EXPECT_EQ(answer["host"], answer["device"]);
        const bool reached = answer["device"] == "127.0.87.40";
        EXPECT_EQ(answer["result"], reached ? 0 : PramixFW::NoConnection) << answer.dump();
        EXPECT_EQ(answer["exit_status"], reached ? 0 : 1);
        EXPECT_EQ(answer["error"].is_null(), reached) << answer.dump();
    }
    // Comparing whole vectors also catches a host that is missing, repeated or out of order.
    EXPECT_EQ(hosts, GetParam().hosts);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, FwList,
    testing::Values(TListCase{"Reached", {"127.0.87.40"}, FwExitSuccess},
                    TListCase{"NotAnswering", {"127.0.87.40", "127.0.87.41"}, FwExitDeviceError},
                    TListCase{
                        "NotResolved", {"station-7.invalid", "127.0.87.40"}, FwExitDeviceError}),
    [](const auto& info) { return info.param.name; });

TEST(FwListNames, AHostNameThatDoesNotResolveHasNoAddress) {
    const TListRun run = RunList({"station-7.invalid"});
    // Calling back() on an empty vector is undefined, hence the assertion first. The test relies
    // on the host's answer being the last one.
    ASSERT_FALSE(run.Answers.empty());
    const nlohmann::json& answer = run.Answers.back();
    EXPECT_EQ(answer["address"], nullptr);
    EXPECT_EQ(answer["label"], nullptr);
    EXPECT_NE(answer["error"].get<std::string>().find("station-7.invalid not resolved"),
              std::string::npos);
}

} // namespace
