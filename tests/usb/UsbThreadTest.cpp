/*
 * Tests USB connection threads, and the list that hands them out, against simulated devices. A
 * typical case plugs a device, makes users from its profile and gets a suspended thread, which the
 * test then drives itself through SendNext, Read or SendCommandIntern, checking the device's
 * recorded output and the state of users and thread. Cases about the thread's own loop use a
 * running one and wait with WaitFor. The users of a test share one list, so the order of the
 * Thread calls decides who owns a connection and who joins it.
 */
#include "usb/UsbThreadList.h"

#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "base/ThreadIdle.h"
#include "device/FakeDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// Device objects and threads of a test; the threads are freed first, in the
// way the device objects free them.
class UsbThreadTest : public UsbTestbed {
protected:
    void TearDown() override {
        // The list gives up its threads before the fixture drops its own references, so the
        // threads go while the user objects they point to still exist in FUsers.
        for (const auto& thread : FThreads)
            FList.Remove(thread.get());
        FThreads.clear();
        UsbTestbed::TearDown();
    }

    // A device object of the emulated device, with short reads.
    TTestUser* User(const TSimUsbDeviceProfile& profile, std::uint8_t cfUser,
                    bool contextTool = true) {
        // The users live on the heap, so the raw pointers returned here stay valid when the vector
        // grows.
        auto& user = FUsers.emplace_back(std::make_unique<TTestUser>(
            FLog.ID(), profile.VendorID, profile.ProductID, profile.SerialNumber));
        user->SetCFUserID(cfUser);
        // Keeps an empty read at 20 ms; tests that need a read to block raise it before they ask
        // for a thread.
        user->SetReadTimeoutMs(20);
        user->SetContextTool(contextTool);
        return user.get();
    }

    // Gets the user's thread from the list and keeps a reference, so that the raw pointer stays
    // valid until TearDown. A second user of the same device can get the same thread, which is
    // stored once only. A refused user gets null, and nothing is stored.
    TPramix_UsbThread* Thread(TTestUser& user, bool suspended = true) {
        std::shared_ptr<TPramix_UsbThread> thread = FList.GetThread(user, false, suspended);
        if (thread != nullptr &&
            std::find(FThreads.begin(), FThreads.end(), thread) == FThreads.end())
            FThreads.push_back(thread);
        return thread.get();
    }

    // One string per recorded transfer, in sending order, so a test can compare whole commands,
    // including those the thread put in by itself.
    static std::vector<std::string> Written(const TSimUsbDevice& device) {
        std::vector<std::string> bytes;
        for (const TSimUsbOut& out : device.Out())
            bytes.push_back(out.Bytes);
        return bytes;
    }

    // Sends until the queue is empty (bounded).
    static void SendAll(TPramix_UsbThread& thread) {
        // The bound matters when a command is held back: SendNext then leaves the queue as it is,
        // and without the limit of 20 rounds the loop would not end.
        for (int i = 0; i < 20 && thread.PendingCommands() > 0; ++i)
            thread.SendNext();
    }

    // Declared first and so destroyed last: the users are built with its ID. The same order
    // destroys the threads and the list before the users.
    TTestLog FLog;
    std::vector<std::unique_ptr<TTestUser>> FUsers;
    TPramix_UsbThreadList FList{RawReaders()};
    // The test's own references to the threads; they keep the pointers returned by Thread usable
    // even after the list has let go.
    std::vector<std::shared_ptr<TPramix_UsbThread>> FThreads;
};

// The channel is opened while the thread is being obtained: it is suspended and no step was run,
// yet the owner has already been told, exactly once.
TEST_F(UsbThreadTest, OpensTheChannelAndTellsTheOwner) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "A1_Open"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);

    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(thread->Terminated());
    EXPECT_TRUE(thread->GetUSBOpened());
    EXPECT_EQ(owner->Opened, 1);
    EXPECT_EQ(thread->DeviceCount(), 1);
    EXPECT_EQ(device->ResetRequests(), 1); // the reset after opening
}

