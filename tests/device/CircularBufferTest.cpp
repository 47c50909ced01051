/*
 * Checks a byte ring that a writer fills and a reader empties, with an optional event to wake the
 * reader. Writes and reads are all or nothing: what does not fit or is not fully there changes no
 * contents. Two pieces of state reach across calls and shape many tests: the cleared mark, which
 * withholds data until TakeBufferCleared takes it, and a waiting report, which InsertAnsiString
 * may keep for a later write to place. The tests run in one thread and compare contents by
 * peeking, mostly followed by ExpectConsistent for the positions and counts.
 */
#include "device/CircularBuffer.h"

#include "base/LogUnit.h"
#include "common/TempDir.h"
#include "device/PramixEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <random>
#include <string>

namespace {

constexpr TLogID NoLog = -1;
// The wrap cases below are written for 0x100000 bytes, where 0xFFFF0 + 32 lands on 0x10; another
// capacity needs other numbers there.
constexpr std::uint32_t Capacity = TCircularBuffer::Capacity;

// Takes ints because 0xBD and 0xBF do not fit a signed char and would be refused as narrowing in a
// braced list of chars.
std::string Bytes(std::initializer_list<int> values) {
    std::string result;
    for (int v : values)
        result.push_back(static_cast<char>(v));
    return result;
}

// A fixed seed gives the same bytes in each run. Without frame starts in the data, the writes
// cannot trigger the placing of a waiting report.
std::string Pattern(std::size_t length, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string result(length, '\0');
    for (char& c : result)
        c = static_cast<char>(random() & 0x7F); // never a frame start
    return result;
}

// Peeking removes nothing and, unlike ReadAnsiString, is not held to 65535 bytes, so even a full
// buffer is returned whole. While the cleared mark is set it yields an empty string although Count
// is not 0.
std::string Contents(TCircularBuffer& buffer) {
    return buffer.PeekAnsiString(buffer.Count());
}

void ExpectConsistent(const TCircularBuffer& buffer) {
    const TCircularBufferState s = buffer.State();
    // The positions alone cannot tell full from empty, since both have WritePos equal to ReadPos;
    // Count decides.
    EXPECT_EQ(s.WritePos, (s.ReadPos + s.Count) % Capacity);
    EXPECT_LE(s.ReadPos, TCircularBuffer::PosMask);
    EXPECT_LE(s.Count, Capacity);
    EXPECT_LE(s.Count, s.MaxCount);
    EXPECT_LE(s.MaxCount, Capacity);
    // A new buffer has -1 here as well. The tests call this helper only at points where no report
    // is waiting.
    EXPECT_EQ(s.InsertPos, -1);
}

// Moves an empty buffer's read and write position to `pos`.
void AdvanceTo(TCircularBuffer& buffer, std::uint32_t pos) {
    // Writing an empty string is refused, so position 0 must not reach the write below.
    if (pos == 0)
        return;
    // The buffer must be new, with both positions at 0, or the final check fails. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(buffer.WriteAnsiString(std::string(pos, 'a')));
    // Skip takes a 16-bit count, so larger amounts go in steps: 0xFFFF0 bytes need exactly 16
    // skips of 0xFFFF. Emptying the buffer also sets MaxCount back to 0, which later checks of
    // MaxCount rely on.
    while (buffer.Count() > 0)
        ASSERT_TRUE(buffer.Skip(static_cast<std::uint16_t>(std::min(buffer.Count(), 0xFFFFu))));
    ASSERT_EQ(buffer.State().ReadPos, pos % Capacity);
}

bool IsSignaled(TPramix_Event& event) {
    // Waiting for zero time turns the wait into a poll, so a missing signal fails the test instead
    // of blocking it.
    return event.WaitFor(0) == TWaitResult::wrSignaled;
}

} // namespace

TEST(CircularBuffer, StartsEmptyWithNothingToDeliver) {
    // Tests that do not look at signalling pass no event, so the buffer has to work without one.
    TCircularBuffer buffer(NoLog, nullptr, true);
    const TCircularBufferState s = buffer.State();
    EXPECT_EQ(s.ReadPos, 0u);
    EXPECT_EQ(s.WritePos, 0u);
    EXPECT_EQ(s.InsertPos, -1);
    EXPECT_EQ(s.Count, 0u);
    EXPECT_EQ(s.MaxCount, 0u);
    std::uint8_t byte = 0;
    EXPECT_FALSE(buffer.PeekChar(byte));
    EXPECT_FALSE(buffer.TakeBufferCleared());
}

