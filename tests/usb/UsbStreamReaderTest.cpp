// The two stream readers on a connection thread, fed by emulated devices
// through the real libusb. The thread runs suspended and the test drives its
// reads, so every step is bounded and in order.
#include "usb/UsbThreadList.h"

#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "base/StreamMessage.h"
#include "device/FakeDevice.h"
#include "sim/usb/SimStreams.h"
#include "usb/ESPFrameEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using ::testing::HasSubstr;

// The emulated ESP and ColdFire profiles are built by the same function with the same vendor, so
// apart from the serial number only the product ID tells the two device families apart.
constexpr std::uint16_t ESPProduct = 0x0612;
constexpr std::uint16_t ColdfireProduct = 0x0610;
constexpr std::uint16_t Vendor = 0x16D0;

// Each test plugs a device, lets one or more users ask the list for its thread, queues bytes on
// the device and calls Read on the thread until a condition holds. The fixture owns the users, the
// list and a reference to every thread that Thread() or a test adds, so tests work with plain
// pointers.
class UsbStreamReaderTest : public UsbTestbed {
protected:
    void TearDown() override {
        // The threads leave the list and are released before the base class unplugs the devices,
        // so tearing down does not pull a device away from a thread the fixture still holds.
        for (const auto& thread : FThreads)
            FList.Remove(thread.get());
        FThreads.clear();
        UsbTestbed::TearDown();
    }

    // Creates a user that looks for exactly the profile's device, matched by vendor, product and
    // serial number. The returned pointer stays valid when more users are added, because the
    // vector moves the unique_ptrs and not the objects; it ends when a test erases the user from
    // FUsers.
    TTestUser* User(const TSimUsbDeviceProfile& profile, std::uint8_t requested) {
        auto& user = FUsers.emplace_back(std::make_unique<TTestUser>(
            FLog.ID(), profile.VendorID, profile.ProductID, profile.SerialNumber));
        user->SetRequestedUser(requested);
        user->SetReadTimeoutMs(20);
        user->SetContextTool(true); // the thread runs suspended: the test reads
        return user.get();
    }

    // Asks the list for the thread serving this user's device, creating it suspended if needed.
    // Users of one device can get the same thread, so it is stored once and TearDown removes it
    // once. The result is null when the list gives no thread, and otherwise stays valid while
    // FThreads holds it.
    TPramix_UsbThread* Thread(TTestUser& user) {
        std::shared_ptr<TPramix_UsbThread> thread = FList.GetThread(user, false, true);
        if (thread != nullptr &&
            std::find(FThreads.begin(), FThreads.end(), thread) == FThreads.end())
            FThreads.push_back(thread);
        return thread.get();
    }

    // Reads until `condition` holds or the thread ends (bounded).
    template <typename TCondition>
    static bool ReadUntil(TPramix_UsbThread& thread, TCondition condition) {
        // The condition is checked before each read, so one that already holds costs no read.
        // After a failed read the loop stops, but the condition is evaluated once more, so that a
        // test can wait for the termination which that very read caused. At most 200 reads are
        // made.
        for (int i = 0; i < 200 && !condition(); ++i)
            if (!thread.Read())
                break;
        return condition();
    }

    // Cuts the bytes into packets of the given size; the last one may be shorter, as substr stops
    // at the end: 250 bytes with size 100 give 100, 100 and 50. Empty input queues nothing. The
    // size must not be zero, or the loop would not advance.
    static void QueuePackets(TSimUsbDevice& device, const std::string& bytes, std::size_t size) {
        for (std::size_t at = 0; at < bytes.size(); at += size)
            device.QueueIn(bytes.substr(at, size));
    }

    // Everything in the receive buffer, past a discarded-data mark.
    static std::string Received(TTestUser& user) {
        // The cleared mark is taken first so that it does not get in the way of the read. Reading
        // also empties the buffer, so tests call this just to discard what came before the part
        // they check, and a second call returns only newer data.
        TCircularBuffer& buffer = user.ReceiveBuffer();
        buffer.TakeBufferCleared();
        return buffer.ReadAnsiString(buffer.Count());
    }

    static std::vector<std::string> Written(const TSimUsbDevice& device) {
        std::vector<std::string> bytes;
        for (const TSimUsbOut& out : device.Out())
            bytes.push_back(out.Bytes);
        return bytes;
    }

