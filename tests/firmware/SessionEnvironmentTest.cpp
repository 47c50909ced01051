// The system's environment of the session with a stand-in ping program on
// the PATH: it answers for one loopback address and not for another, and
// nothing leaves the machine.

#include "firmware/SessionEnvironment.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class StandInPing : public testing::Test {
protected:
    void SetUp() override {
        // The empty loop leaves the last argument, the address, in $last. The script prints its
        // PING line and exits with 0 for both addresses, so only the extra reply line tells an
        // answer from silence.
        const std::string script =
            FFolder.Write("ping", "#!/bin/sh\n"
                                  "for last; do :; done\n"
                                  "echo \"PING $last\"\n"
                                  "[ \"$last\" = 127.0.12.60 ] && echo reply\n"
                                  "exit 0\n");
        // Without the execute permission the search along the PATH would pass over the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied before setenv, which may invalidate the pointer from getenv.
        FOldPath = path != nullptr ? path : "";
        ::setenv("PATH", (FFolder.Path() + ":" + FOldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", FOldPath.c_str(), 1); }

    TTempDir FFolder;
    std::string FOldPath;
    TPramixSystemEnvironment FEnvironment;
};

TEST_F(StandInPing, AnAnsweredPingSucceeds) {
    std::string message;
    EXPECT_TRUE(FEnvironment.Ping("127.0.12.60", 1500, message));
}

TEST_F(StandInPing, AnUnansweredPingFailsWithAMessage) {
    std::string message;
    EXPECT_FALSE(FEnvironment.Ping("127.0.12.61", 1500, message));
    EXPECT_EQ(message, " no answer from 127.0.12.61");
}

// A ping program reads -c9 as a packet count and not as a host.
TEST_F(StandInPing, AnAddressThatLooksLikeAnOptionIsNotPinged) {
    std::string message;
    EXPECT_FALSE(FEnvironment.Ping("-c9", 1500, message));
}

} // namespace

namespace {

TEST(SystemEnvironment, VariablesComeFromTheProcessEnvironment) {
    TPramixSystemEnvironment environment;
    ::setenv("PRAMIX_TEST_VARIABLE", "1", 1);
    EXPECT_EQ(environment.Variable("PRAMIX_TEST_VARIABLE"), std::optional<std::string>("1"));
    ::unsetenv("PRAMIX_TEST_VARIABLE");
    // An unset variable gives no value, which differs from an empty string.
    EXPECT_EQ(environment.Variable("PRAMIX_TEST_VARIABLE"), std::nullopt);
}

} // namespace