// The whole capacity is usable, with no byte kept free to tell full from empty. All three ways of
// adding data must refuse at this point and leave the contents as they were.
TEST(CircularBuffer, ExactlyFullRefusesOneMoreByte) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    const std::string data = Pattern(Capacity, 1);
    ASSERT_TRUE(buffer.WriteAnsiString(data));
    EXPECT_EQ(buffer.Count(), Capacity);
    ExpectConsistent(buffer);

    EXPECT_FALSE(buffer.WriteAnsiString("x"));
    EXPECT_FALSE(buffer.WriteAnsiIntern("x", 1, 1));
    EXPECT_FALSE(buffer.InsertAnsiString("x"));
    EXPECT_EQ(buffer.Count(), Capacity);
    EXPECT_EQ(Contents(buffer), data);
    ExpectConsistent(buffer);
}

TEST(CircularBuffer, OnlySuccessfulWritesSignalAndStampTheTime) {
    TPramix_Event event;
    TCircularBuffer buffer(NoLog, &event, true);
    const auto before = std::chrono::system_clock::now();
    // Leaves room for exactly 3 bytes: the 4 bytes below are refused whole rather than cut, and 3
    // bytes then fill the buffer to the last one.
    ASSERT_TRUE(buffer.WriteAnsiString(std::string(Capacity - 3, 'a')));
    EXPECT_TRUE(IsSignaled(event));
    const auto stamp = buffer.LastWriteTime();
    EXPECT_GE(stamp, before);

    EXPECT_FALSE(buffer.WriteAnsiString("bcde"));
    EXPECT_FALSE(IsSignaled(event));
    // The stamp of a refused write must stay that of the last stored data, since nothing arrived.
    EXPECT_EQ(buffer.LastWriteTime(), stamp);

    EXPECT_TRUE(buffer.WriteAnsiString("bcd"));
    EXPECT_TRUE(IsSignaled(event));
}

// A reader that finds too little goes back to waiting on the event. With the switch on, the short
// read itself resets the event, so the next wait lasts until new data come; with it off, the event
// is left to the caller.
TEST(CircularBuffer, ShortReadDeliversNothingAndResetsTheEventWhenAsked) {
    for (const bool resetWhenEmpty : {true, false}) {
        SCOPED_TRACE(resetWhenEmpty);
        TPramix_Event event;
        TCircularBuffer buffer(NoLog, &event, true);
        buffer.SetResetEventWhenEmpty(resetWhenEmpty);
        ASSERT_TRUE(buffer.WriteAnsiString("123456789"));

        // Asks for 10 of the 9 bytes held; handing over the 9 would break the rule that a read
        // gives all or nothing.
        EXPECT_EQ(buffer.ReadAnsiString(10), "");
        EXPECT_EQ(buffer.Count(), 9u);
        EXPECT_EQ(IsSignaled(event), !resetWhenEmpty);

        // A peek of nothing answers at once and leaves the event alone.
        event.SetEvent();
        EXPECT_EQ(buffer.PeekAnsiString(0), "");
        EXPECT_TRUE(IsSignaled(event));

        ASSERT_EQ(buffer.ReadAnsiString(9), "123456789");
        // Set by hand so that the check below shows the effect of PeekChar on an empty buffer
        // alone.
        event.SetEvent();
        std::uint8_t byte = 0;
        EXPECT_FALSE(buffer.PeekChar(byte));
        EXPECT_EQ(IsSignaled(event), !resetWhenEmpty);
    }
}

TEST(CircularBuffer, ReadRemovesExactlyWhatItReturns) {
    TCircularBuffer buffer(NoLog, nullptr, false);
    // 0xBD is a frame start, but for reading it is an ordinary byte and does not split the data.
    ASSERT_TRUE(buffer.WriteAnsiString(Bytes({'a', 'b', 0xBD, 'd', 'e', 'f'})));
    EXPECT_EQ(buffer.ReadAnsiString(2), "ab");
    std::uint8_t byte = 0;
    ASSERT_TRUE(buffer.PeekChar(byte));
    EXPECT_EQ(byte, 0xBD);
    EXPECT_EQ(buffer.PeekAnsiString(2), Bytes({0xBD, 'd'}));
    EXPECT_EQ(buffer.ReadAnsiString(4), Bytes({0xBD, 'd', 'e', 'f'}));
    EXPECT_EQ(buffer.Count(), 0u);
    ExpectConsistent(buffer);
}