    // Members are destroyed in reverse order: the thread references go first, then the list, then
    // the users, and the log last. The users therefore outlive the list that may still refer to
    // them, and the log outlives the users that carry its ID.
    TTestLog FLog;
    std::vector<std::unique_ptr<TTestUser>> FUsers;
    TPramix_UsbThreadList FList{PramixStreamReaders()};
    std::vector<std::shared_ptr<TPramix_UsbThread>> FThreads;
};

// --- ESP frame stream ---------------------------------------------------------

TEST_F(UsbStreamReaderTest, UsersSharingAnESPDeviceEachReceiveOnlyTheirOwnReports) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E1"));
    TTestUser* first = User(device->Profile(), 1);
    TTestUser* second = User(device->Profile(), 2);
    TPramix_UsbThread* thread = Thread(*first);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(Thread(*second), thread); // ESP devices admit further users

    TSimESPStream stream;
    std::string forFirst;
    std::string forSecond;
    std::string bytes = stream.Login(1);
    bytes += stream.Login(2);
    for (int i = 0; i < 20; ++i) {
        // The two users' frames differ in their number of values, 3 against 5, even in the first
        // round where the last argument is 0 for both. A frame delivered to the wrong user
        // therefore shows in the comparison below.
        const std::string a = stream.Measurement(1, 0x10, 3, 100 * i);
        const std::string b = stream.Measurement(2, 0x10, 5, 1000 * i);
        forFirst += a;
        forSecond += b;
        bytes += a + b;
    }
    // Packets that cut frames anywhere: frames are assembled across reads.
    QueuePackets(*device, bytes, 100);

    // The sum only tells that enough bytes have arrived, not whose they are; the separate
    // comparisons of the two buffers prove the routing. Each user gets a version message of 16
    // bytes at its login, which no measurement frame accounts for.
    ASSERT_TRUE(ReadUntil(*thread, [&] {
        return first->ReceiveBuffer().Count() + second->ReceiveBuffer().Count() >=
               forFirst.size() + forSecond.size() + 2 * 16; // and the two version messages
    }));
    EXPECT_EQ(thread->User(1), first);
    EXPECT_EQ(thread->User(2), second);
    EXPECT_EQ(first->CFUserID(), 1);
    EXPECT_EQ(second->CFUserID(), 2);
    EXPECT_EQ(first->LoginState(), TPramix_LoginState::lsRegistered);
    // Each buffer: its version message, then exactly its own measurement frames.
    EXPECT_EQ(Received(*first).substr(16), forFirst);
    EXPECT_EQ(Received(*second).substr(16), forSecond);
    EXPECT_EQ(thread->ErrorCode(), 0U);
}

TEST_F(UsbStreamReaderTest, AJoiningESPUserGetsNoFrameBeforeItsLoginIsConfirmed) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E2"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);
    // Puts the user into the state of one that has sent its login and waits for the answer, so the
    // test can see the reader clear it.
    user->SetCmdResponse(TPramix_CmdKind::ckLogin);

    TSimESPStream stream;
    const std::string early = stream.Measurement(1, 0x10, 2);
    const std::string login = stream.Login(1);
    const std::string late = stream.Measurement(1, 0x10, 2, 7);
    // All three frames are queued at once, so the login is confirmed between two frames for the
    // same user number. The first and last frame are built with different last arguments, 7 being
    // given only for the late one, so the searches below can tell them apart.
    device->QueueIn(early + login + late);

    ASSERT_TRUE(
        ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= 16 + late.size(); }));
    const std::string received = Received(*user);
    EXPECT_EQ(received.find(early), std::string::npos);
    EXPECT_THAT(received, HasSubstr(late));
    // The login confirmation ends the wait for it.
    EXPECT_EQ(user->CmdResponse(), TPramix_CmdKind::ckNone);
}

