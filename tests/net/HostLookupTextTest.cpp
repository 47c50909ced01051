// The parts of host lookup and ping that need no program: argument vectors,
// host texts and the reading of outputs captured from the real ping
// (iputils-ping).

#include "device/CaseName.h"
#include "net/HostLookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using ::testing::ElementsAre;

namespace {

// Reads the file in binary, so its bytes reach the parser unchanged. A missing file fails the
// check here and then yields an empty text. For the no-reply case this check matters most, as
// PingOutputShowsReply gives false for an empty text too and the test would otherwise pass without
// its data.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(PRAMIX_NET_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

// A tie goes to the even second: 1500 ms is 1.5 s and gives 2, 2500 ms is 2.5 s and gives 2 as
// well, while 3500 ms gives 4. 500 ms rounds to 0 and is raised to 1, as is 0 itself. The largest
// 32-bit value, 4294967.295 s, must give 4294967; adding 500 to it in 32 bits would wrap around
// and end at 1.
TEST(PingArguments, CountOneTimeoutInWholeSecondsRoundedHalfToEvenAtLeastOne) {
    struct Case {
        std::uint32_t timeoutMs;
        std::string timeoutArgument;
    };
    const std::vector<Case> cases = {
        {1500, "-W 2"}, {400, "-W 1"},  {2500, "-W 2"},   {0, "-W 1"},
        {499, "-W 1"},  {500, "-W 1"},  {1499, "-W 1"},   {1501, "-W 2"},
        {3500, "-W 4"}, {2501, "-W 3"}, {10000, "-W 10"}, {4294967295u, "-W 4294967"},
    };
    // An option and its value share one element ("-c 1"), so the vector has exactly three
    // elements, with the host last.
    for (const Case& c : cases)
        EXPECT_THAT(PingArguments("10.0.0.5", c.timeoutMs),
                    ElementsAre("-c 1", c.timeoutArgument, "10.0.0.5"))
            << c.timeoutMs << " ms";
}

TEST(PingOutput, ReplyOnlyWhenTheSecondLineReportsIt) {
    EXPECT_TRUE(PingOutputShowsReply(Fixture("ping-reply.txt")));
    EXPECT_FALSE(PingOutputShowsReply(Fixture("ping-no-reply.txt")));
    // Outputs that stop before a second line: nothing at all, the heading without its line break,
    // and the heading with it.
    EXPECT_FALSE(PingOutputShowsReply(""));
    EXPECT_FALSE(PingOutputShowsReply("PING 10.0.0.5 (10.0.0.5) 56(84) bytes of data."));
    EXPECT_FALSE(PingOutputShowsReply("PING 10.0.0.5 (10.0.0.5) 56(84) bytes of data.\n"));
}

TEST(HostText, AnAddressOrAHostNameNeverStartingWithHyphen) {
    // With this label both limits can be met exactly: three labels of 63, three dots and a last
    // label of 61 make 189 + 3 + 61 = 253 characters.
    const std::string label63(63, 'a');
    // 253 characters in labels of at most 63.
    const std::string longest =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'a');
    // A single dot at the end is allowed, and "1.2.3.x" counts as a host name because its last
    // label is not a number.
    const std::vector<std::string> valid = {"plv-0815.example", "10.0.0.5", "PLV2", "a", "host.",
                                            "1.2.3.x",          label63,    longest};
    // Some entries break just one rule. The longest text plus "a" has 254 characters but a last
    // label of only 62, so the total length alone refuses it; label63 plus "a" is short enough but
    // its label has 64. Texts of digits and dots that are no proper address, such as "0815" or
    // "10.0.0", do not pass as host names either. The strings built with a length keep their NUL,
    // which a plain literal would cut off.
    const std::vector<std::string> invalid = {"",
                                              "-c",
                                              "-W1",
                                              "a b",
                                              "host;reboot",
                                              "$(id)",
                                              "a/b",
                                              "fd00::1",
                                              "host\n",
                                              "h\xc3\xa4st",
                                              std::string("a\0b", 3),
                                              std::string(254, 'a'),
                                              longest + "a",
                                              label63 + "a",
                                              "plv." + label63 + "a.example",
                                              "..",
                                              "a..b",
                                              ".a",
                                              "a..",
                                              "host-.example",
                                              "plv.-host",
                                              "h_st",
                                              "10.0.0.5\n",
                                              " 10.0.0.5",
                                              "10.0.0.5 ",
                                              "010.0.0.5",
                                              "10.0.0.256",
                                              "1.2.3.4.5",
                                              "0815",
                                              "10.0.0",
                                              std::string("10.0.0.5\0", 9)};
    for (const std::string& host : valid)
        EXPECT_TRUE(IsValidHostText(host)) << host;
    for (const std::string& host : invalid)
        EXPECT_FALSE(IsValidHostText(host)) << host;
}

// The two flags are the expected answers of the two checks; both are false for a text that must be
// refused altogether.
struct TAddressTextCase {
    const char* name;
    std::string text;
    bool address;
    bool hostName;
};

class HostTextKind : public testing::TestWithParam<TAddressTextCase> {};

// The text is checked as it is used: no blank or line break is trimmed away.
TEST_P(HostTextKind, AddressOrHostNameExactlyAsWritten) {
    // The two kinds exclude each other: a proper address is not a host name, although
    // IsValidHostText accepts both.
    EXPECT_EQ(IsIPv4AddressText(GetParam().text), GetParam().address);
    EXPECT_EQ(IsValidHostName(GetParam().text), GetParam().hostName);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostTextKind,
    testing::Values(TAddressTextCase{"Address", "127.0.17.30", true, false},
                    TAddressTextCase{"AddressWithLineBreak", "127.0.17.30\n", false, false},
                    TAddressTextCase{"AddressWithBlank", " 127.0.17.30", false, false},
                    TAddressTextCase{"LeadingZero", "127.0.17.030", false, false},
                    TAddressTextCase{"HostName", "plv-0815.example", false, true},
                    TAddressTextCase{"EmptyLabels", "..", false, false},
                    TAddressTextCase{"Label64", std::string(64, 'p') + ".example", false, false}),
    TCaseName());

// A refused host gives nullopt and an error text, which callers can tell from the empty list that
// a well-formed but unknown name gives.
TEST(HostText, RefusedBeforeAnyProgramRuns) {
    std::string error;
    EXPECT_EQ(GetIPFromHost("-version", error), std::nullopt);
    EXPECT_EQ(error, "Error: invalid host name -version");
    EXPECT_EQ(GetIPFromHost("host;reboot", error), std::nullopt);
    EXPECT_EQ(error, "Error: invalid host name host;reboot");
    // This variant has no error parameter, so a refused host looks like one that was not resolved.
    EXPECT_EQ(GetSingleIPFromHost("-version"), "");

    // Far beyond what an argument of a program may hold.
    EXPECT_EQ(GetIPFromHost(std::string(128 * 1024, 'a'), error), std::nullopt);
    // The message names the limit and leaves out the host, unlike the messages above, so it stays
    // short however long the input is.
    EXPECT_EQ(error, "Error: host name longer than 253 characters");

    // The old content shows that Ping clears the message even when it refuses the host. "-f" would
    // be an option to ping if it were passed on.
    std::string message = "stale";
    EXPECT_FALSE(Ping("-f", 400, message));
    EXPECT_EQ(message, "");
}