// The mark goes up with the count and does not follow it down: 10 written, 4 skipped and 2 written
// leave 8 held, with the mark still at 10. Only emptying the buffer brings it back to 0.
TEST(CircularBuffer, MaxCountIsTheHighWaterMarkSinceTheBufferWasEmpty) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    std::uint32_t count = 0;
    std::uint32_t maxCount = 0;

    ASSERT_TRUE(buffer.WriteAnsiString(std::string(10, 'a')));
    ASSERT_TRUE(buffer.Skip(4));
    ASSERT_TRUE(buffer.WriteAnsiString("bb"));
    buffer.GetCounts(count, maxCount);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(maxCount, 10u);

    // Skipping more than is held drops nothing at all, not the 8 bytes that are there.
    EXPECT_FALSE(buffer.Skip(9));
    EXPECT_EQ(buffer.Count(), 8u);
    ASSERT_TRUE(buffer.Skip(8));
    buffer.GetCounts(count, maxCount);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(maxCount, 0u);

    ASSERT_TRUE(buffer.WriteAnsiString("ccc"));
    EXPECT_EQ(buffer.MaxCount(), 3u);
    ExpectConsistent(buffer);
}

// A read removes its bytes in the 16-bit range of Skip, so 65535 is the largest request. 65536
// would become 0 in 16 bits, hence the refusal although 70000 bytes are held. The largest read
// leaves 70000 - 65535 = 4465 bytes.
TEST(CircularBuffer, ReadOfMoreThanSkipCanDropIsRefused) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    const std::string data = Pattern(70000, 2);
    ASSERT_TRUE(buffer.WriteAnsiString(data));

    EXPECT_EQ(buffer.ReadAnsiString(65536), "");
    EXPECT_EQ(buffer.Count(), 70000u);
    EXPECT_EQ(buffer.ReadAnsiString(65535), data.substr(0, 65535));
    EXPECT_EQ(Contents(buffer), data.substr(65535));
    ExpectConsistent(buffer);
}

// The write position is start plus 32 modulo the capacity. Ending exactly at the storage end gives
// 0, so a position never equals the capacity.
TEST(CircularBuffer, WritesAndReadsWrapAtTheEndOfTheStorage) {
    struct Case {
        std::uint32_t start;
        std::uint32_t writePosAfter;
    };
    const Case cases[] = {
        {0xFFFF0, 0x10}, // 16 bytes at the end, 16 at the start
        {0xFFFFF, 0x1F}, // 1 at the end
        {0xFFFE0, 0x00}, // exactly up to the end
        {0x00000, 0x20},
    };
    const std::string data = Pattern(32, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TCircularBuffer buffer(NoLog, nullptr, true);
        AdvanceTo(buffer, c.start);
        ASSERT_TRUE(buffer.WriteAnsiString(data));
        EXPECT_EQ(buffer.State().WritePos, c.writePosAfter);
        ExpectConsistent(buffer);

        EXPECT_EQ(buffer.PeekAnsiString(32), data);
        // Split so that, starting at 0xFFFF0, the first read itself crosses the end with 16 + 4
        // bytes and the second starts behind it.
        EXPECT_EQ(buffer.ReadAnsiString(20), data.substr(0, 20));
        EXPECT_EQ(buffer.ReadAnsiString(12), data.substr(20));
        EXPECT_EQ(buffer.State().ReadPos, c.writePosAfter);
        ExpectConsistent(buffer);
    }
}

// Clearing a buffer that holds data loses them, and the reader has to learn of this before it sees
// anything newer. The mark therefore withholds later writes, which are stored and counted but not
// delivered. TakeBufferCleared reports the loss once and releases the data.
TEST(CircularBuffer, ClearHidesNewDataUntilTheMarkIsTaken) {
    TPramix_Event event;
    TCircularBuffer buffer(NoLog, &event, true);
    ASSERT_TRUE(buffer.WriteAnsiString("abc"));
    buffer.Clear();
    EXPECT_FALSE(IsSignaled(event));
    const TCircularBufferState s = buffer.State();
    EXPECT_EQ(s.ReadPos, 0u);
    EXPECT_EQ(s.WritePos, 0u);
    EXPECT_EQ(s.Count, 0u);
    EXPECT_EQ(s.MaxCount, 0u);

    ASSERT_TRUE(buffer.WriteAnsiString("xyz"));
    std::uint8_t byte = 0;
    EXPECT_FALSE(buffer.PeekChar(byte));
    // The 3 bytes are there, yet the read returns nothing and must not remove them either.
    EXPECT_EQ(buffer.ReadAnsiString(3), "");
    EXPECT_EQ(buffer.Count(), 3u);

    EXPECT_TRUE(buffer.TakeBufferCleared());
    EXPECT_FALSE(buffer.TakeBufferCleared());
    ASSERT_TRUE(buffer.PeekChar(byte));
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(buffer.ReadAnsiString(3), "xyz");
}