TEST_F(UsbThreadTest, UsersDescribeThemselvesByFriendlyNameOrIdentifiers) {
    // The part of the serial number after the underscore is the friendly name, here "Lab". No
    // device is plugged, as the texts come from the identifiers alone. The second number in
    // "255/2" is the one given to User.
    const auto named = User(CDCProfile(0x16D0, 0x0612, "00AB_Lab"), 2);
    // Without an underscore there is no friendly name, so the text falls back to vendor, product
    // and serial number.
    const auto plain = User(CDCProfile(0x16D0, 0x0610, "00AB"), 255);

    EXPECT_EQ(named->ToString(), "Pramix_CDC: User/CF=255/2, Friendly=Lab");
    EXPECT_EQ(plain->ToString(), "Pramix_CDC: User/CF=255/255, VID=16D0, PID=0610, "
                                 "Serialnumber=00AB, Path=, PeerType=Coldfire");
    EXPECT_EQ(named->GetUserDescription(), "Lab: User/CF=255/2, MultiUSB=True, TooManyUsers=False");
}

TEST_F(UsbThreadTest, AFailedOpenTerminatesAndLeavesTheErrorInTheOwner) {
    const auto owner = User(CDCProfile(0x16D0, 0x0610, "ABSENT"), 1);
    // No such device is plugged. The list still returns a thread object, so a caller has to look
    // at Terminated and not only for null.
    TPramix_UsbThread* thread = Thread(*owner);

    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->Terminated());
    EXPECT_EQ(owner->SystemError(), 6U);
    // The message has an outer part that names the device and, further on, the cause reported by
    // the USB layer; both are checked.
    EXPECT_THAT(owner->ErrorMessage(),
                ::testing::StartsWith("Error open Pramix device \"USB: ABSENT\": "));
    EXPECT_THAT(owner->ErrorMessage(),
                ::testing::HasSubstr("LibUsb: Pramix_USB device not found."));
}

TEST_F(UsbThreadTest, AnESPDeviceObjectJoinsTheThreadOfItsDeviceAColdFireOneIsRefused) {
    const auto esp = Plug(CDCProfile(0x16D0, 0x0612, "E1_Shared"));
    const auto coldfire = Plug(CDCProfile(0x16D0, 0x0610, "C1_Single"));
    const auto espOwner = User(esp->Profile(), 1);
    const auto espSecond = User(esp->Profile(), 2);
    const auto cfOwner = User(coldfire->Profile(), 1);
    const auto cfSecond = User(coldfire->Profile(), 2);

    TPramix_UsbThread* espThread = Thread(*espOwner);
    EXPECT_EQ(Thread(*espSecond), espThread);
    EXPECT_EQ(espThread->DeviceCount(), 2);
    // Nobody has been given a number with AssignUser yet, so both are still in the waiting list,
    // in the order in which they joined.
    EXPECT_THAT(espThread->NewDevices(), ElementsAre(espOwner, espSecond));

    ASSERT_NE(Thread(*cfOwner), nullptr);
    // The product ID decides: 0x0612 is shared by a second user, while 0x0610 takes one user and
    // yields null for the next.
    EXPECT_EQ(Thread(*cfSecond), nullptr);
}

TEST_F(UsbThreadTest, SwitchesToTheCommandsUserFirstButNeverBeforeALogin) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E2_Switch"));
    const auto first = User(device->Profile(), 1);
    const auto second = User(device->Profile(), 2);
    TPramix_UsbThread* thread = Thread(*first);
    Thread(*second);

    // In the commands of these tests the first byte is the number of bytes that follow. The thread
    // puts a switch to the command's user in front, whose last byte is 0x27 plus the user number:
    // user 2 gives 0x29.
    thread->AddCommand(Cmd({0x02, 0x85, 0x60}), second);
    SendAll(*thread);
    // This command belongs to another user than the current one, yet it goes out without a switch,
    // so the current user remains the second.
    thread->AddCommand(Cmd({0x02, 0xBE, 0x01}), first);
    SendAll(*thread);

    EXPECT_THAT(Written(*device), ElementsAre(Cmd({0x02, 0x85, 0x29}), Cmd({0x02, 0x85, 0x60}),
                                              Cmd({0x02, 0xBE, 0x01})));
    EXPECT_EQ(thread->CurrentUser(), second);
    // The 0x60 command counts as a stop and marks the user it was sent for; the thread's own mark
    // is set only by a stop for the owner.
    EXPECT_TRUE(second->StopSent());
    EXPECT_FALSE(thread->StopSent()); // the stop was not for the owner
}