TEST_F(UsbStreamReaderTest, TooManyUsersGoesToTheFirstWaitingESPUserOnly) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E3"));
    TTestUser* owner = User(device->Profile(), 1);
    TTestUser* refused = User(device->Profile(), 255);
    TPramix_UsbThread* thread = Thread(*owner);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(Thread(*refused), thread);

    TSimESPStream stream;
    // The login is built in its own statement because the operands of + may be evaluated in either
    // order. It has to reach the reader ahead of the status: it gives the owner its number, which
    // leaves the second user as the first one still waiting.
    const std::string login = stream.Login(1);
    const std::string tooMany = stream.Status(4, 254);
    device->QueueIn(login + tooMany);

    ASSERT_TRUE(ReadUntil(*thread, [&] { return refused->TooManyUsers(); }));
    EXPECT_FALSE(owner->TooManyUsers());
    EXPECT_EQ(Received(*refused), tooMany); // the decoder tells the user
}

TEST_F(UsbStreamReaderTest, GarbageInTheESPStreamIsReportedWithTheNextFrame) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E4"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);

    TSimESPStream stream;
    // Garbage before the first header of a connection is dropped silently.
    device->QueueIn("xyz" + stream.Login(1));
    const std::string frame = stream.Measurement(1, 0x10, 1);
    device->QueueIn(std::string(20, 'g') + frame);

    ASSERT_TRUE(
        ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= 32 + frame.size(); }));
    const std::string received = Received(*user);
    // Version message, the error message frame, then the frame itself.
    tReport message;
    // The first 16 bytes are the version message, so the error report is parsed from byte 16. Its
    // own length then locates the measurement frame, and comparing the whole remainder also shows
    // that nothing follows that frame.
    ASSERT_TRUE(ParseReport(message, received.substr(16), false));
    EXPECT_EQ(ReportMessage(message), TextReportMessage);
    EXPECT_THAT(ReportText(message),
                ::testing::StartsWith("Input data format error: Magic error in "));
    EXPECT_EQ(received.substr(16 + ReportLength(message)), frame);
}

TEST_F(UsbStreamReaderTest, FramesOfAnUnknownESPUserDisconnectThatUser) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E5"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);

    TSimESPStream stream;
    const std::string login = stream.Login(1);
    // Number 3 belongs to no user of this thread. The reader must queue commands to the device for
    // it and must not hand the frame to the registered user 1.
    device->QueueIn(login + stream.Measurement(3, 0x10, 1));

    ASSERT_TRUE(ReadUntil(*thread, [&] { return thread->PendingCommands() > 0; }));
    // The thread runs suspended, so queued commands leave only when the test sends them. The limit
    // of 10 keeps the loop from running forever should the queue not empty.
    for (int i = 0; i < 10 && thread->PendingCommands() > 0; ++i)
        thread->SendNext();
    // The whole list of writes is compared, so an additional command or a changed order fails as
    // well.
    EXPECT_EQ(Written(*device),
              (std::vector<std::string>{Cmd({0x02, 0x85, 0x2A}), Cmd({0x02, 0x85, 0x60})}));
    EXPECT_EQ(Received(*user).size(), 16U); // the version message only
}

TEST_F(UsbStreamReaderTest, TheESPHardwareFeatureAnswerGoesToEveryUserAndNotToTheDecoder) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E6"));
    TTestUser* first = User(device->Profile(), 1);
    TTestUser* second = User(device->Profile(), 2);
    TPramix_UsbThread* thread = Thread(*first);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(Thread(*second), thread);
    TSimESPStream stream;
    const std::string login = stream.Login(1);
    device->QueueIn(login + stream.Login(2));
    // The login of user 2 is queued behind that of user 1, so once user 2 has its number both are
    // registered and both can receive the answer.
    ASSERT_TRUE(ReadUntil(*thread, [&] { return thread->User(2) != nullptr; }));
    // Discards the first user's version message, so that the count of 0 at the end proves that the
    // feature answer was kept out of the buffer.
    Received(*first);

    thread->RequestHardFeature();
    EXPECT_EQ(Written(*device).back(), Cmd({0x04, 0x85, 0x45, 0x69, 0x05}));
    // The answer carries the code of the request: 'i' is 0x69 and 5 << 8 is 0x500, together
    // 0x0569, whose low and high byte are the last two bytes of the command above. The four text
    // bytes 78 56 34 12 are little-endian and give 0x12345678.
    device->QueueIn(stream.Text(1, 'x', "\x78\x56\x34\x12", 'i' | (5 << 8)));
    ASSERT_TRUE(ReadUntil(*thread, [&] { return !thread->HardFeatureRequested(); }));

    EXPECT_EQ(first->HardFeature32(), 0x12345678U);
    EXPECT_EQ(second->HardFeature32(), 0x12345678U);
    EXPECT_EQ(first->ReceiveBuffer().Count(), 0U);
}