// Nothing was lost, so there is nothing to report and later data are not held back.
TEST(CircularBuffer, ClearOfAnEmptyBufferSetsNoMark) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    buffer.Clear();
    EXPECT_FALSE(buffer.TakeBufferCleared());
}

TEST(CircularBuffer, IgnoredDataStayButAreNotDeliveredUntilTheMarkIsTaken) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    ASSERT_TRUE(buffer.WriteAnsiString("abc"));
    // Sets the same mark as Clear but keeps the stored bytes, so they are delivered once the mark
    // is taken.
    buffer.SetReceivedDataIgnored();
    EXPECT_EQ(buffer.PeekAnsiString(3), "");
    EXPECT_EQ(buffer.ReadAnsiString(3), "");
    EXPECT_EQ(buffer.Count(), 3u);
    EXPECT_TRUE(buffer.TakeBufferCleared());
    EXPECT_EQ(buffer.ReadAnsiString(3), "abc");
}

// Start counts from 1, so start 5 with length 1 is the last byte of "hello" and length 2 runs past
// it. The two functions differ only for length 0: WriteAnsiString refuses it, WriteAnsiIntern
// accepts it, even with start 0. The huge values guard against a 32-bit sum: 0xFFFFFFFF + 2 and 2
// + 0xFFFFFFFF both wrap to 1 and would seem to lie inside the string.
TEST(CircularBuffer, WriteTakesAOneBasedRangeThatMustLieInsideTheString) {
    struct Case {
        std::uint32_t start;
        std::uint32_t length;
        bool writeAccepted;  // WriteAnsiString
        bool internAccepted; // WriteAnsiIntern
        const char* stored;
    };
    const Case cases[] = {
        {1, 5, true, true, "hello"},       {2, 3, true, true, "ell"},
        {5, 1, true, true, "o"},           {1, 0, false, true, ""},
        {0, 0, false, true, ""},           {0, 1, false, false, ""},
        {5, 2, false, false, ""},          {6, 1, false, false, ""},
        {0xFFFFFFFF, 2, false, false, ""}, {2, 0xFFFFFFFF, false, false, ""},
    };
    const std::string s = "hello";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " length " << c.length);
        // Each call gets a buffer of its own, so its contents come from that call alone.
        TCircularBuffer written(NoLog, nullptr, true);
        EXPECT_EQ(written.WriteAnsiString(s, c.start, c.length), c.writeAccepted);
        EXPECT_EQ(Contents(written), c.writeAccepted ? c.stored : "");

        TCircularBuffer intern(NoLog, nullptr, true);
        EXPECT_EQ(intern.WriteAnsiIntern(s, c.start, c.length), c.internAccepted);
        EXPECT_EQ(Contents(intern), c.internAccepted ? c.stored : "");
    }
}