TEST_F(UsbThreadTest, ADisconnectSwitchesStopsAndForcesASwitchBeforeTheNextCommand) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E3_Disc"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);

    // A text command without a user. It is written as two commands: the switch to user 3 (0x27 + 3
    // = 0x2A) and the stop 0x60.
    thread->AddCommand("UserID=3", nullptr);
    // After the disconnect the thread can't rely on the current user, so even the owner's command
    // gets a switch (0x27 + 1 = 0x28) in front. Two queued entries thus make four writes.
    thread->AddCommand(Cmd({0x02, 0x85, 0x20}), owner);
    SendAll(*thread);

    EXPECT_THAT(Written(*device), ElementsAre(Cmd({0x02, 0x85, 0x2A}), Cmd({0x02, 0x85, 0x60}),
                                              Cmd({0x02, 0x85, 0x28}), Cmd({0x02, 0x85, 0x20})));
}

struct TPacingCase {
    const char* Name;
    std::uint16_t ProductID; // 0x0612 ESP, 0x0610 ColdFire
    std::string Command;
    std::int32_t DelayMs; // 0: the next command leaves at once
};

class UsbThreadPacingTest : public UsbThreadTest,
                            public ::testing::WithParamInterface<TPacingCase> {};

// Queues two commands and calls SendNext twice. The first always leaves; whether the second one
// does shows if the delay of the first is respected.
TEST_P(UsbThreadPacingTest, HoldsTheNextCommandForTheDelayOfTheLastOne) {
    const TPacingCase& c = GetParam();
    const auto device = Plug(CDCProfile(0x16D0, c.ProductID, "P1_Pace"));
    const auto owner = User(device->Profile(), 1, false); // outside tools context: no sleeping
    TPramix_UsbThread* thread = Thread(*owner);

    thread->AddCommand(c.Command, owner);
    thread->AddCommand(Cmd({0x02, 0x85, 0x20}), owner);
    thread->SendNext();
    // Read between the two sends, when only the first command can have set a delay.
    const std::int32_t delay = owner->GetDelayNextCmdMs();
    thread->SendNext();

    if (c.DelayMs == 0) {
        EXPECT_EQ(delay, 0);
        EXPECT_EQ(thread->PendingCommands(), 0U);
    } else {
        // The delay is accepted anywhere above 0 and up to the case's value, not as an exact
        // number of milliseconds.
        EXPECT_GT(delay, 0);
        EXPECT_LE(delay, c.DelayMs);
        EXPECT_EQ(thread->PendingCommands(), 1U);
        EXPECT_EQ(device->Out().size(), 1U);
    }
}

// The delay depends on command and peer together: the frame 02 85 20 asks for 5 ms on an ESP and
// for none on a ColdFire, and the FRAM command has another code on each. The names become part of
// the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsbThreadPacingTest,
    ::testing::Values(TPacingCase{"FRAMOnESP", 0x0612, Cmd({0x03, 0x85, 0x23, 0x01}), 20},
                      TPacingCase{"FRAMOnColdFire", 0x0610, Cmd({0x03, 0x85, 0x43, 0x01}), 20},
                      TPacingCase{"NVS", 0x0612, Cmd({0x03, 0x85, 0x25, 0x01}), 30},
                      TPacingCase{"SwitchPartition", 0x0612, Cmd({0x02, 0x85, 0x32}), 50},
                      TPacingCase{"OtherESP", 0x0612, Cmd({0x02, 0x85, 0x20}), 5},
                      TPacingCase{"OtherColdFire", 0x0610, Cmd({0x02, 0x85, 0x20}), 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UsbThreadTest, AnAwaitedConfirmationHoldsTheQueueForEveryUser) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E4_Await"));
    const auto first = User(device->Profile(), 1);
    const auto second = User(device->Profile(), 2);
    TPramix_UsbThread* thread = Thread(*first);
    Thread(*second);

    // Sending this sets the awaited confirmation ckInterval in its user, and from then on the
    // whole queue is held, not only the commands of that user.
    thread->AddCommand(Cmd({0x01, 0x20}), first); // interval setting
    thread->AddCommand(Cmd({0x01, 0x21}), first);
    thread->AddCommand(Cmd({0x02, 0x85, 0x20}), second);
    // Uses up all its 20 rounds: the first sends a command, the others find the queue held with
    // two commands left.
    SendAll(*thread);

    EXPECT_EQ(first->CmdResponse(), TPramix_CmdKind::ckInterval);
    EXPECT_EQ(thread->PendingCommands(), 2U);
    EXPECT_THAT(Written(*device), ElementsAre(Cmd({0x01, 0x20})));

    first->SetCmdResponse(TPramix_CmdKind::ckNone); // the confirmation arrived
    // One call sends one command, so the second user's entry is still queued afterwards.
    thread->SendNext();

    EXPECT_THAT(Written(*device), ElementsAre(Cmd({0x01, 0x20}), Cmd({0x01, 0x21})));
    EXPECT_EQ(thread->PendingCommands(), 1U);
}