TEST_F(UsbStreamReaderTest, AnUnpluggedESPDeviceEndsTheThreadWithTheReadError) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E7"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);
    TSimESPStream stream;
    device->QueueIn(stream.Login(1));
    // The user is registered before the device goes, so this covers a connection that was already
    // working.
    ASSERT_TRUE(ReadUntil(*thread, [&] { return thread->User(1) != nullptr; }));

    Unplug(device);

    // The failing read may itself return false and end the loop; ReadUntil then checks the
    // condition once more and still sees the terminated state.
    EXPECT_TRUE(ReadUntil(*thread, [&] { return thread->Terminated(); }));
    EXPECT_EQ(thread->ErrorCode(), 6U);
    EXPECT_THAT(user->ErrorMessage(), HasSubstr("Reading from USB failed"));
}

// --- ColdFire block stream ----------------------------------------------------

TEST_F(UsbStreamReaderTest, FourColdfireUsersEachReceiveTheirOwnBlocks) {
    auto profile = CDCProfile(Vendor, ColdfireProduct, "C1");
    const auto device = Plug(profile);
    std::vector<TTestUser*> users;
    for (std::uint8_t n = 1; n <= 4; ++n)
        users.push_back(User(device->Profile(), n));
    users[0]->SetMultiUSB(); // a ColdFire device that admits further users
    TPramix_UsbThread* thread = Thread(*users[0]);
    ASSERT_NE(thread, nullptr);
    for (std::size_t i = 1; i < users.size(); ++i)
        ASSERT_EQ(Thread(*users[i]), thread);

    TSimColdfireStream stream;
    std::array<std::string, 4> expected;
    for (int round = 0; round < 3; ++round)
        for (std::uint8_t n = 1; n <= 4; ++n) {
            // Each of the twelve blocks has its own letter, from 'b' (round 0, user 1) to 'm'
            // (round 2, user 4: 'a' + 8 + 4), and each user its own length, 41 to 44 bytes. A
            // block that is lost, repeated or given to another user changes a comparison below.
            const std::string data(40 + n, static_cast<char>('a' + 4 * round + n));
            expected[n - 1] += data;
            for (const std::string& packet : TSimColdfireStream::Packets(stream.Block(n, data)))
                device->QueueIn(packet);
        }

    // Waiting for user 4 is enough: its last block is queued after all the others, and the stream
    // is read in order. Unlike on the ESP stream, no version message precedes the data, so the
    // buffers are compared whole.
    ASSERT_TRUE(ReadUntil(*thread,
                          [&] { return users[3]->ReceiveBuffer().Count() >= expected[3].size(); }));
    for (std::uint8_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(thread->User(n), users[n - 1]);
        EXPECT_EQ(users[n - 1]->CFUserID(), n);
        EXPECT_EQ(Received(*users[n - 1]), expected[n - 1]) << "user " << int{n};
    }
}

// The rest of a block is read in one transfer, which ends at the block's
// short packet. From a device whose packets run on across its blocks that
// transfer also takes the start of the next block, down to a part of its
// header; nothing is lost or read twice.
TEST_F(UsbStreamReaderTest, ColdfireBlocksSplitAnywhereAcrossTransfersAreDeliveredWholeInOrder) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C3"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);
    TSimColdfireStream stream;
    std::string expected;
    std::string bytes;
    // Every block has its own letter, so lost, repeated or swapped bytes at a block boundary show
    // in the single comparison at the end.
    for (const char c : {'a', 'b', 'c'}) {
        const std::string data(300, c);
        expected += data;
        bytes += stream.Block(1, data);
    }
    // A first packet of 40 bytes shifts every later packet against the blocks.
    device->QueueIn(bytes.substr(0, 40));
    QueuePackets(*device, bytes.substr(40), 64);

    ASSERT_TRUE(
        ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= expected.size(); }));
    EXPECT_EQ(Received(*user), expected);
    EXPECT_FALSE(thread->Terminated());
}

