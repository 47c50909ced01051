// The parser of a network device's data stream on byte fixtures: ColdFire
// headers out of step, and blocks split between two reads after a reopen.

#include "net/NetStreamParser.h"
#include "device/CaseName.h"
#include "net/NetworkDevice.h"
#include "sim/SimFrames.h"

#include <gtest/gtest.h>

namespace {

// A device object that is never opened: the parser writes into its buffers.
class TParserFixture {
public:
    // One pass of the data server: the bytes of one read.
    void Pass(const std::string& bytes) {
        FParser.ParseColdFireStream(FParser.TakeRemaining(bytes));
    }
    // What the reader gets; a mark of discarded data is taken, as the session does.
    std::string Received() {
        TCircularBuffer& buffer = FDevice.ReceiveBuffer();
        buffer.TakeBufferCleared();
        return buffer.ReadAnsiString(buffer.Count());
    }
    TPramix_NetworkDevice& Device() { return FDevice; }
    TPramix_NetStreamParser& Parser() { return FParser; }

private:
    TPramix_NetworkDevice FDevice{0, 1, "127.0.17.1", ""};
    TPramix_NetStreamParser FParser{FDevice};
};

// A block of user 1 whose data end at `streamEnd`.
std::string Block(const std::string& data, std::uint32_t streamEnd) {
    return sim::ColdFireBlock(data, streamEnd, 1, 0);
}

// `block` with other Size and WritePtr words.
std::string WithSizeAndWritePtr(std::string block, std::uint32_t size, std::uint32_t writePtr) {
    std::string sizeWord;
    std::string writeWord;
    sim::PutBigEndian(sizeWord, size, 4);
    sim::PutBigEndian(writeWord, writePtr, 4);
    block.replace(4, 4, sizeWord);
    block.replace(20, 4, writeWord);
    return block;
}

struct TSizeCase {
    const char* name;
    std::uint32_t size;
    std::uint32_t writePtr; // from 0x70000000 on: the device's large send ring
    bool outOfStep;
};

class NetStreamParserSize : public testing::TestWithParam<TSizeCase> {};

// A header out of step with a Size beyond the device's send ring used to turn
// every later byte into remaining data, copied again on every pass.
TEST_P(NetStreamParserSize, HeaderBeyondTheSendRingIsDroppedAndTheNextBlockDelivered) {
    const TSizeCase& c = GetParam();
    TParserFixture run;
    const std::string stray = WithSizeAndWritePtr(Block("stray", 5), c.size, c.writePtr);
    const std::string next = Block("next block", 15);
    run.Pass(stray.substr(0, 40) + next);
    if (c.outOfStep) {
        EXPECT_EQ(run.Received(), "next block");
        EXPECT_EQ(run.Parser().RemainingData().size(), 0u);
    } else {
        // A size the ring can hold: the block is waited for.
        EXPECT_EQ(run.Received(), "");
        EXPECT_EQ(run.Parser().RemainingData().size(), 40 + next.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NetStreamParserSize,
    testing::Values(TSizeCase{"FarBeyondAnyRing", 0x10000000, 0x00000000, true},
                    TSizeCase{"MaximalSize", 0xFFFFFFFF, 0x70000000, true},
                    TSizeCase{"BeyondTheSmallRing", 0x00040000, 0x00000000, true},
                    TSizeCase{"BeyondTheLargeRing", 0x00100000, 0x70000000, true},
                    TSizeCase{"WholeSmallRing", 0x00020000, 0x00000000, false},
                    TSizeCase{"WithinTheLargeRing", 0x00040000, 0x70000000, false}),
    TCaseName());

TEST(NetStreamParser, RemainingDataStayBoundedBehindAStrayHugeHeader) {
    TParserFixture run;
    run.Pass(WithSizeAndWritePtr(Block("stray", 5), 0x40000000, 0));
    std::string expected;
    for (std::uint32_t i = 1; i <= 50; ++i) {
        const std::string data = "report " + std::to_string(i);
        expected += data;
        run.Pass(Block(data, 5 + static_cast<std::uint32_t>(expected.size())));
        ASSERT_EQ(run.Parser().RemainingData().size(), 0u) << "pass " << i;
    }
    EXPECT_EQ(run.Received(), expected);
}

struct TReopenCase {
    const char* name;
    // The stream end of the block after the reopen (the block before ends at 100).
    std::uint32_t streamEnd;
    std::string expected;
    Pramix_Result error;
};

class NetStreamParserReopen : public testing::TestWithParam<TReopenCase> {};

// After a reopen the first block is checked against the stream address once,
// also when it arrives in two reads.
TEST_P(NetStreamParserReopen, FirstBlockSplitOverTwoReadsIsCheckedOnce) {
    const TReopenCase& c = GetParam();
    TParserFixture run;
    run.Pass(Block(std::string(100, 'a'), 100));
    ASSERT_EQ(run.Received(), std::string(100, 'a'));
    // The reopen: a new data connection, and the mark for the check.
    run.Parser().Reset();
    run.Parser().MarkReconnected(false);
    const std::string data = c.streamEnd == 100 ? std::string(100, 'a') : c.expected;
    const std::string block = Block(data, c.streamEnd);
    run.Pass(block.substr(0, 50));
    run.Pass(block.substr(50));
    EXPECT_EQ(run.Received(), c.expected);
    EXPECT_EQ(run.Device().ErrorCode(), c.error);
    EXPECT_FALSE(run.Parser().Reconnected());
    EXPECT_EQ(run.Parser().RemainingData().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, NetStreamParserReopen,
                         testing::Values(TReopenCase{"RepeatedBlockIsDropped", 100, "",
                                                     Pramix_No_Err},
                                         TReopenCase{"FollowingBlockIsDelivered", 120,
                                                     std::string(20, 'b'), Pramix_No_Err},
                                         TReopenCase{"BlockAfterAGapReportsTheLoss", 5000,
                                                     std::string(20, 'c'), Pramix_Err_Reconnected}),
                         TCaseName());

} // namespace