TEST_F(UsbThreadTest, ACommandThatInterruptsTheStreamDropsTheUsersDataUntilItRestarts) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E6_Stream"));
    const auto owner = User(device->Profile(), 2);
    TPramix_UsbThread* thread = Thread(*owner);
    // Data from before the command, put there to show that sending it empties the buffer.
    owner->ReceiveBuffer().WriteAnsiString("old data");

    // Sent directly and not through the queue, so the effects checked below are those of the send
    // itself.
    ASSERT_TRUE(thread->SendCommandIntern(owner, Cmd({0x02, 0x90, 0x01})));

    // Data is ignored per user number: the sender has number 2, and number 1 is not affected.
    EXPECT_TRUE(thread->IgnoreDataUntilStreamInterrupted(2));
    EXPECT_FALSE(thread->IgnoreDataUntilStreamInterrupted(1));
    EXPECT_EQ(owner->ReceiveBuffer().Count(), 0U);
}

TEST_F(UsbThreadTest, AStopForTheOwnerMarksTheThreadAndTheUser) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C8_Stop"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);

    // On this ColdFire the stop is 0x50, not the 0x60 seen with an ESP. As the sender is also the
    // owner, both marks are set.
    ASSERT_TRUE(thread->SendCommandIntern(owner, Cmd({0x02, 0x85, 0x50})));

    EXPECT_TRUE(owner->StopSent());
    EXPECT_TRUE(thread->StopSent());
}

struct TConfirmationCase {
    const char* Name;
    std::string Command;
    TPramix_CmdKind Awaited;
};

class UsbThreadConfirmationTest : public UsbThreadTest,
                                  public ::testing::WithParamInterface<TConfirmationCase> {};

// The value set here is what holds the queue until it returns to ckNone, so a wrong kind would
// leave later commands waiting for an answer that doesn't fit.
TEST_P(UsbThreadConfirmationTest, AnESPCommandSetsTheConfirmationToWaitFor) {
    const TConfirmationCase& c = GetParam();
    const auto device = Plug(CDCProfile(0x303A, 0x4001, "E7_Confirm"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);

    ASSERT_TRUE(thread->SendCommandIntern(owner, c.Command));

    EXPECT_EQ(owner->CmdResponse(), c.Awaited);
    // The last command is kept without its leading length byte: 03 85 'E' 01 is remembered as 85
    // 'E' 01.
    EXPECT_EQ(owner->LastCommand(), c.Command.substr(1));
}

// Codes are written as decimal numbers or characters: 64 is 0x40, '0' is 0x30 and 'E' is 0x45. The
// case "Other" shows that an ordinary command awaits nothing and so doesn't hold the queue.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsbThreadConfirmationTest,
    ::testing::Values(
        TConfirmationCase{"PhaseReset", Cmd({0x01, 10}), TPramix_CmdKind::ckPhaseReset},
        TConfirmationCase{"Mode", Cmd({0x01, 64}), TPramix_CmdKind::ckMode},
        TConfirmationCase{"Channel", Cmd({0x01, '0'}), TPramix_CmdKind::ckChannel},
        TConfirmationCase{"ReadNVS", Cmd({0x03, 0x85, 'E', 1}), TPramix_CmdKind::ckReadNVS},
        TConfirmationCase{"Other", Cmd({0x02, 0x85, 0x20}), TPramix_CmdKind::ckNone}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UsbThreadTest, AToolsCommandSendsTheToolsDataToTheCurrentUser) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E8_Tools"));
    const auto first = User(device->Profile(), 1);
    const auto second = User(device->Profile(), 2);
    TPramix_UsbThread* thread = Thread(*first);
    Thread(*second);

    // Queued for the second user on purpose: if the data went to the owner instead of the current
    // user, the target would be the first.
    thread->AddCommand(Cmd({0x06, 0x85, 0x38, 0x00, 0x07, 0xF0, 0x00}), second);
    SendAll(*thread);

    EXPECT_EQ(thread->ToolsTarget(), second);
}

