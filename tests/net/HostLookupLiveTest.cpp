// Host lookup through the system resolver and ping with the real ping
// program. Everything but the loopback ping runs in network and mount
// namespaces of the test's own: host names come from a hosts file the test
// writes (nsswitch.conf there says "hosts: files"), or from a name server the
// test starts there.

#include "net/BackgroundHostLookup.h"
#include "net/CollectedHostAnswers.h"
#include "net/HostLookup.h"
#include "net/IsolatedNetwork.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace {

// The ending .example is reserved, so these names cannot belong to a real host.
const std::string TestDomain = "plv-test.example";
const std::string NameServerAddress = "127.0.0.53";

// PATH pointing to a folder of the test's own, empty at first, for the
// lifetime of the object.
class TOwnPath {
public:
    TOwnPath() {
        // The value is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const char* path = std::getenv("PATH"))
            FSaved = path;
        setenv("PATH", FFolder.Path().c_str(), 1);
    }
    // The destructor body runs before the members are destroyed, so PATH is put back while FFolder
    // still exists.
    ~TOwnPath() { setenv("PATH", FSaved.c_str(), 1); }
    // A copy would restore PATH a second time, and the first of the two to go would do it while
    // the other still relies on its folder.
    TOwnPath(const TOwnPath&) = delete;
    TOwnPath& operator=(const TOwnPath&) = delete;

    const TTempDir& Folder() const { return FFolder; }

private:
    TTempDir FFolder;
    std::string FSaved;
};

} // namespace

TEST(Ping, LoopbackAnswers) {
    // Starts with text so that the check below also shows that Ping clears the message.
    std::string message = "stale";
    EXPECT_TRUE(Ping("127.0.0.1", 1500, message));
    EXPECT_EQ(message, "");
}

TEST(Ping, AddressThatCannotAnswerDoesNot) {
    struct Case {
        std::string name;
        TIsolatedNetworkSetup setup;
    };
    // Each setup changes a single flag, so each case has one cause for the missing reply.
    TIsolatedNetworkSetup loopbackDown;
    loopbackDown.LoopbackUp = false;
    TIsolatedNetworkSetup echoIgnored;
    echoIgnored.IgnoreEchoRequests = true;

    for (const Case& c : {Case{"loopback down", loopbackDown}, Case{"echo ignored", echoIgnored}}) {
        // Starts as true so that only a false returned by Ping can satisfy the check. The lambda
        // hands both results back through its captured references.
        bool answered = true;
        std::string message = "stale";
        const std::string error =
            RunInIsolatedNetwork(c.setup, [&] { answered = Ping("127.0.0.1", 400, message); });
        if (!error.empty())
            GTEST_SKIP() << "network namespaces are not available here: " << error;
        EXPECT_FALSE(answered) << c.name;
        EXPECT_EQ(message, "") << c.name;
    }
}

// A missing program leaves the message empty too, so the caller sees the same result as for a
// silent host.
TEST(Ping, MissingPingCountsAsNoAnswer) {
    TOwnPath emptyPath;
    std::string message;
    EXPECT_FALSE(Ping("127.0.0.1", 400, message));
    EXPECT_EQ(message, "");
}