// The report goes right behind the last 0xBD or 0xBF held, pushing the bytes after it back: with
// several frame starts only the last one counts. An empty buffer takes the report at once, and
// after SetNoEOL it is simply appended without a search.
TEST(CircularBufferInsert, PlacesTheReportBeforeThePartlyReceivedOne) {
    struct Case {
        const char* name;
        std::string held;
        bool noEOL;
        std::string expected;
    };
    const std::string r = "xy";
    const Case cases[] = {
        {"after last BF", Bytes({'A', 'B', 0xBF, 'C', 'D'}), false,
         Bytes({'A', 'B', 0xBF, 'x', 'y', 'C', 'D'})},
        {"after last BD", Bytes({'A', 0xBD, 'C'}), false, Bytes({'A', 0xBD, 'x', 'y', 'C'})},
        {"last of several", Bytes({0xBF, 'A', 0xBD, 'C', 'D'}), false,
         Bytes({0xBF, 'A', 0xBD, 'x', 'y', 'C', 'D'})},
        {"frame start is the last byte", Bytes({'A', 'B', 0xBF}), false,
         Bytes({'A', 'B', 0xBF, 'x', 'y'})},
        {"empty buffer", "", false, "xy"},
        {"frame starts not looked for", Bytes({'A', 0xBF, 'C'}), true,
         Bytes({'A', 0xBF, 'C', 'x', 'y'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPramix_Event event;
        TCircularBuffer buffer(NoLog, &event, true);
        if (c.noEOL)
            buffer.SetNoEOL();
        // The write refuses an empty string, so the case with the empty buffer skips it.
        if (!c.held.empty()) {
            ASSERT_TRUE(buffer.WriteAnsiString(c.held));
        }
        // Removes the signal of the write above, so that the check below sees only the one from
        // the insertion.
        event.ResetEvent();
        EXPECT_TRUE(buffer.InsertAnsiString(r));
        EXPECT_EQ(Contents(buffer), c.expected);
        EXPECT_TRUE(IsSignaled(event));
        ExpectConsistent(buffer);
    }
}

// 'A' and 0xBF fill the last two bytes of the storage and 'C', 'D', 'E' lie at positions 0 to 2.
// The report belongs at position 0, so these three must move to 3 to 5 before it is copied in.
TEST(CircularBufferInsert, PlacesTheReportAcrossTheEndOfTheStorage) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    AdvanceTo(buffer, Capacity - 2);
    ASSERT_TRUE(buffer.WriteAnsiString(Bytes({'A', 0xBF, 'C', 'D', 'E'})));
    EXPECT_TRUE(buffer.InsertAnsiString("xyz"));
    EXPECT_EQ(Contents(buffer), Bytes({'A', 0xBF, 'x', 'y', 'z', 'C', 'D', 'E'}));
    // 5 bytes written plus 3 inserted; inserted bytes count for the high water mark too.
    EXPECT_EQ(buffer.MaxCount(), 8u);
    ExpectConsistent(buffer);
}

TEST(CircularBufferInsert, WithoutAFrameStartTheReportWaitsForTheNextOne) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    ASSERT_TRUE(buffer.WriteAnsiString("AB"));
    // True means accepted, not placed: the held bytes contain no frame start, so the report is
    // kept aside and does not show in the contents.
    EXPECT_TRUE(buffer.InsertAnsiString("P"));
    EXPECT_EQ(Contents(buffer), "AB");

    ASSERT_TRUE(buffer.WriteAnsiString("CD")); // no frame start: the report keeps waiting
    EXPECT_EQ(Contents(buffer), "ABCD");

    // A waiting report is placed directly before the first frame start that arrives, whereas a
    // direct insertion goes behind the last one held.
    ASSERT_TRUE(buffer.WriteAnsiString(Bytes({'X', 0xBF, 'Y'})));
    EXPECT_EQ(Contents(buffer), Bytes({'A', 'B', 'C', 'D', 'X', 'P', 0xBF, 'Y'}));

    ASSERT_TRUE(buffer.WriteAnsiString(Bytes({0xBD, 'Z'}))); // placed once only
    EXPECT_EQ(Contents(buffer), Bytes({'A', 'B', 'C', 'D', 'X', 'P', 0xBF, 'Y', 0xBD, 'Z'}));
    ExpectConsistent(buffer);
}

TEST(CircularBufferInsert, WaitingReportGoesFirstWhenTheBufferIsEmpty) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    ASSERT_TRUE(buffer.WriteAnsiString("AB"));
    ASSERT_TRUE(buffer.InsertAnsiString("P"));
    ASSERT_EQ(buffer.ReadAnsiString(2), "AB");
    // No frame start is needed here: once the held bytes are read, nothing partly received is left
    // that the report could split.
    ASSERT_TRUE(buffer.WriteAnsiString("Z"));
    EXPECT_EQ(Contents(buffer), "PZ");
}