struct TLimitCase {
    const char* Name;
    std::uint16_t ProductID;
    std::uint32_t ReadTimeoutMs;
    bool ContextTool;
    int Limit;
};

class UsbThreadLimitTest : public UsbThreadTest,
                           public ::testing::WithParamInterface<TLimitCase> {};

// Multiplied by the read timeout, the limits come to 30 * 100 ms = 3 s for the ESP and 5 * 200 ms
// = 1 s for the ColdFire. In tools context both counts are 30 times as high: 900 and 150.
TEST_P(UsbThreadLimitTest, CountsEmptyReadsUpToTheLimitOfItsPeer) {
    const TLimitCase& c = GetParam();
    const auto device = Plug(CDCProfile(0x16D0, c.ProductID, "L1_Limit"));
    const auto owner = User(device->Profile(), 1, c.ContextTool);
    // Replaces the 20 ms set by User before the thread is made.
    owner->SetReadTimeoutMs(c.ReadTimeoutMs);
    EXPECT_EQ(Thread(*owner)->TimeoutCountLimit(), c.Limit);
}

INSTANTIATE_TEST_SUITE_P(Peers, UsbThreadLimitTest,
                         ::testing::Values(TLimitCase{"ESP", 0x0612, 100, false, 30},
                                           TLimitCase{"ColdFire", 0x0610, 200, false, 5},
                                           TLimitCase{"ESPInToolsContext", 0x0612, 100, true, 900},
                                           TLimitCase{"ColdFireInToolsContext", 0x0610, 200, true,
                                                      150}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UsbThreadTest, TheRunningThreadEndsAfterTooManyEmptyReads) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C2_Empty"));
    // Outside tools context, where a ColdFire has the low limit; with 20 ms per read the thread
    // ends after roughly 120 ms.
    const auto owner = User(device->Profile(), 1, false);
    TPramix_UsbThread* thread = Thread(*owner, false);

    ASSERT_TRUE(WaitFor([thread] { return thread->Terminated(); }));
    EXPECT_EQ(thread->ErrorCode(), TPramix_UsbThread::ErrorTimeout);
    EXPECT_EQ(thread->ErrorText(), TRawReader::TerminationText);
    // The thread ends when the count passes the limit: the sixth empty read is one more than the 5
    // allowed.
    EXPECT_EQ(thread->TimeoutCount(), 6);
}

TEST_F(UsbThreadTest, ACommandQueuedWhileTheThreadWaitsForDataGoesOutAtOnce) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C7_Wake"));
    const auto owner = User(device->Profile(), 1, false);
    // If the command had to wait for the read to time out, WaitFor would give up first, so success
    // shows that queueing wakes the thread.
    owner->SetReadTimeoutMs(60000); // longer than WaitFor waits
    TPramix_UsbThread* thread = Thread(*owner, false);
    device->SetResponder([](const std::string&) { return std::vector<std::string>{"ok"}; });

    thread->AddCommand(Cmd({0x02, 0x85, 0x20}), owner);

    // Waits for the two bytes of "ok", which also proves that the thread went back to reading
    // after the write.
    ASSERT_TRUE(WaitFor([&] { return owner->ReceiveBuffer().Count() == 2; }));
    EXPECT_THAT(Written(*device), ElementsAre(Cmd({0x02, 0x85, 0x20})));
    EXPECT_EQ(owner->ReceiveBuffer().ReadAnsiString(2), "ok");
}

