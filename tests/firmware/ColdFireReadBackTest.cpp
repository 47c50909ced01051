// The read-back with several reads in flight against a link that answers as
// a device's stream does, or as devices that answer worse: what is read,
// from where it goes on one read at a time, and what is never read.

#include "firmware/ColdFireReadBack.h"

#include "firmware/FakeColdFireLink.h"
#include "firmware/SRecordLines.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Base = 0x4000;
constexpr std::uint32_t Size = 120000; // 471 reads: more than fit into one window of bytes

class ReadBackFixture {
protected:
    ReadBackFixture() {
        const std::string data = TestPattern(Size, 4);
        std::vector<std::string> lines;
        for (std::uint32_t at = 0; at < Size; at += 250)
            lines.push_back(MakeSRecord(3, Base + at, HexDigits(data.substr(at, 250))));
        Image = TColdFireImage::FromLines(lines, TSRecordTarget::Application);
        for (std::uint32_t i = 0; i < Size; ++i)
            Link.Memory[Base + i] = static_cast<std::uint8_t>(data[i]);
        Link.InFlight = true;
    }
    TReadBackResult Compare() {
        return ReadBack.Compare(Image, TColdFireReadBack::ReadableRanges(Image, true));
    }
    // The comparison on a link of another kind over the same memory; true
    // when it went on one read at a time.
    bool CompareOn(TFakeLink& link) {
        link.InFlight = true;
        link.Memory = Link.Memory;
        TColdFireReadBack readBack(link);
        const TReadBackResult result =
            readBack.Compare(Image, TColdFireReadBack::ReadableRanges(Image, true));
        EXPECT_EQ(result.Kind, TReadBackResult::TKind::Equal) << result.Address;
        EXPECT_EQ(link.Advanced, Size);
        return readBack.FellBack();
    }
    TFakeLink Link;
    TColdFireImage Image;
    TColdFireReadBack ReadBack{Link};
};

struct TAnswerCase {
    const char* name;
    TFakeLink::TAnswers answers;
    bool fallsBack;
    // The first address read one at a time (when it falls back).
    std::uint32_t firstSingleRead;
};

class ReadBackAnswers : public ReadBackFixture, public testing::TestWithParam<TAnswerCase> {};