// A write that brings a frame start needs room for itself and the waiting report together. Here 8
// + 3 = 11 bytes meet 10 free ones, so the whole write is refused and the report keeps waiting.
// Skipping one byte makes both fit and fills the buffer exactly.
TEST(CircularBufferInsert, WaitingReportIsPlacedOnlyWhenEverythingFits) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    ASSERT_TRUE(buffer.WriteAnsiString(std::string(Capacity - 10, 'a')));
    ASSERT_TRUE(buffer.InsertAnsiString("PPPPPPPP"));

    const std::string framed = Bytes({'x', 0xBF, 'y'});
    EXPECT_FALSE(buffer.WriteAnsiString(framed)); // 8 + 3 bytes do not fit into 10
    EXPECT_EQ(buffer.Count(), Capacity - 10);

    ASSERT_TRUE(buffer.Skip(1));
    EXPECT_TRUE(buffer.WriteAnsiString(framed));
    EXPECT_EQ(buffer.Count(), Capacity);
    EXPECT_EQ(buffer.PeekAnsiString(Capacity).substr(Capacity - 11),
              Bytes({'x', 'P', 'P', 'P', 'P', 'P', 'P', 'P', 'P', 0xBF, 'y'}));
    ExpectConsistent(buffer);
}

TEST(CircularBufferInsert, WaitingReportsNeverOutgrowTheStorage) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    ASSERT_TRUE(buffer.WriteAnsiString("A"));
    const std::string half = std::string(Capacity / 2, 'p');
    ASSERT_TRUE(buffer.InsertAnsiString(half));
    // The check adds held bytes, waiting bytes and the new report: 1 + 0x80000 + 0x80000 is one
    // more than the capacity. The refusal leaves the first half waiting, as the contents below
    // show.
    EXPECT_FALSE(buffer.InsertAnsiString(half)); // "A" and two halves exceed the storage
    ASSERT_EQ(buffer.ReadAnsiString(1), "A");

    EXPECT_TRUE(buffer.WriteAnsiString("Z"));
    EXPECT_EQ(Contents(buffer), half + "Z");
    ExpectConsistent(buffer);
}

TEST(CircularBufferInsert, ClearAfterAnOverflowDropsTheWaitingReport) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    ASSERT_TRUE(buffer.WriteAnsiString("A"));
    ASSERT_TRUE(buffer.InsertAnsiString(std::string(Capacity - 10, 'p')));
    // Accepted although held and waiting bytes together now exceed the storage, because a write
    // without a frame start does not place the report and needs room only for itself.
    ASSERT_TRUE(buffer.WriteAnsiString(std::string(20, 'b')));
    // The waiting report no longer fits in front of the next frame start: the
    // write is refused, and the reader clears the buffer as after any overflow.
    ASSERT_FALSE(buffer.WriteAnsiString(Bytes({'x', 0xBF, 'y'})));
    // Clear has to drop the waiting report as well. If it stayed, it would turn up before the
    // frame start of the write below, long after the data it belonged to were gone.
    buffer.Clear();
    ASSERT_TRUE(buffer.TakeBufferCleared());

    const std::string framed = Bytes({'X', 0xBF, 'Y'});
    EXPECT_TRUE(buffer.WriteAnsiString(framed));
    EXPECT_EQ(Contents(buffer), framed);
    ExpectConsistent(buffer);
}

TEST(CircularBufferInsert, ReportThatDoesNotFitIsRefusedAndNotKept) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    ASSERT_TRUE(buffer.WriteAnsiString(std::string(Capacity - 1, 'a')));
    // Two bytes do not fit into the one that is free. A refused report must not stay behind as a
    // waiting one, so the frame start written below would expose it: the count would be 2 higher.
    EXPECT_FALSE(buffer.InsertAnsiString("PP"));
    ASSERT_TRUE(buffer.Skip(10));
    ASSERT_TRUE(buffer.WriteAnsiString(Bytes({0xBF})));
    EXPECT_EQ(buffer.Count(), Capacity - 10);
    EXPECT_EQ(buffer.PeekAnsiString(Capacity - 10).back(), '\xBF');
}