// The window's thread closes a device while the connection thread waits in
// a read: it keeps its idle work (its events) going until the read ends,
// which here only the command its idle work queues brings about.
TEST_F(UsbThreadTest, LeavingDuringAWaitingReadKeepsTheLeaversIdleWorkGoing) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C8_Leave"));
    const auto owner = User(device->Profile(), 1, false);
    owner->SetReadTimeoutMs(60000); // longer than WaitFor waits
    TPramix_UsbThread* thread = Thread(*owner, false);
    device->SetResponder([](const std::string&) { return std::vector<std::string>{"ok"}; });
    // Makes sure that the thread is inside its read, else RemoveDevice might find nothing to wait
    // for and the test would show nothing.
    ASSERT_TRUE(WaitFor([thread] { return thread->ReaderStepRunning(); }));
    int idles = 0;
    const TThreadIdleScope idle([&] {
        // Only the first idle call queues the command, so exactly one write is expected however
        // often the idle work runs. The device's answer to it ends the read.
        if (++idles == 1)
            thread->AddCommand(Cmd({0x02, 0x85, 0x20}), owner);
    });

    // Returns the number of users left, which is 0 here, so the thread is also asked to close.
    EXPECT_EQ(thread->RemoveDevice(*owner), 0);

    EXPECT_THAT(Written(*device), ElementsAre(Cmd({0x02, 0x85, 0x20})));
    EXPECT_GE(idles, 1);
    EXPECT_TRUE(thread->CloseRequested());
}

TEST_F(UsbThreadTest, DataResetTheEmptyReadCount) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C3_Data"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);

    // No data is queued, so both reads run into the 20 ms timeout and count one each.
    thread->Read();
    thread->Read();
    EXPECT_EQ(thread->TimeoutCount(), 2);
    // Queued before the call, so that this read finds data; it sets the count back to 0 instead of
    // merely not raising it.
    device->QueueIn("abc");
    thread->Read();

    EXPECT_EQ(thread->TimeoutCount(), 0);
    EXPECT_EQ(owner->ReceiveBuffer().ReadAnsiString(3), "abc");
}

TEST_F(UsbThreadTest, RemovingTheOwnerHandsTheConnectionToTheLowestRemainingUser) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E5_Owner"));
    const auto first = User(device->Profile(), 1);
    const auto second = User(device->Profile(), 2);
    const auto third = User(device->Profile(), 3);
    TPramix_UsbThread* thread = Thread(*first);
    Thread(*second);
    Thread(*third);
    // Enters the users into the table under their numbers; the choice of the next owner below is
    // made among these.
    thread->AssignUser(1, *first);
    thread->AssignUser(2, *second);
    thread->AssignUser(3, *third);
    // Left unsent, so that a command of the leaving user is still in the queue when it goes.
    thread->AddCommand(Cmd({0x02, 0x85, 0x20}), first);

    // Two users remain. The thread drops the leaver's table entry and queued command, both of
    // which would refer to an object that may be freed next.
    EXPECT_EQ(thread->RemoveDevice(*first), 2);

    EXPECT_EQ(thread->Owner(), second);
    EXPECT_EQ(thread->ClosedDevices(), 0x01);
    EXPECT_EQ(thread->User(1), nullptr);
    EXPECT_EQ(thread->PendingCommands(), 0U); // nothing left for the device object that went
    EXPECT_FALSE(thread->CloseRequested());
}

TEST_F(UsbThreadTest, RemovingTheLastUserClosesAndTheNextEmptyReadEndsTheThread) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C4_Last"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);

    EXPECT_EQ(thread->RemoveDevice(*owner), 0);
    EXPECT_TRUE(thread->CloseRequested());
    // Once closing is requested, a single empty read ends the thread, without waiting for the
    // limit.
    EXPECT_FALSE(thread->Read());

    EXPECT_EQ(thread->ErrorCode(), TPramix_UsbThread::ErrorTimeout);
    // The error code is the same as after too many empty reads; the count of 0 tells the two
    // endings apart.
    EXPECT_EQ(thread->TimeoutCount(), 0);
}