TEST_P(ReadBackAnswers, ConfirmEveryByteOnceAndGoOnAloneFromTheFirstUnconfirmed) {
    const TAnswerCase& c = GetParam();
    Link.Answers = c.answers;
    Link.ShortRead = 2;
    const TReadBackResult result = Compare();
    EXPECT_EQ(result.Kind, TReadBackResult::TKind::Equal) << result.Address;
    EXPECT_EQ(ReadBack.FellBack(), c.fallsBack);
    // Every byte counted once, whether it came in flight or alone.
    EXPECT_EQ(Link.Advanced, Size);
    EXPECT_EQ(Link.Transmitted_, Size);
    if (c.fallsBack) {
        ASSERT_FALSE(Link.ReadAddresses.empty());
        EXPECT_EQ(Link.ReadAddresses.front(), c.firstSingleRead);
        EXPECT_EQ(Link.ReadAddresses.back(), Base + Size - Size % 255);
    } else {
        EXPECT_TRUE(Link.ReadAddresses.empty());
        EXPECT_EQ(Link.SentReads.size(), (Size + 254) / 255);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ReadBackAnswers,
    testing::Values(TAnswerCase{"InOrder", TFakeLink::TAnswers::InOrder, false, 0},
                    // Only the first read of the window is answered.
                    TAnswerCase{"OneAtATime", TFakeLink::TAnswers::OneAtATime, true, Base + 255},
                    TAnswerCase{"Never", TFakeLink::TAnswers::Never, true, Base},
                    // An answer given up for late comes in place of the first read alone.
                    TAnswerCase{"SecondLate", TFakeLink::TAnswers::SecondLate, true, Base},
                    // The third answer lacks a byte: the rest is out of step.
                    TAnswerCase{"OneShort", TFakeLink::TAnswers::OneShort, true, Base + 2 * 255}),
    TCaseName());

TEST(ColdFireReadBack, KeepsWithinItsWindowOfReadsAndBytes) {
    // The device's ring also holds the reports of one stream interval.
    static_assert(TColdFireReadBack::WindowBytes + 16000 <= 128 * 1024);
    class TSlowLink : public TFakeLink {
    public:
        // Answers only what has been in flight for a while.
        std::string TakeAnswers() override {
            MaxWaiting = std::max(MaxWaiting, Tools.size());
            if (++Calls % 5 != 0)
                return "";
            return TFakeLink::TakeAnswers();
        }
        std::size_t MaxWaiting = 0;
        int Calls = 0;
    };
    TSlowLink link;
    link.InFlight = true;
    const std::string data = TestPattern(300000, 1); // more than two windows
    std::vector<std::string> lines;
    for (std::uint32_t at = 0; at < data.size(); at += 250)
        lines.push_back(MakeSRecord(3, Base + at, HexDigits(data.substr(at, 250))));
    const TColdFireImage image = TColdFireImage::FromLines(lines, TSRecordTarget::Application);
    for (std::uint32_t i = 0; i < data.size(); ++i)
        link.Memory[Base + i] = static_cast<std::uint8_t>(data[i]);
    TColdFireReadBack readBack(link);
    EXPECT_EQ(readBack.Compare(image, TColdFireReadBack::ReadableRanges(image, true)).Kind,
              TReadBackResult::TKind::Equal);
    EXPECT_FALSE(readBack.FellBack());
    EXPECT_GT(link.MaxWaiting, TColdFireReadBack::WindowBytes / 2);
    EXPECT_LE(link.MaxWaiting, TColdFireReadBack::WindowBytes);
}

class ReadBackRing : public ReadBackFixture, public testing::Test {};

// The device loses the answers waiting in its ring and says so: what was
// taken since is thrown away and the reads go on in flight from the first
// unconfirmed address; every byte is compared once, none alone.
TEST_F(ReadBackRing, ClearedWhileReadsAreInFlightGoesOnInFlightFromTheFirstUnconfirmed) {
    Link.Answers = TFakeLink::TAnswers::RingCleared;
    Link.ClearedAt = 100;
    const TReadBackResult result = Compare();
    EXPECT_EQ(result.Kind, TReadBackResult::TKind::Equal) << result.Address;
    EXPECT_FALSE(ReadBack.FellBack());
    EXPECT_EQ(Link.Advanced, Size);
    EXPECT_TRUE(Link.ReadAddresses.empty());
    const std::size_t reads = (Size + 254) / 255;
    ASSERT_EQ(Link.SentReads.size(), TColdFireReadBack::WindowReads + reads);
    EXPECT_EQ(Link.SentReads[TColdFireReadBack::WindowReads], Base);
}

// A clearing that lost nothing of ours (the stream's first block after the
// connection was opened says so too): every answer in flight comes, and each
// counts.
TEST_F(ReadBackRing, ClearedWithEveryAnswerComingLosesNothing) {
    class TClearedAtStart : public TFakeLink {
    public:
        std::int32_t SendRead(std::uint32_t address, std::uint8_t count) override {
            Cleared = Cleared || SentReads.size() == 3;
            return TFakeLink::SendRead(address, count);
        }
    };
    TClearedAtStart link;
    EXPECT_FALSE(CompareOn(link));
    EXPECT_EQ(link.SentReads.size(), (Size + 254) / 255); // none sent again
    EXPECT_TRUE(link.ReadAddresses.empty());
}

TEST_F(ReadBackRing, ClearedAgainAndAgainGoesOnOneReadAtATime) {
    class TClearingLink : public TFakeLink {
    public:
        // Every window of reads overflows the ring.
        std::int32_t SendRead(std::uint32_t address, std::uint8_t count) override {
            const std::int32_t sent = TFakeLink::SendRead(address, count);
            if (SentReads.size() % 50 == 0) {
                Tools.clear();
                Cleared = true;
            }
            return sent;
        }
    };
    TClearingLink link;
    EXPECT_TRUE(CompareOn(link));
    EXPECT_EQ(link.SentReads.size(),
              (TColdFireReadBack::RingRestarts + 1) * TColdFireReadBack::WindowReads);
    ASSERT_FALSE(link.ReadAddresses.empty());
    EXPECT_EQ(link.ReadAddresses.front(), Base);
}

class ReadBackDifference : public ReadBackFixture, public testing::Test {};

TEST_F(ReadBackDifference, FoundInFlightIsReadAgainAloneBeforeItCounts) {
    Link.Memory[Base + 300] ^= 0xFF;
    const TReadBackResult result = Compare();
    EXPECT_EQ(result.Kind, TReadBackResult::TKind::Differs);
    EXPECT_EQ(result.Address, Base + 300);
    EXPECT_EQ(Link.ReadAddresses, std::vector<std::uint32_t>{Base + 255});
    EXPECT_EQ(Link.Advanced, 255);
}

TEST_F(ReadBackDifference, FoundInFlightBeforeAnUpdateIsFinal) {
    Link.Memory[Base + 300] ^= 0xFF;
    const TReadBackResult result =
        ReadBack.Compare(Image, TColdFireReadBack::ReadableRanges(Image, true),
                         TColdFireReadBack::ProbeReads, TReadBackDifference::Final);
    EXPECT_EQ(result.Kind, TReadBackResult::TKind::Differs);
    EXPECT_EQ(result.Address, Base + 300);
    EXPECT_EQ(result.DeviceByte, Link.Memory[Base + 300]);
    EXPECT_FALSE(ReadBack.FellBack());
    // Nothing read alone, nothing sent beyond the first reads.
    EXPECT_TRUE(Link.ReadAddresses.empty());
    EXPECT_EQ(Link.SentReads.size(), TColdFireReadBack::ProbeReads);
    EXPECT_EQ(Link.Advanced, 255);
}

TEST_F(ReadBackDifference, ASendThatFailsIsAReadFailure) {
    Link.FailWritesFrom = 3;
    const TReadBackResult result = Compare();
    EXPECT_EQ(result.Kind, TReadBackResult::TKind::ReadFailed);
    EXPECT_EQ(result.Address, Base + 3 * 255);
    EXPECT_EQ(result.Result, PramixFW::NoConnection);
}

// A file over the configuration block, password included.
TColdFireImage ConfigurationFile() {
    return TColdFireImage::FromLines({MakeSRecord(3, 0x7F000, HexDigits(TestPattern(0x50, 2))),
                                      MakeSRecord(3, 0x7F050, HexDigits(TestPattern(0x10, 3)))},
                                     TSRecordTarget::Application);
}

TEST(ColdFireReadBack, LeavesThePasswordBytesOutWhereTheyCannotBeRead) {
    const TColdFireImage image = ConfigurationFile();
    ASSERT_TRUE(image.Ok());
    EXPECT_EQ(TColdFireReadBack::ReadableRanges(image, true),
              (std::vector<TSRecordRange>{{0x7F000, 0x7F05F}}));
    const std::vector<TSRecordRange> network = TColdFireReadBack::ReadableRanges(image, false);
    EXPECT_EQ(network, (std::vector<TSRecordRange>{{0x7F000, 0x7F04B}, {0x7F050, 0x7F05F}}));
    EXPECT_TRUE(TColdFireReadBack::SkipsPassword(image, network));
    EXPECT_FALSE(TColdFireReadBack::SkipsPassword(image, {{0x7F000, 0x7F05F}}));
}

struct TPasswordCase {
    const char* name;
    bool inFlight;
};
class VerifyOverTheNetwork : public testing::TestWithParam<TPasswordCase> {};

TEST_P(VerifyOverTheNetwork, NeverReadsThePasswordBytesAndSaysSo) {
    TFakeLink link;
    link.InFlight = GetParam().inFlight;
    link.PasswordReadable_ = false;
    const TColdFireImage image = ConfigurationFile();
    for (std::uint32_t at = 0x7F000; at < 0x7F060; ++at)
        link.Memory[at] = image.ByteAt(at);
    link.Memory[0x7F04C] ^= 0xFF; // the device's password is not the file's
    TColdFireTransfer transfer(link);
    EXPECT_EQ(transfer.Verify(image), PramixFW::NoError);
    EXPECT_TRUE(transfer.SkippedPassword());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads; // first, end
    for (std::size_t i = 0; i < link.SentReads.size(); ++i)
        reads.push_back({link.SentReads[i], link.SentReads[i] + link.SentSizes[i]});
    for (std::size_t i = 0; i < link.ReadAddresses.size(); ++i)
        reads.push_back({link.ReadAddresses[i], link.ReadAddresses[i] + link.ReadSizes[i]});
    ASSERT_EQ(reads.size(), 2u);
    for (const auto& [first, end] : reads)
        EXPECT_TRUE(end <= 0x7F04C || first >= 0x7F050) << first << " " << end;
    EXPECT_TRUE(link.HasMessage("Verify successful: 92 bytes equal the file (" +
                                    TColdFireTransfer::PasswordNote() + ")",
                                mkInfo));
}

INSTANTIATE_TEST_SUITE_P(Reads, VerifyOverTheNetwork,
                         testing::Values(TPasswordCase{"InFlight", true},
                                         TPasswordCase{"OneAtATime", false}),
                         TCaseName());

class DeviceHolds : public ReadBackFixture, public testing::Test {};

TEST_F(DeviceHolds, WhenEveryStagedByteIsTheFiles) {
    EXPECT_TRUE(TColdFireTransfer(Link).DeviceHolds(Image));
    EXPECT_TRUE(Link.HasMessage("The device already holds this firmware", mkInfo));
    EXPECT_TRUE(Link.Commands.empty());
}

TEST_F(DeviceHolds, NotWhenOneByteDiffersAndStopsThere) {
    Link.Memory[Base + 10] ^= 0x01;
    EXPECT_FALSE(TColdFireTransfer(Link).DeviceHolds(Image));
    EXPECT_FALSE(Link.HasMessage("The device already holds this firmware", mkInfo));
    // The first few reads, not a window of them, nor the whole range.
    EXPECT_EQ(Link.SentReads.size(), TColdFireReadBack::ProbeReads);
}

TEST_F(DeviceHolds, ReadsAllOfItWhenTheFirstReadsAreEqual) {
    Link.Memory[Base + Size - 1] ^= 0x01;
    EXPECT_FALSE(TColdFireTransfer(Link).DeviceHolds(Image));
    EXPECT_EQ(Link.SentReads.size(), (Size + 254) / 255);
    // The difference in flight is final before an update: nothing read alone.
    EXPECT_TRUE(Link.ReadAddresses.empty());
}

TEST(ColdFireTransfer, ADeviceNeverHoldsAFileWhosePasswordBytesItCannotRead) {
    TFakeLink link;
    link.InFlight = true;
    link.PasswordReadable_ = false;
    const TColdFireImage image = ConfigurationFile();
    for (std::uint32_t at = 0x7F000; at < 0x7F060; ++at)
        link.Memory[at] = image.ByteAt(at);
    EXPECT_FALSE(TColdFireTransfer(link).DeviceHolds(image));
    EXPECT_TRUE(link.SentReads.empty());
    EXPECT_TRUE(link.ReadAddresses.empty());
}

} // namespace