TEST(GetIPFromHost, ReadsTheHostsFileOfTheSystemResolver) {
    TIsolatedNetworkSetup setup;
    setup.Hosts = {"127.0.0.1 localhost",          "10.0.0.5 one." + TestDomain,
                   "fd00::5 one." + TestDomain,    "10.0.0.6 multi." + TestDomain,
                   "10.0.0.7 multi." + TestDomain, "10.0.0.9 two." + TestDomain + " plv-two",
                   "127.0.1.7 loop." + TestDomain};
    const std::string error = RunInIsolatedNetwork(setup, [] {
        std::string error = "stale";
        EXPECT_THAT(GetIPFromHost("one." + TestDomain, error), Optional(ElementsAre("10.0.0.5")));
        EXPECT_EQ(error, "");
        // Loopback answers are answers too.
        EXPECT_THAT(GetIPFromHost("localhost", error), Optional(ElementsAre("127.0.0.1")));
        EXPECT_THAT(GetIPFromHost("loop." + TestDomain, error), Optional(ElementsAre("127.0.1.7")));
        EXPECT_THAT(GetIPFromHost("plv-two", error), Optional(ElementsAre("10.0.0.9")));
        EXPECT_THAT(GetIPFromHost("multi." + TestDomain, error),
                    Optional(UnorderedElementsAre("10.0.0.6", "10.0.0.7")));
        EXPECT_THAT(GetIPFromHost("missing." + TestDomain, error), Optional(IsEmpty()));
        EXPECT_EQ(error, "");
        // An address text is its own answer.
        EXPECT_THAT(GetIPFromHost("10.1.2.3", error), Optional(ElementsAre("10.1.2.3")));

        EXPECT_EQ(GetSingleIPFromHost("one." + TestDomain), "10.0.0.5");
        EXPECT_EQ(GetSingleIPFromHost("multi." + TestDomain), "");
        EXPECT_EQ(GetSingleIPFromHost("missing." + TestDomain), "");

        // All at once in the background, as the window looks up its hosts.
        TCollectedHostAnswers answers;
        const TBackgroundHostLookup background({"one." + TestDomain, "multi." + TestDomain,
                                                "missing." + TestDomain, "-one." + TestDomain,
                                                "two." + TestDomain},
                                               GetSingleIPFromHost, answers.Callback());
        EXPECT_THAT(answers.WaitFor(5),
                    UnorderedElementsAre(
                        Pair("one." + TestDomain, "10.0.0.5"), Pair("multi." + TestDomain, ""),
                        Pair("missing." + TestDomain, ""), Pair("-one." + TestDomain, ""),
                        Pair("two." + TestDomain, "10.0.0.9")));
    });
    if (!error.empty())
        GTEST_SKIP() << "network and mount namespaces are not available here: " << error;
}

// Runs `body` inside namespaces whose only name server takes queries and
// never answers them; skips the test where no namespaces can be made.
void WithSilentNameServer(const std::function<void(const TSilentNameServer&)>& body) {
    TIsolatedNetworkSetup setup;
    setup.NameServer = NameServerAddress;
    const std::string error = RunInIsolatedNetwork(setup, [&] {
        const TSilentNameServer server(NameServerAddress);
        ASSERT_TRUE(server.Bound());
        body(server);
    });
    if (!error.empty())
        GTEST_SKIP() << "network namespaces are not available here: " << error;
}

// A name server that never answers keeps the resolver waiting: the lookup
// gives up at its limit.
TEST(GetIPFromHost, ALookupWithoutAnswerEndsAtItsLimit) {
    WithSilentNameServer([](const TSilentNameServer& server) {
        std::string error;
        const auto addresses =
            GetIPFromHost("one." + TestDomain, error, {}, std::chrono::milliseconds(300));
        EXPECT_EQ(addresses, std::nullopt);
        EXPECT_EQ(error, "Error: no answer to the lookup of one." + TestDomain + " within 300 ms");
        EXPECT_TRUE(server.WaitForQuery(10000)) << "the resolver sent no query";
    });
}

TEST(GetIPFromHost, AStopEndsALookupThatWaitsForASilentNameServer) {
    WithSilentNameServer([](const TSilentNameServer& server) {
        std::stop_source stop;
        std::optional<std::vector<std::string>> addresses{std::vector<std::string>{}};
        std::string error;
        std::thread lookup(
            [&] { addresses = GetIPFromHost("one." + TestDomain, error, stop.get_token()); });
        // The resolver runs once its query has reached the server; left alone
        // it would wait for an answer until the lookup's limit.
        const bool asked = server.WaitForQuery(10000);
        stop.request_stop();
        lookup.join();
        ASSERT_TRUE(asked) << "the resolver sent no query";
        EXPECT_EQ(addresses, std::nullopt);
        EXPECT_EQ(error, "Error: lookup stopped");
    });
}