TEST_F(UsbThreadTest, AWriteThatTimesOutEndsTheThread) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C5_Stall"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);
    // Set after the thread was made, so that opening succeeds and only the write stalls.
    device->SetStallOut(true);

    EXPECT_FALSE(thread->SendCommandIntern(owner, Cmd({0x02, 0x85, 0x20})));

    EXPECT_TRUE(thread->Terminated());
    EXPECT_EQ(thread->ErrorCode(), TPramix_UsbThread::ErrorTimeout);
    // The data is shown in hexadecimal with its length byte, which is why the frame 02 85 20
    // counts as three requested bytes.
    EXPECT_EQ(thread->ErrorText(), "Sending command Timeout, requested=3, written=0, data=028520");
}

TEST_F(UsbThreadTest, AWriteToAnUnpluggedDeviceLeavesTheErrorInTheTarget) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C6_Gone"));
    const auto owner = User(device->Profile(), 1);
    TPramix_UsbThread* thread = Thread(*owner);
    // The thread already has the channel open, so the failure appears in the write and not in the
    // opening.
    Unplug(device);

    thread->AddCommand(Cmd({0x02, 0x85, 0x20}), owner);
    EXPECT_FALSE(thread->SendNext());

    EXPECT_EQ(owner->SystemError(), 4U);
    EXPECT_THAT(owner->ErrorMessage(), ::testing::StartsWith("Sending command(028520)  failed"));
    EXPECT_EQ(thread->PendingCommands(), 0U); // the failed command left the queue
}

// --- Who owns the thread, and which device objects are its users ----------------

struct TOwnerLeavesCase {
    std::string Name;
    bool OwnerHasNumber; // the owner is in the user table, else still waiting
};

class UsbThreadOwnerLeavesTest : public UsbThreadTest,
                                 public ::testing::WithParamInterface<TOwnerLeavesCase> {};

// The second user has no number yet and is in the waiting list only, so a successor has to be
// looked for there as well as in the table.
TEST_P(UsbThreadOwnerLeavesTest, AUserStillWaitingForItsNumberTakesTheThreadOver) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E6_Handover"));
    TTestUser* owner = User(device->Profile(), 1);
    TTestUser* waiting = User(device->Profile(), 255);
    TPramix_UsbThread* thread = Thread(*owner);
    ASSERT_EQ(Thread(*waiting), thread);
    // Entering the owner moves it from the waiting list to the table; the two cases thus remove it
    // from different places.
    if (GetParam().OwnerHasNumber) {
        ASSERT_TRUE(thread->AssignUser(1, *owner));
    }

    EXPECT_EQ(thread->RemoveDevice(*owner), 1);
    // Freed as a closed device object is: nothing may refer to it any more.
    std::erase_if(FUsers, [owner](const auto& user) { return user.get() == owner; });

    EXPECT_EQ(thread->Owner(), waiting);
    EXPECT_THAT(thread->NewDevices(), ElementsAre(waiting));
    // No data is queued, so this is an empty read; it still returns true because a user is left
    // and no close was requested.
    EXPECT_TRUE(thread->Read()); // reads with the new owner's parameters
    EXPECT_TRUE(thread->HasDevice(*waiting));
    // The new owner is the last user: leaving closes the thread.
    EXPECT_EQ(thread->RemoveDevice(*waiting), 0);
    EXPECT_TRUE(thread->CloseRequested());
}