TEST_F(UsbStreamReaderTest, AColdfireTooManyUsersReportKeepsItsUsersList) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C2"));
    TTestUser* user = User(device->Profile(), 255);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);

    // The five leading bytes and the 13 characters of text make 18, and resize pads them with
    // three spaces to 21. The users list must start right behind these 21 bytes.
    std::string report = Cmd({0x01, 0x02, 0x7F, 0xFA, 0x0D}) + "Too Many User";
    report.resize(21, ' ');
    const std::string usersList = Cmd({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4});
    TSimColdfireStream stream;
    for (const std::string& packet :
         TSimColdfireStream::Packets(stream.NoUserBlock(report + usersList)))
        device->QueueIn(packet);

    ASSERT_TRUE(ReadUntil(*thread, [&] { return user->TooManyUsers(); }));
    // The buffer holds the report alone: the 16 bytes of the list are split off and stored with
    // the user instead of being passed on as data.
    EXPECT_EQ(Received(*user), report);
    // A second user that never had a thread decodes the same list, so the test does not depend on
    // the form of the result. The check that it is not empty keeps two empty results from passing
    // as equal.
    TTestUser reference(FLog.ID(), Vendor, ColdfireProduct, "C2");
    reference.SetUserConnected(usersList);
    EXPECT_FALSE(reference.UserConnected().empty());
    EXPECT_EQ(user->UserConnected(), reference.UserConnected());
}

TEST_F(UsbStreamReaderTest, AfterABadColdfireHeaderTheNextBlockCarriesTheReadErrorReport) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C3"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);

    TSimColdfireStream stream;
    device->QueueIn(std::string(64, '\x11')); // not a header
    const std::string data = "\xBF" + std::string("measured");
    for (const std::string& packet : TSimColdfireStream::Packets(stream.Block(1, data)))
        device->QueueIn(packet);

    // The report is placed ahead of the next good block, in the buffer of the user that block
    // belongs to. The error code stays 0, since a bad header does not end the connection.
    const std::string report = MakeUsbReadErrorMessage();
    ASSERT_TRUE(ReadUntil(
        *thread, [&] { return user->ReceiveBuffer().Count() >= report.size() + data.size(); }));
    EXPECT_EQ(Received(*user), report + data);
    EXPECT_EQ(thread->ErrorCode(), 0U);
}

TEST_F(UsbStreamReaderTest, AColdfireStreamBlockWithAnotherRepeatAddressFailsTheReconnect) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C4"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);
    TSimColdfireStream stream;
    constexpr std::uint32_t RepeatAddress = 0x08;
    for (const std::string& packet :
         TSimColdfireStream::Packets(stream.Block(1, "first", RepeatAddress)))
        device->QueueIn(packet);
    ASSERT_TRUE(ReadUntil(*thread, [&] { return user->StreamAddress() != 0; }));
    EXPECT_EQ(user->StreamAddress(), stream.Address(1));

    // Sets the user up as one that has just reconnected, so the next block is checked against the
    // stream address reached with the first one.
    user->SetReconnected(true);
    // The block is built but not queued. The simulated stream moves on past it while the user does
    // not, so the addresses of the next block no longer fit what the user has received.
    stream.Block(1, "lost block"); // the device skipped data
    for (const std::string& packet :
         TSimColdfireStream::Packets(stream.Block(1, "after", RepeatAddress)))
        device->QueueIn(packet);

    ASSERT_TRUE(ReadUntil(*thread, [&] { return user->ReconnectsFailed > 0; }));
    EXPECT_FALSE(user->Reconnected()); // the block's buffer amount ends the reconnect
}

TEST_F(UsbStreamReaderTest, AnUnpluggedColdfireDeviceEndsTheThreadWithTheReadError) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C5"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);

    // No block has arrived yet, so the user has not been given a number by the stream. It must
    // receive the read error all the same.
    Unplug(device);

    EXPECT_TRUE(ReadUntil(*thread, [&] { return thread->Terminated(); }));
    EXPECT_EQ(thread->ErrorCode(), 6U);
    EXPECT_THAT(user->ErrorMessage(), HasSubstr("Reading from USB failed"));
}

// --- Frames whose text holds the magic ----------------------------------------