// Runs random writes, reads, skips and peeks on the buffer and on a plain deque as the model,
// comparing the count after each step. Clear and InsertAnsiString are left out, so no mark
// withholds data and no report changes the order, which keeps the model this simple.
TEST(CircularBuffer, RandomOperationsKeepPositionsAndContentsConsistent) {
    TCircularBuffer buffer(NoLog, nullptr, true);
    std::deque<char> model;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> operation(0, 3);
    std::uniform_int_distribution<std::uint32_t> length(0, 300000);
    const std::string source = Pattern(300000, 4);
    std::size_t sourcePos = 0;

    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        switch (operation(random)) {
        case 0: {
            const std::uint32_t n = length(random);
            // Near the end of the source substr returns fewer than n bytes, possibly none, so the
            // checks go by the size of the piece and not by n.
            const std::string piece = source.substr(sourcePos, n);
            sourcePos = (sourcePos + 7919) % source.size();
            const bool fits = model.size() + piece.size() <= Capacity;
            EXPECT_EQ(buffer.WriteAnsiString(piece), fits && !piece.empty());
            if (fits)
                model.insert(model.end(), piece.begin(), piece.end());
            break;
        }
        case 1: {
            // Goes up to 69999, a little beyond MaxReadCount, so that some requests are too large
            // even when enough bytes are held.
            const std::uint32_t n = length(random) % 70000;
            const std::string piece = buffer.ReadAnsiString(n);
            if (n <= TCircularBuffer::MaxReadCount && n <= model.size()) {
                ASSERT_EQ(piece, std::string(model.begin(), model.begin() + n));
                model.erase(model.begin(), model.begin() + n);
            } else {
                EXPECT_EQ(piece, "");
            }
            break;
        }
        case 2: {
            // The cast keeps the low 16 bits, so the count covers the whole range Skip can take.
            // Skipping 0 bytes succeeds, even on an empty buffer.
            const auto n = static_cast<std::uint16_t>(length(random));
            EXPECT_EQ(buffer.Skip(n), n <= model.size());
            if (n <= model.size())
                model.erase(model.begin(), model.begin() + n);
            break;
        }
        default:
            // Compares the full contents only in this branch; the other steps check the count and
            // the positions.
            ASSERT_EQ(Contents(buffer), std::string(model.begin(), model.end()));
        }
        ASSERT_EQ(buffer.Count(), model.size());
        ExpectConsistent(buffer);
    }
}

TEST(CircularBufferLog, WritesItsEntriesIntoTheOwnersLog) {
    const TTempDir folder;
    const std::string file = folder.File("circular-buffer.log");
    const TLogID log = LogCreate();
    LogOpen(log, file, false);
    ASSERT_TRUE(LogIsOpen(log));
    {
        TCircularBuffer buffer(log, nullptr, true);
        // The first Clear finds an empty buffer and logs that no mark was set; the second, after
        // the write, sets it. The peeks that follow are logged because the mark holds the data
        // back.
        buffer.Clear();
        ASSERT_TRUE(buffer.WriteAnsiString("abc"));
        buffer.Clear();
        std::uint8_t byte = 0;
        EXPECT_FALSE(buffer.PeekChar(byte));
        EXPECT_EQ(buffer.PeekAnsiString(1), "");
        ASSERT_TRUE(buffer.TakeBufferCleared());
        buffer.SetReceivedDataIgnored();
        // The second call finds the mark already set and adds no entry, hence the single
        // occurrence expected below.
        buffer.SetReceivedDataIgnored();
        buffer.SetNoEOL();
        EXPECT_FALSE(buffer.WriteAnsiString("abc", 3, 2));
        // Above the read limit, so it is logged as refused and adds no further entry for the mark.
        EXPECT_EQ(buffer.ReadAnsiString(70000), "");
    }
    // The log is still open here, so the entries must have reached the file by now.
    const std::string logged = ReadFile(file);

    // Searches for parts of lines, so any prefix the log adds does not matter. The entry texts,
    // including the German ones, must match the buffer's wording exactly.
    const auto occurrences = [&](const std::string& entry) {
        int n = 0;
        for (auto pos = logged.find(entry); pos != std::string::npos;
             pos = logged.find(entry, pos + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(occurrences("CircularBuffer.Clear: without set BufferCleared"), 1);
    EXPECT_EQ(occurrences("CircularBuffer.Clear: set BufferCleared"), 1);
    EXPECT_EQ(occurrences("CircularBuffer.PeekChar nichts liefern, BufferCleared"), 1);
    EXPECT_EQ(occurrences("CircularBuffer.PeekAnsiString nichts liefern, BufferCleared"), 1);
    EXPECT_EQ(occurrences("CircularBuffer.SetReceivedDataIgnored: set BufferCleared"), 1);
    EXPECT_EQ(occurrences("CircularBuffer.SetNoEOL"), 1);
    EXPECT_EQ(occurrences("TCircularBuffer.WriteAnsiString refused: Start=3, Length=2"), 1);
    EXPECT_EQ(occurrences("TCircularBuffer.ReadAnsiString refused: n=70000"), 1);
}