INSTANTIATE_TEST_SUITE_P(Owners, UsbThreadOwnerLeavesTest,
                         ::testing::Values(TOwnerLeavesCase{"WithItsNumber", true},
                                           TOwnerLeavesCase{"StillWaiting", false}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(UsbThreadTest, ADeviceObjectThatLeftBeforeItsNumberArrivedIsNotEnteredIntoTheTable) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0612, "E7_Left"));
    TTestUser* owner = User(device->Profile(), 1);
    TTestUser* leaving = User(device->Profile(), 2);
    TPramix_UsbThread* thread = Thread(*owner);
    ASSERT_EQ(Thread(*leaving), thread);
    // A reader copied the waiting list, then the device object left.
    const std::vector<TPramix_UsbUser*> copied = thread->NewDevices();
    // The object itself stays alive in FUsers, so the copied pointer can still be used below; only
    // the thread has forgotten it.
    ASSERT_EQ(thread->RemoveDevice(*leaving), 1);

    // Entry 1 of the copy is the leaver, as the owner joined first. AssignUser refuses a user that
    // is no longer waiting, so an outdated copy can't bring it back.
    EXPECT_FALSE(thread->AssignUser(2, *copied[1]));

    EXPECT_EQ(thread->User(2), nullptr);
    EXPECT_TRUE(thread->AssignUser(1, *owner)); // a user that waits is entered
    EXPECT_EQ(thread->User(1), owner);
    // Being entered takes the owner off the waiting list, which is then empty.
    EXPECT_TRUE(thread->NewDevices().empty());
}

struct TSameLabelCase {
    std::string Name;
    TSimUsbDeviceProfile First;
    TSimUsbDeviceProfile Second;
};

class UsbThreadIdentityTest : public UsbThreadTest,
                              public ::testing::WithParamInterface<TSameLabelCase> {};

TEST_P(UsbThreadIdentityTest, TwoDevicesWithTheSameLabelGetAConnectionEach) {
    const auto first = Plug(GetParam().First);
    const auto second = Plug(GetParam().Second);
    TTestUser* firstUser = User(first->Profile(), 1);
    TTestUser* secondUser = User(second->Profile(), 1);
    // The premise of the test: with different labels the checks below would prove nothing.
    ASSERT_EQ(firstUser->GetDeviceLabel(), secondUser->GetDeviceLabel());
    TPramix_UsbThread* thread = Thread(*firstUser);

    // Asked before the second user gets a thread, to show that a matching label is not enough to
    // be counted as a user of this one.
    EXPECT_FALSE(thread->HasDevice(*secondUser));
    TPramix_UsbThread* other = Thread(*secondUser);

    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, thread);
    EXPECT_EQ(thread->DeviceCount(), 1);
    EXPECT_TRUE(other->GetUSBOpened());
}

// The first pair shares the friendly name "Lab" but not the serial number, the second pair shares
// the serial number but not the product ID.
INSTANTIATE_TEST_SUITE_P(Identities, UsbThreadIdentityTest,
                         ::testing::Values(TSameLabelCase{"SameFriendlyNameOtherSerialNumber",
                                                          CDCProfile(0x16D0, 0x0612, "00AB_Lab"),
                                                          CDCProfile(0x16D0, 0x0612, "00CD_Lab")},
                                           TSameLabelCase{"SameSerialNumberOtherProduct",
                                                          CDCProfile(0x16D0, 0x0612, "00EF"),
                                                          CDCProfile(0x16D0, 0x4001, "00EF")}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(UsbThreadTest, AThreadStoppedByItsOwnerIsNeverTakenForANewOne) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "C5_Shared"));
    TTestUser* owner = User(device->Profile(), 1);
    // A device object that shared the thread still refers to it.
    const std::shared_ptr<TPramix_UsbThread> kept = FList.GetThread(*owner, false, true);
    ASSERT_NE(kept, nullptr);
    FList.Remove(kept.get());
    // Stopping closes the channel, so the next thread can open the same device.
    kept->Stop();

    TTestUser* next = User(device->Profile(), 1);
    TPramix_UsbThread* fresh = Thread(*next);

    ASSERT_NE(fresh, nullptr);
    // The old thread is still held by the test, so its address can't have been reused and
    // different pointers do mean different threads.
    EXPECT_NE(fresh, kept.get());
    EXPECT_FALSE(FList.Contains(kept.get()));
    EXPECT_TRUE(FList.Contains(fresh));
    EXPECT_TRUE(kept->Terminated());
    EXPECT_FALSE(kept->GetUSBOpened());
    EXPECT_TRUE(fresh->GetUSBOpened());
}

} // namespace