// A version text with the family's name "PLV2" inserted at `offset`.
std::string VersionText(std::size_t offset) {
    // The text has 31 characters, so offsets 0 to 31 are valid, 31 appending the name at the end;
    // a larger one makes insert throw. The result always has 35 characters.
    std::string text = "FW: 1.14 2024-06-03 SN 0012ABCD";
    return text.insert(offset, "PLV2");
}

struct TMagicTextCase {
    std::string Name;
    // With a pause, the reader has to accept a frame with nothing following it; without one, the
    // start of the next frame confirms the end.
    bool OneFramePerRead; // the device pauses after every frame
};

class UsbESPMagicTextTest : public UsbStreamReaderTest,
                            public ::testing::WithParamInterface<TMagicTextCase> {};

TEST_P(UsbESPMagicTextTest, AVersionTextWithTheMagicAtAnyOffsetIsDeliveredWhole) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E6"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);
    TSimESPStream stream;
    device->QueueIn(stream.Login(1));
    ASSERT_TRUE(ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= 16; }));
    Received(*user); // the login's version message

    std::string frames;
    // The inserted name is 4 characters long, so the bound is 35 - 4 = 31 and the loop covers
    // every position from the start of the text to its end, 32 frames in all.
    for (std::size_t offset = 0; offset <= VersionText(0).size() - 4; ++offset) {
        const std::string frame = stream.Text(1, 'p', VersionText(offset), 0x7001);
        frames += frame;
        if (GetParam().OneFramePerRead) {
            device->QueueIn(frame);
            // The buffer is not emptied inside the loop, so the wait is for the total of all
            // frames so far. The next frame is queued only after this one was delivered, which
            // produces the pause.
            ASSERT_TRUE(
                ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= frames.size(); }))
                << "offset " << offset;
        }
    }
    if (!GetParam().OneFramePerRead) {
        device->QueueIn(frames); // one stream, cut into packets anywhere
        ASSERT_TRUE(
            ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= frames.size(); }));
    }

    EXPECT_EQ(Received(*user), frames);
    EXPECT_EQ(thread->ErrorCode(), 0U);
    // A magic inside the text must not be taken for a new frame, not even with just a log entry as
    // the trace of it.
    EXPECT_EQ(FLog.Count("header in values"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Streams, UsbESPMagicTextTest,
                         ::testing::Values(TMagicTextCase{"Continuous", false},
                                           TMagicTextCase{"OneFramePerRead", true}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(UsbStreamReaderTest, AnESPFrameCutOffByTheNextFrameIsDroppedAndTheNextOneKept) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E7"));
    TTestUser* user = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*user);
    ASSERT_NE(thread, nullptr);
    TSimESPStream stream;
    device->QueueIn(stream.Login(1));
    ASSERT_TRUE(ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= 16; }));
    Received(*user);

    // The device stopped a frame of four values after one, and went on.
    const std::string cut = stream.Measurement(1, 0x10, 4).substr(0, 16 + 8);
    // Two whole frames follow the cut one, so the test also shows that the reader is back in step
    // after the first of them.
    const std::string next = stream.Measurement(1, 0x10, 2, 5) + stream.Measurement(1, 0x10, 1);
    device->QueueIn(cut + next);

    // The error goes to the user ahead of the frames that follow.
    const std::string expected =
        ReportBytes(MakeTextReport("Input data format error: Magic error in Values")) + next;
    ASSERT_TRUE(
        ReadUntil(*thread, [&] { return user->ReceiveBuffer().Count() >= expected.size(); }));
    EXPECT_EQ(Received(*user), expected);
}

// Following holds the bytes seen behind a frame, and Paused tells that the device sent no more
// after them.
struct TFrameEndCase {
    std::string Name;
    std::string Following;
    bool Paused;
    TESPFrameEnd Expected;
};

class ESPFrameEndTest : public ::testing::TestWithParam<TFrameEndCase> {};

TEST_P(ESPFrameEndTest, TheBytesAfterAFrameTellWhetherItWasCutOff) {
    EXPECT_EQ(JudgeESPFrameEnd(GetParam().Following, GetParam().Paused), GetParam().Expected);
}

