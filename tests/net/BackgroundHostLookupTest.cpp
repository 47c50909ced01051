// Host names looked up in the background: answers as they come, a stop that
// ends hanging lookups, more hosts than threads. The lookups are the test's
// own (TControlledHostLookup); nothing is resolved for real.

#include "net/BackgroundHostLookup.h"

#include "net/CollectedHostAnswers.h"
#include "net/ControlledHostLookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAreArray;

namespace {

using TAnswers = TCollectedHostAnswers;
using TAnswerList = TCollectedHostAnswers::TList;

// Hosts(3) gives plv-0, plv-1 and plv-2. The names must differ because TControlledHostLookup keeps
// its answers by host name.
std::vector<std::string> Hosts(std::size_t count) {
    std::vector<std::string> hosts;
    for (std::size_t i = 0; i < count; ++i)
        hosts.push_back("plv-" + std::to_string(i));
    return hosts;
}

} // namespace

TEST(BackgroundHostLookup, EachAnswerComesAsItsLookupEnds) {
    TControlledHostLookup lookup;
    TAnswers answers;
    TBackgroundHostLookup background({"plv-a", "plv-b", "plv-c"}, lookup.Lookup(),
                                     answers.Callback());
    // None of the three has an answer yet, so a count of 3 shows that they run at the same time.
    ASSERT_TRUE(lookup.WaitForStarted(3));

    // The answers go out in the reverse of the list order, with a WaitFor before the next Answer.
    // Without these waits two lookup threads could race to the callback, and the order that
    // ElementsAre checks would be left to chance.
    lookup.Answer("plv-c", "10.0.0.3");
    EXPECT_THAT(answers.WaitFor(1), ElementsAre(Pair("plv-c", "10.0.0.3")));
    lookup.Answer("plv-b", "");
    EXPECT_THAT(answers.WaitFor(2), ElementsAre(Pair("plv-c", "10.0.0.3"), Pair("plv-b", "")));
    lookup.Answer("plv-a", "10.0.0.1");
    EXPECT_THAT(answers.WaitFor(3), ElementsAre(Pair("plv-c", "10.0.0.3"), Pair("plv-b", ""),
                                                Pair("plv-a", "10.0.0.1")));
    background.Stop();
    EXPECT_THAT(lookup.Stopped(), IsEmpty());
    EXPECT_THAT(lookup.Expired(), IsEmpty());
}

TEST(BackgroundHostLookup, AStopEndsTheHangingLookupsAndNoAnswerFollows) {
    TControlledHostLookup lookup;
    TAnswers answers;
    // The 4 hosts beyond the limit have to queue, so the stop meets running and waiting lookups
    // alike.
    const std::vector<std::string> hosts = Hosts(TBackgroundHostLookup::MaxConcurrentLookups + 4);
    {
        TBackgroundHostLookup background(hosts, lookup.Lookup(), answers.Callback());
        ASSERT_TRUE(lookup.WaitForStarted(TBackgroundHostLookup::MaxConcurrentLookups));
        // Every thread hangs in a lookup, so no further one starts.
        EXPECT_EQ(lookup.Started().size(), TBackgroundHostLookup::MaxConcurrentLookups);
        // Leaving the scope stops the lookups and waits for them.
    }
    EXPECT_THAT(lookup.Stopped(), UnorderedElementsAreArray(lookup.Started()));
    EXPECT_THAT(lookup.Expired(), IsEmpty());
    lookup.Answer("plv-0", "10.0.0.1");
    // Now reads the list at once; WaitFor(1) would sit out its 30 s for an answer that must not
    // come.
    EXPECT_THAT(answers.Now(), IsEmpty());
}

TEST(BackgroundHostLookup, MoreHostsThanThreadsAreAllLookedUp) {
    TControlledHostLookup lookup;
    TAnswers answers;
    const std::vector<std::string> hosts = Hosts(TBackgroundHostLookup::MaxConcurrentLookups * 2);
    // Answered before they are asked: each lookup ends at once.
    TAnswerList expected;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // Every third host stays unresolved: i = 0 and i = 3 give an empty address, i = 1 gives
        // 10.0.1.1.
        const std::string address = i % 3 == 0 ? "" : "10.0.1." + std::to_string(i);
        lookup.Answer(hosts[i], address);
        expected.emplace_back(hosts[i], address);
    }
    TBackgroundHostLookup background(hosts, lookup.Lookup(), answers.Callback());
    EXPECT_THAT(answers.WaitFor(hosts.size()), UnorderedElementsAreArray(expected));
    // Started keeps repeats, so a host looked up twice would fail here.
    EXPECT_THAT(lookup.Started(), UnorderedElementsAreArray(hosts));
}

TEST(BackgroundHostLookup, ALookupThatThrowsCountsAsNotResolved) {
    // Declared before the lookup and so destroyed after it, because the callback holds a pointer
    // to this object.
    TAnswers answers;
    TBackgroundHostLookup background(
        {"plv-bad"},
        [](const std::string& host, std::stop_token) -> std::string {
            // An exception that left a thread's function would end the whole test program through
            // std::terminate, so it has to be caught around the lookup.
            throw std::runtime_error("no resolver for " + host);
        },
        answers.Callback());
    EXPECT_THAT(answers.WaitFor(1), ElementsAre(Pair("plv-bad", "")));
}