// The cases fix this rule: a full magic directly behind the frame means Whole. Nothing, or only a
// beginning of the magic, means Whole after a pause and NotYetKnown otherwise, so "PL" with a
// pause is Whole and "PLV" without one is undecided. A byte that does not fit the magic means
// CutOff, paused or not, and a magic further on, as in "xPLV2", does not change that.
INSTANTIATE_TEST_SUITE_P(
    Ends, ESPFrameEndTest,
    ::testing::Values(TFrameEndCase{"NextFrame", "PLV2", false, TESPFrameEnd::Whole},
                      TFrameEndCase{"NextFrameLonger", "PLV2s\x01", false, TESPFrameEnd::Whole},
                      TFrameEndCase{"PauseAfterIt", "", true, TESPFrameEnd::Whole},
                      TFrameEndCase{"PauseAfterAMagicStart", "PL", true, TESPFrameEnd::Whole},
                      TFrameEndCase{"NothingYet", "", false, TESPFrameEnd::NotYetKnown},
                      TFrameEndCase{"MagicStartYet", "PLV", false, TESPFrameEnd::NotYetKnown},
                      TFrameEndCase{"OtherBytes", "1.14", false, TESPFrameEnd::CutOff},
                      TFrameEndCase{"OtherBytesPaused", "x", true, TESPFrameEnd::CutOff},
                      TFrameEndCase{"MagicLater", "xPLV2", false, TESPFrameEnd::CutOff}),
    [](const auto& info) { return info.param.Name; });

// --- A ColdFire block whose payload stops ------------------------------------

TEST_F(UsbStreamReaderTest, AColdfireBlockWhosePayloadStopsIsDroppedAndTheLeavingUserReleased) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C10"));
    TTestUser* leaving = User(device->Profile(), 1);
    TTestUser* staying = User(device->Profile(), 2);
    leaving->SetMultiUSB();
    TPramix_UsbThread* thread = Thread(*leaving);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(Thread(*staying), thread);
    TSimColdfireStream stream;
    for (std::uint8_t n = 1; n <= 2; ++n)
        for (const std::string& packet : TSimColdfireStream::Packets(stream.Block(n, "first")))
            device->QueueIn(packet);
    // Five bytes are the length of "first". The block of user 2 is queued last, so both users have
    // their numbers by then.
    ASSERT_TRUE(ReadUntil(*thread, [&] { return staying->ReceiveBuffer().Count() >= 5; }));
    Received(*staying);

    // The device stops after the first packet of a longer block.
    const auto packets = TSimColdfireStream::Packets(stream.Block(1, std::string(300, 'x')));
    ASSERT_GT(packets.size(), 1U);
    device->QueueIn(packets.front());
    // This read stays inside the unfinished block, so it runs on a thread of its own while the
    // test removes the user.
    std::thread reader([thread] { thread->Read(); });
    // Waits, for about a second at most, until the reader has taken the packet, so that the user
    // leaves in the middle of the block and not before it.
    for (int i = 0; i < 500 && device->PendingIn() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Leaving waits for the step that reads the block, and that step ends.
    EXPECT_EQ(thread->RemoveDevice(*leaving), 1);
    // The user is freed before the reader thread is joined: once RemoveDevice has returned, the
    // reader must not touch the user again.
    std::erase_if(FUsers, [leaving](const auto& user) { return user.get() == leaving; });
    // The join comes before the next ReadUntil, so that two threads do not call Read at the same
    // time.
    reader.join();
    EXPECT_EQ(FLog.Count("payload stopped, block dropped"), 1U);

    // The next block is found and delivered.
    for (const std::string& packet : TSimColdfireStream::Packets(stream.Block(2, "second")))
        device->QueueIn(packet);
    ASSERT_TRUE(ReadUntil(*thread, [&] { return staying->ReceiveBuffer().Count() >= 6; }));
    EXPECT_THAT(Received(*staying), HasSubstr("second"));
    EXPECT_FALSE(thread->Terminated());
}

// --- Joining and leaving while the thread reads -------------------------------

TEST_F(UsbStreamReaderTest, UsersJoinAndLeaveWhileTheRunningThreadAssignsTheirNumbers) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E8"));
    TTestUser* owner = User(device->Profile(), 1);
    // Here the thread runs by itself, so the test does not call Read and waits for results
    // instead. It bypasses Thread(), which asks for a suspended thread, and must therefore add the
    // thread to FThreads itself for TearDown.
    owner->SetContextTool(false);
    const std::shared_ptr<TPramix_UsbThread> thread = FList.GetThread(*owner, false, false);
    ASSERT_NE(thread, nullptr);
    FThreads.push_back(thread);
    TSimESPStream stream;
    device->QueueIn(stream.Login(1));
    ASSERT_TRUE(WaitFor([&] { return thread->User(1) == owner; }));

    // Each round a user joins and its login arrives; it leaves before or
    // after the reader gives it its number, and is freed at once.
    constexpr int Rounds = 40;
    for (int round = 0; round < Rounds; ++round) {
        // The numbers run 2, 3, 4, 2 and so on, while every second round waits for the number to
        // be assigned. As 3 and 2 have no common factor, six rounds cover each number both ways:
        // number 2 waits in round 0 and leaves at once in round 3.
        const auto user = static_cast<std::uint8_t>(2 + round % 3);
        auto joining = std::make_unique<TTestUser>(FLog.ID(), Vendor, ESPProduct, "E8");
        joining->SetRequestedUser(user);
        joining->SetReadTimeoutMs(20);
        ASSERT_EQ(FList.GetThread(*joining, false, false), thread);
        device->QueueIn(stream.Login(user) + stream.Measurement(user, 0x10, 1));
        if (round % 2 == 0)
            WaitFor([&] { return thread->User(user) == joining.get(); });
        // RemoveDevice returns the number of users left, here the owner alone; removing the owner
        // at the end gives 0.
        EXPECT_EQ(thread->RemoveDevice(*joining), 1);
        joining.reset();
    }

    EXPECT_FALSE(thread->Terminated());
    EXPECT_EQ(thread->User(1), owner);
    for (std::uint8_t user = 2; user <= 4; ++user)
        EXPECT_EQ(thread->User(user), nullptr) << "user " << int(user);
    // Users that left before their login was read must also be gone from the list of those still
    // waiting for a number.
    EXPECT_TRUE(thread->NewDevices().empty());
    EXPECT_EQ(thread->RemoveDevice(*owner), 0);
}

} // namespace

// Here the rest of the block does arrive, but only after the user has begun to leave. RemoveDevice
// has to wait for the reader to finish the block, since the user is destroyed right after it
// returns.
TEST_F(UsbStreamReaderTest, AColdfireUserLeavingDuringItsBlockIsKeptUntilTheBlockIsDelivered) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C9"));
    TTestUser* leaving = User(device->Profile(), 1);
    TTestUser* staying = User(device->Profile(), 2);
    leaving->SetMultiUSB();
    TPramix_UsbThread* thread = Thread(*leaving);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(Thread(*staying), thread);
    TSimColdfireStream stream;
    for (std::uint8_t n = 1; n <= 2; ++n)
        for (const std::string& packet : TSimColdfireStream::Packets(stream.Block(n, "first")))
            device->QueueIn(packet);
    ASSERT_TRUE(ReadUntil(*thread, [&] { return staying->ReceiveBuffer().Count() >= 5; }));
    ASSERT_EQ(thread->User(1), leaving);

    // A block for the leaving user whose payload needs more packets than
    // its header's: the reader waits inside the block when the user leaves.
    const auto packets = TSimColdfireStream::Packets(stream.Block(1, std::string(300, 'x')));
    ASSERT_GT(packets.size(), 1U);
    device->QueueIn(packets.front());
    std::thread reader([thread] { thread->Read(); });
    for (int i = 0; i < 500 && device->PendingIn() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The packet being taken does not yet mean that the reader has gone on to wait for the rest;
    // the extra 50 ms give it time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The remaining packets come from a second thread because the test thread is held in
    // RemoveDevice meanwhile. The delay lets the removal begin first, and the loop starts at 1
    // because packet 0 is already queued.
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (std::size_t i = 1; i < packets.size(); ++i)
            device->QueueIn(packets[i]);
    });
    EXPECT_EQ(thread->RemoveDevice(*leaving), 1);
    // Freed as a closed device object is; the reader must be done with it.
    std::erase_if(FUsers, [leaving](const auto& user) { return user.get() == leaving; });
    // Both threads use objects of this test, so they are joined before the final checks and before
    // those objects go out of scope.
    rest.join();
    reader.join();
    EXPECT_EQ(thread->User(1), nullptr);
    EXPECT_EQ(thread->User(2), staying);
}
