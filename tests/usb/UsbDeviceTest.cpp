// The USB device object on its connection thread against emulated devices:
// login, sharing, closing, and recovery after unplug, reset and a stalled
// endpoint.
#include "usb/UsbDevice.h"

#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "device/CaseName.h"
#include "device/FakeDevice.h"
#include "sim/usb/SimStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr std::uint16_t Vendor = 0x16D0;
constexpr std::uint16_t ESPProduct = 0x0612;
constexpr std::uint16_t ColdfireProduct = 0x0610;
constexpr std::uint32_t RepeatAddressFlag = 0x08;

class UsbDeviceTest : public UsbTestbed {
protected:
    void TearDown() override {
        FDevices.clear(); // closes the ports and frees the threads
        // The thread list must be empty once the device objects are gone, so each test of this
        // fixture also checks that no connection thread is left behind.
        EXPECT_EQ(FList.Count(), 0U);
        UsbTestbed::TearDown();
    }

    // The returned pointer stays valid while FDevices grows, because the vector holds the objects
    // by unique_ptr; it ends when the entry is erased or the vector cleared. With 255 the device
    // picks the user number, and the login is 0xBE alone. A requested user 2 is sent as 0xBE 0x01.
    // The short read timeout keeps reads that find no data from slowing the tests.
    TPramix_UsbDevice* Device(const TSimUsbDeviceProfile& profile, std::uint8_t requested = 255) {
        auto& device = FDevices.emplace_back(
            std::make_unique<TPramix_UsbDevice>(FLog.ID(), IdentityOf(profile), FList));
        device->SetRequestedUser(requested);
        device->SetReadTimeoutMs(20);
        return device.get();
    }

    // The next checks report that the device sends no data and recover nothing.
    // The reader's own read error may show first, until the thread has ended.
    static void ExpectHardwareFault(TPramix_UsbDevice& user) {
        // The check is part of the polled condition because the fault is set by a call of
        // CheckReceiveState made after the thread has ended. Waiting for the error code alone
        // would not bring it up.
        EXPECT_TRUE(WaitFor([&] {
            user.CheckReceiveState();
            return user.ErrorCode() == Pramix_HardwareFault;
        })) << user.ErrorMessage();
        EXPECT_EQ(user.ErrorMessage(),
                  "UsbDevice does not send measurement data: Please check measurement hardware!");
    }

    // User 1 of a device whose stream is repeated after an outage, opened.
    TPramix_UsbDevice* OpenRecoverable(const TSimUsbDeviceProfile& profile) {
        TPramix_UsbDevice* user = Device(profile, 1);
        // Set before the open. This value is what separates the recovery tests from those that
        // expect a hardware fault: with it, a lost connection is reopened by the later checks and
        // reads.
        user->SetRecoverValue(1);
        std::string message;
        EXPECT_TRUE(user->OpenPort(message)) << message;
        return user;
    }

    // Returns a snapshot of what the device has received so far, one string per transfer in the
    // order of arrival. Later writes don't show up in it, so a test that waits has to call this
    // again.
    static std::vector<std::string> Written(const TSimUsbDevice& device) {
        std::vector<std::string> bytes;
        for (const TSimUsbOut& out : device.Out())
            bytes.push_back(out.Bytes);
        return bytes;
    }

    // Commands are written by the connection thread, so the test polls until one arrives. A
    // transfer has to match as a whole, count byte included; where it stands among the others does
    // not matter.
    static bool WrittenSoon(const TSimUsbDevice& device, const std::string& bytes) {
        return WaitFor([&] {
            const auto written = Written(device);
            return std::find(written.begin(), written.end(), bytes) != written.end();
        });
    }

    // The ESP device confirms each login (0xBE n: user n + 1; 0xBE alone:
    // the next free user) and answers the hardware-feature request.
    static void AnswerLogins(TSimUsbDevice& device) {
        // These three are shared pointers because the responder stays in the device after this
        // function has returned, and its state must carry over from one command to the next.
        auto stream = std::make_shared<TSimESPStream>();
        auto nextFree = std::make_shared<std::uint8_t>(4);
        auto lastUser = std::make_shared<std::uint8_t>(1);
        device.SetResponder([stream, nextFree, lastUser](const std::string& out) {
            std::vector<std::string> answer;
            // Byte 0 is the count and byte 1 the command. For 0x02 0xBE 0x01 the third byte gives
            // user 1 + 1 = 2. For 0x01 0xBE there is no third byte, so the first such login gets
            // user 4, the next one user 3, and so on downwards.
            if (out.size() >= 2 && static_cast<std::uint8_t>(out[1]) == 0xBE) {
                *lastUser = out.size() >= 3 ? static_cast<std::uint8_t>(out[2] + 1) : (*nextFree)--;
                answer.push_back(stream->Login(*lastUser));
            } else if (out == Cmd({0x04, 0x85, 0x45, 0x69, 0x05})) {
                // The request carries no user number of its own, so the answer is addressed to the
                // user who logged in last.
                answer.push_back(
                    stream->Text(*lastUser, 'x', std::string("\x01\0\0\0", 4), 'i' | (5 << 8)));
            }
            return answer;
        });
    }

    TTestLog FLog;
    TPramix_UsbThreadList FList{PramixStreamReaders()};
    // Declared last, so the device objects are destroyed before the thread list and the log they
    // were built with.
    std::vector<std::unique_ptr<TPramix_UsbDevice>> FDevices;
};

TEST_F(UsbDeviceTest, OpeningAnESPDeviceLogsInAsTheRequestedUserAndWaitsForTheLogin) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E1"));
    AnswerLogins(*device);
    TPramix_UsbDevice* second = Device(device->Profile(), 2);
    TPramix_UsbDevice* any = Device(device->Profile());

    std::string message;
    ASSERT_TRUE(second->OpenPort(message)) << message;
    ASSERT_TRUE(any->OpenPort(message)) << message;

    // User numbers start at 1 for the caller and at 0 on the wire, so user 2 logs in with 0x01.
    // The object without a requested user sends 0xBE alone.
    EXPECT_TRUE(WrittenSoon(*device, Cmd({0x02, 0xBE, 0x01})));
    EXPECT_TRUE(WrittenSoon(*device, Cmd({0x01, 0xBE})));
    // The device's confirmation ends the wait for the login.
    EXPECT_TRUE(WaitFor([&] {
        // Both conditions are needed: the login must be confirmed, and the object must no longer
        // be waiting for the answer to a command.
        return second->LoginState() == TPramix_LoginState::lsRegistered &&
               second->CmdResponse() == TPramix_CmdKind::ckNone;
    }));
    EXPECT_EQ(FList.Count(), 1U); // one connection for both users
}

TEST_F(UsbDeviceTest, TheFirstVersionCommandToAnESPDeviceIsNotSent) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E2"));
    AnswerLogins(*device);
    TPramix_UsbDevice* user = Device(device->Profile(), 1);
    std::string message;
    ASSERT_TRUE(user->OpenPort(message)) << message;

    // Both calls return true, although only one of the two commands reaches the device. The caller
    // can't tell from the result that the first was held back.
    EXPECT_TRUE(user->DeviceWrite(Cmd({0x01})));
    EXPECT_TRUE(user->DeviceWrite(Cmd({0x01})));

    EXPECT_TRUE(WrittenSoon(*device, Cmd({0x01, 0x01})));
    const auto written = Written(*device);
    EXPECT_EQ(std::count(written.begin(), written.end(), Cmd({0x01, 0x01})), 1);
}

// Tools mode needs its own physical device to itself, not the whole bus: a
// second device opens in tools mode while the first one's thread runs.
TEST_F(UsbDeviceTest, AToolsModeOpenIsNotRefusedForTheThreadOfAnotherDevice) {
    const auto first = Plug(CDCProfile(Vendor, ColdfireProduct, "C8"));
    const auto second = Plug(CDCProfile(Vendor, ColdfireProduct, "C9"));
    TPramix_UsbDevice* user = Device(first->Profile(), 1);
    user->SetContextTool(true);
    std::string message;
    ASSERT_TRUE(user->OpenPort(message)) << message;
    TPramix_UsbDevice* other = Device(second->Profile(), 1);
    other->SetContextTool(true);
    EXPECT_TRUE(other->OpenPort(message)) << message;
    // The second device has received its own tools command and nothing else, which shows that the
    // two connections don't mix.
    EXPECT_EQ(Written(*second), (std::vector<std::string>{Cmd({0x02, 0x85, 0x10})}));
    other->ClosePort();
    user->ClosePort();
}

TEST_F(UsbDeviceTest, AColdfireDeviceInToolsContextIsDrivenFromTheCallersThread) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C0"));
    TPramix_UsbDevice* user = Device(device->Profile(), 1);
    user->SetContextTool(true);
    std::string message;
    ASSERT_TRUE(user->OpenPort(message)) << message;
    // Tools mode is the first command, written before OpenPort returns.
    EXPECT_EQ(Written(*device), (std::vector<std::string>{Cmd({0x02, 0x85, 0x10})}));

    // Same physical device, other user: in tools mode the connection is not shared, so this open
    // is refused although a normal second user could join.
    TPramix_UsbDevice* other = Device(device->Profile(), 2);
    other->SetContextTool(true);
    EXPECT_FALSE(other->OpenPort(message));
    EXPECT_EQ(other->ErrorCode(), Pramix_DLL_internalError);
    EXPECT_EQ(message, "No other USB connection allowed");

    user->ClosePort();
    // Leaving tools mode, then the stop; the thread is gone.
    EXPECT_EQ(Written(*device),
              (std::vector<std::string>{Cmd({0x02, 0x85, 0x10}), Cmd({0x02, 0x85, 0x11}),
                                        Cmd({0x02, 0x85, 0x60})}));
    EXPECT_EQ(FList.Count(), 0U);
    EXPECT_EQ(user->ErrorCode(), Pramix_No_Err);
}

TEST_F(UsbDeviceTest, ClosingTheLastDeviceObjectEndsTheThread) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E3"));
    AnswerLogins(*device);
    TPramix_UsbDevice* first = Device(device->Profile(), 1);
    TPramix_UsbDevice* second = Device(device->Profile(), 2);
    std::string message;
    ASSERT_TRUE(first->OpenPort(message)) << message;
    ASSERT_TRUE(second->OpenPort(message)) << message;

    first->ClosePort();
    // The thread belongs to the connection and not to the user who opened it first, so it runs
    // until the last user has left.
    EXPECT_EQ(FList.Count(), 1U); // the other user keeps the connection
    EXPECT_FALSE(second->IsPortClosed());

    second->ClosePort();
    EXPECT_EQ(FList.Count(), 0U);
    EXPECT_TRUE(second->IsPortClosed());
    EXPECT_EQ(second->ErrorCode(), Pramix_No_Err);
    // The logins and their follow-up commands are in the list as well, so the test looks for the
    // stop command instead of comparing the whole list.
    EXPECT_THAT(Written(*device), Contains(Cmd({0x02, 0x85, 0x60})));
}

TEST_F(UsbDeviceTest, AnUnplugMidStreamWithoutRecoveryReportsAHardwareFault) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C1"));
    TPramix_UsbDevice* user = Device(device->Profile(), 1);
    std::string message;
    ASSERT_TRUE(user->OpenPort(message)) << message;
    TSimColdfireStream stream;
    for (const std::string& packet : TSimColdfireStream::Packets(stream.Block(1, "data")))
        device->QueueIn(packet);
    // The unplug must come after data has arrived; otherwise the test would cover a failed start
    // instead of a stream that breaks off.
    ASSERT_TRUE(WaitFor([&] { return user->ReceiveBuffer().Count() > 0; }));

    Unplug(device);

    ExpectHardwareFault(*user);
    // The test has not closed the port: without recovery, the fault itself takes the thread out of
    // the list.
    EXPECT_EQ(FList.Count(), 0U);
}

TEST_F(UsbDeviceTest, AnUnplugMidStreamOfARecoverableDeviceReportsTheInterruptionThenNotConnected) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C2"));
    TPramix_UsbDevice* user = OpenRecoverable(device->Profile());
    ASSERT_TRUE(user->PortOpen());

    Unplug(device);

    // The failed read or command may show first; the reopen then fails and
    // the device is no longer listed.
    EXPECT_TRUE(WaitFor([&] {
        user->CheckReceiveState();
        return user->ErrorCode() == Pramix_DeviceNotConnected;
    })) << user->ErrorMessage();
    EXPECT_THAT(user->ErrorMessage(), HasSubstr(user->GetDeviceLabel()));
    // The need to recover stays set after the failed reopen, so a later check can try again when
    // the device is back.
    EXPECT_TRUE(user->RecoverNeeded());
}

TEST_F(UsbDeviceTest, RecoveringAfterADeviceResetReportsTheDataLoss) {
    // The profile is kept apart from the device so that the same identity can be plugged in a
    // second time below.
    const TSimUsbDeviceProfile profile = CDCProfile(Vendor, ColdfireProduct, "C3");
    const auto device = Plug(profile);
    TPramix_UsbDevice* user = OpenRecoverable(profile);
    ASSERT_TRUE(user->PortOpen());

    // Marks the device as restarted. The reconnection then reports lost data and sends the recover
    // command, unlike the outage test further down, where the stream is continued from an address.
    user->SetDeviceResetted();
    Unplug(device); // the device restarts: it leaves the bus and comes back
    ASSERT_TRUE(WaitFor([&] {
        user->CheckReceiveState();
        return user->ErrorCode() == Pramix_DeviceNotConnected;
    }));
    const auto back = Plug(profile);
    // Clears the error of the outage first, so the code checked below can only come from the check
    // that reconnects.
    user->ClearError();
    user->CheckReceiveState();

    EXPECT_EQ(user->ErrorCode(), Pramix_Err_Reconnected);
    EXPECT_EQ(user->ErrorMessage(), "Data lost! Data transfer restarted");
    // Looked up on the newly plugged device, since the first one left the bus and can't receive
    // anything more.
    EXPECT_TRUE(WrittenSoon(*back, Cmd({0x03, 0x85, 0x72, 0x01}))); // recover command
    EXPECT_TRUE(user->PortOpen());
}

// The device's stream of numbered blocks, which it repeats from any address.
class TRepeatingColdfire {
public:
    explicit TRepeatingColdfire(int blocks) {
        TSimColdfireStream stream;
        for (int i = 0; i < blocks; ++i) {
            // Each block holds 200 bytes that count up from 7 times its index: block 0 starts with
            // 0, block 1 with 7, block 2 with 14. With the 60 blocks used here no two are alike,
            // so a lost, doubled or swapped block changes the data.
            std::string data(200, '\0');
            for (std::size_t j = 0; j < data.size(); ++j)
                data[j] = static_cast<char>((i * 7 + j) & 0xFF);
            // Taken before the block is made, so it is the address at which this block begins.
            const std::uint32_t start = stream.Address(1);
            FBlocks.push_back({start, stream.Block(1, data, RepeatAddressFlag)});
            FData += data;
        }
    }

    // Packets of every block from `address` on.
    std::vector<std::string> From(std::uint32_t address) const {
        // Blocks are repeated whole. If they began at 0, 200 and 400, address 200 would give the
        // second and third, and address 201 only the third. Address 0 gives the full stream.
        std::vector<std::string> packets;
        for (const auto& [start, block] : FBlocks)
            if (start >= address)
                for (std::string& packet : TSimColdfireStream::Packets(block))
                    packets.push_back(std::move(packet));
        return packets;
    }

    // Packets of the first `count` blocks.
    std::vector<std::string> First(std::size_t count) const {
        // A count beyond the number of blocks gives them all.
        std::vector<std::string> packets;
        for (std::size_t i = 0; i < count && i < FBlocks.size(); ++i)
            for (std::string& packet : TSimColdfireStream::Packets(FBlocks[i].second))
                packets.push_back(std::move(packet));
        return packets;
    }

    const std::string& Data() const { return FData; }

private:
    // The start address of each block together with its finished bytes, in ascending order, as
    // From needs both to pick the blocks and to repeat them.
    std::vector<std::pair<std::uint32_t, std::string>> FBlocks;
    std::string FData;
};

// The device's answer to a repeat command (count byte, 0x85 0x73, the address
// big-endian): every block of `source` from that address on.
TSimUsbDevice::TResponder RepeatFrom(const TRepeatingColdfire& source, std::atomic<int>& repeats) {
    // The responder refers to `source` and `repeats` without owning them, so both must live until
    // the device drops it. The tests that use it therefore set an empty responder before they end.
    return [&source, &repeats](const std::string& out) {
        if (out.size() == 7 && out.compare(0, 3, "\x06\x85\x73") == 0) {
            ++repeats;
            // The four bytes are shifted in from the highest down: 0x00 0x00 0x01 0x2C gives
            // 0x12C, which is 300. The cast to an unsigned byte matters, because a negative char
            // would be sign-extended and overwrite the bits already collected.
            std::uint32_t address = 0;
            for (int i = 3; i < 7; ++i)
                address = (address << 8) | static_cast<std::uint8_t>(out[i]);
            return source.From(address);
        }
        // Other commands, such as the login, get no answer and don't count as a repeat.
        return std::vector<std::string>{};
    };
}

// Reads the stream of `user` until `expected` bytes arrived (at most 2000
// reads); `afterRead` sees each read's error code and the bytes so far.
std::string ReadStream(TPramix_UsbDevice& user, std::size_t expected,
                       const std::function<void(std::size_t received)>& afterRead) {
    std::string received;
    for (int i = 0; i < 2000 && received.size() < expected; ++i) {
        const std::uint32_t held = user.ReceiveBuffer().Count();
        // With an empty buffer this still asks for 1 byte, because the read is what lets the
        // device object notice the error and recover; no other call in the loop does that. With
        // 10000 bytes held it asks for 4096.
        const std::string data = user.DeviceRead(std::clamp<std::uint32_t>(held, 1, 4096));
        received += data;
        // Called before the error is cleared below, otherwise the callback would not see the code
        // of this read.
        afterRead(received.size());
        if (data.empty()) {
            // The error is cleared so that the next read can go on with the recovery. The pauses
            // add up to 10 seconds at most, 2000 times 5 ms, so a stream that never comes back
            // ends the loop with too few bytes.
            user.ClearError();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return received;
}

TEST_F(UsbDeviceTest, ALongStreamContinuesAcrossAnOutageWithoutLossOrDoubles) {
    const TSimUsbDeviceProfile profile = CDCProfile(Vendor, ColdfireProduct, "C4");
    // 60 blocks of 200 bytes make a stream of 12000 bytes, so the outage below comes after more
    // than 4000 of them.
    const TRepeatingColdfire source(60);
    std::atomic<int> repeats = 0;
    auto device = Plug(profile);
    TPramix_UsbDevice* user = OpenRecoverable(profile);
    ASSERT_TRUE(user->PortOpen());
    for (const std::string& packet : source.From(0))
        device->QueueIn(packet);

    // The two flags make each step happen once: the unplug, and then the return of the device.
    bool unplugged = false;
    bool back = false;
    const std::string received = ReadStream(*user, source.Data().size(), [&](std::size_t count) {
        if (!unplugged && count > source.Data().size() / 3) {
            Unplug(device); // the cable is pulled in the middle of the stream
            unplugged = true;
        }
        // The device comes back only after its absence has been reported, so the outage is certain
        // to have been noticed.
        if (unplugged && !back && user->ErrorCode() == Pramix_DeviceNotConnected) {
            // This is a new emulated device with nothing queued, so the missing part of the stream
            // can only come from its answer to the repeat command.
            device = Plug(profile); // and plugged in again
            device->SetResponder(RepeatFrom(source, repeats));
            back = true;
        }
    });

    EXPECT_TRUE(back);
    // A single repeat must be enough. A second one would mean that the position in the stream was
    // lost or asked for twice.
    EXPECT_EQ(repeats, 1);
    ASSERT_EQ(received.size(), source.Data().size());
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 12000 bytes.
    EXPECT_TRUE(received == source.Data()) << "the stream differs";
    EXPECT_FALSE(user->Reconnected()); // the first block after the repeat ended it
    device->SetResponder({});          // it refers to `source`
}

TEST_F(UsbDeviceTest, AStalledStreamOfADeviceWithoutRecoveryIsAHardwareFault) {
    const auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "C5"));
    TPramix_UsbDevice* user = Device(device->Profile(), 1);
    std::string message;
    ASSERT_TRUE(user->OpenPort(message)) << message;
    // The login must be through before the writes are counted, or it could be taken for a command
    // sent after the stall.
    ASSERT_TRUE(WrittenSoon(*device, Cmd({0x02, 0xBE, 0x00}))); // logged in
    const std::size_t writes = device->Out().size();

    device->HaltIn(); // the bulk IN endpoint answers with a stall

    ExpectHardwareFault(*user);
    EXPECT_EQ(FList.Count(), 0U);
    // Nothing is reopened or asked of the device.
    EXPECT_EQ(device->Out().size(), writes);
}

TEST_F(UsbDeviceTest, ALongStreamContinuesAcrossAStallWithoutLossOrDoubles) {
    const TSimUsbDeviceProfile profile = CDCProfile(Vendor, ColdfireProduct, "C6");
    const TRepeatingColdfire source(60);
    std::atomic<int> repeats = 0;
    const auto device = Plug(profile);
    // The device stays plugged in during the stall, so the responder is set once, before the open,
    // and is still in place when the repeat command comes.
    device->SetResponder(RepeatFrom(source, repeats));
    TPramix_UsbDevice* user = OpenRecoverable(profile);
    ASSERT_TRUE(user->PortOpen());
    // The first third is sent; the rest waits in the device behind the stall.
    for (const std::string& packet : source.First(20))
        device->QueueIn(packet);

    bool stalled = false;
    int interruptions = 0;
    const std::string received = ReadStream(*user, source.Data().size(), [&](std::size_t count) {
        // The comparison can be exact: nothing beyond the first 4000 bytes is sent before the
        // stall, so the count must stop at this value, however the reads divide the data.
        if (!stalled && count == source.Data().size() / 3) {
            device->HaltIn();
            stalled = true;
        }
        // Counts the reads that end with this code. ReadStream clears the error after an empty
        // read, so a second report would be counted as well.
        if (user->ErrorCode() == Pramix_Err_DataTransferInterrupted)
            ++interruptions;
    });

    EXPECT_TRUE(stalled);
    EXPECT_EQ(interruptions, 1); // reported once, then the device is reopened
    EXPECT_EQ(repeats, 1);
    ASSERT_EQ(received.size(), source.Data().size());
    EXPECT_TRUE(received == source.Data()) << "the stream differs";
    EXPECT_FALSE(user->Reconnected());
    device->SetResponder({}); // it refers to `source`
}

struct TSerialNumberCase {
    const char* name;
    const char* serialNumber;
    // The expected number, or -1 where the serial number does not give one.
    std::int32_t value;
};

class UsbDeviceSerialNumber : public UsbDeviceTest,
                              public testing::WithParamInterface<TSerialNumberCase> {};

// No device is plugged in or opened here: the number comes from the text of the serial number in
// the profile.
TEST_P(UsbDeviceSerialNumber, IsTheNumberOfTheBaseSerialNumber) {
    TSimUsbDeviceProfile profile;
    profile.VendorID = Vendor;
    profile.ProductID = ColdfireProduct;
    profile.SerialNumber = GetParam().serialNumber;
    TPramix_UsbDevice* device = Device(profile);
    EXPECT_EQ(device->GetSerialNumberValue(), GetParam().value);
    EXPECT_EQ(device->SerialNumberValue(), GetParam().value);
}

// The part before the underscore is read as hexadecimal, so "00ABCDEF_Bench" gives 0x00ABCDEF.
// "80000001" is 2147483649, too large for a signed 32-bit value, and wraps to -2147483647, which
// is INT32_MIN + 1. Text that is not hexadecimal gives -1.
INSTANTIATE_TEST_SUITE_P(
    SerialNumbers, UsbDeviceSerialNumber,
    testing::Values(TSerialNumberCase{"hexadecimal", "00C0FFEE", 0x00C0FFEE},
                    TSerialNumberCase{"with_friendly_name", "00ABCDEF_Bench", 0x00ABCDEF},
                    TSerialNumberCase{"above_7FFFFFFF_wraps", "80000001", INT32_MIN + 1},
                    TSerialNumberCase{"old_bootloader", "V1.0", -1},
                    TSerialNumberCase{"esp_name", "PLV2-0001", -1},
                    TSerialNumberCase{"not_hexadecimal", "Bench", -1}),
    TCaseName());

// --- Leaving, failed opens and recovery ---------------------------------------

TEST_F(UsbDeviceTest, TheOwnerClosingBeforeASecondUserHasItsNumberLeavesTheThreadToIt) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E8"));
    // The device confirms the first login only: the second user keeps waiting.
    auto stream = std::make_shared<TSimESPStream>();
    device->SetResponder([stream](const std::string& out) {
        std::vector<std::string> answer;
        if (out == Cmd({0x02, 0xBE, 0x00}))
            answer.push_back(stream->Login(1));
        return answer;
    });
    TPramix_UsbDevice* owner = Device(device->Profile(), 1);
    TPramix_UsbDevice* waiting = Device(device->Profile(), 2);
    std::string message;
    ASSERT_TRUE(owner->OpenPort(message)) << message;
    // The owner must be confirmed before the second user joins, so that exactly one of the two has
    // its number when the owner leaves.
    ASSERT_TRUE(WaitFor([&] { return owner->LoginState() == TPramix_LoginState::lsRegistered; }));
    ASSERT_TRUE(waiting->OpenPort(message)) << message;

    EXPECT_TRUE(owner->ClosePort());
    // Destroys the owner's object and not just its connection. If the thread still used the
    // owner's parameters, it would now touch freed memory; the pause below gives it time to run on
    // without them. `owner` must not be used from here on.
    std::erase_if(FDevices, [owner](const auto& user) { return user.get() == owner; });
    // The thread goes on reading for the waiting user, whose parameters it uses now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(waiting->IsPortClosed());
    EXPECT_TRUE(waiting->ClosePort());

    // The last user freed the thread: a tools-context connection may open.
    EXPECT_EQ(FList.Count(), 0U);
    // Tools mode is refused while another user's thread serves the same device, so this open also
    // shows that the thread is really gone.
    TPramix_UsbDevice* tools = Device(device->Profile(), 1);
    tools->SetContextTool(true);
    EXPECT_TRUE(tools->OpenPort(message)) << message;
}

struct TFailedOpenCase {
    std::string Name;
    std::uint16_t ProductID;
    // If set, user 1 opens the device first, so the failing open meets a running thread that it
    // must leave alone.
    bool JoinsAnOpenThread;
};

class UsbDeviceFailedOpenTest : public UsbDeviceTest,
                                public ::testing::WithParamInterface<TFailedOpenCase> {};

TEST_P(UsbDeviceFailedOpenTest, AFailedOpenLeavesNoUserAndNoThreadBehind) {
    const auto device = Plug(CDCProfile(Vendor, GetParam().ProductID, "F1"));
    AnswerLogins(*device);
    std::string message;
    if (GetParam().JoinsAnOpenThread) {
        ASSERT_TRUE(Device(device->Profile(), 1)->OpenPort(message)) << message;
    }
    TPramix_UsbDevice* user = Device(device->Profile(), 2);
    // An error left over from before makes the open fail although the device itself works. That
    // allows the same object to be opened again below, once the error is cleared.
    user->SetError(Pramix_WriteError, "an error not cleared before");

    EXPECT_FALSE(user->OpenPort(message));
    // A thread started for the failed open must be gone, while one that was already running for
    // user 1 must still be there.
    EXPECT_EQ(FList.Count(), GetParam().JoinsAnOpenThread ? 1U : 0U);
    user->ClearError();

    EXPECT_TRUE(user->OpenPort(message)) << message;
    EXPECT_FALSE(user->IsPortClosed());
    // Destroys the device objects, and `user` with them, to show that the successful second open
    // left nothing in the list either.
    FDevices.clear();
    EXPECT_EQ(FList.Count(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Devices, UsbDeviceFailedOpenTest,
                         ::testing::Values(TFailedOpenCase{"ColdfireAlone", ColdfireProduct, false},
                                           TFailedOpenCase{"ESPAlone", ESPProduct, false},
                                           TFailedOpenCase{"ESPJoiningAnotherUser", ESPProduct,
                                                           true}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(UsbDeviceTest, AfterAFailedReconnectTheDeviceLogsInAsTheUserItConfirmedBefore) {
    const auto device = Plug(CDCProfile(Vendor, ESPProduct, "E9"));
    AnswerLogins(*device);
    TPramix_UsbDevice* user = Device(device->Profile()); // any user: 0xBE alone
    std::string message;
    ASSERT_TRUE(user->OpenPort(message)) << message;
    // User 4 is the first number that AnswerLogins hands out to a login without a number.
    ASSERT_TRUE(WaitFor([&] { return user->CFUserID() == 4; })); // the device chose user 4

    // Puts the object into the state after a reconnection whose stream has not resumed, so that
    // the recovery below has to log in anew.
    user->SetReconnected(true); // the stream did not come back
    user->RecoverFromUSBError();

    // User 4 is 0x03 on the wire. The login names the number confirmed before, because 0xBE alone
    // would make the device choose again, and here it would hand out user 3.
    EXPECT_TRUE(WrittenSoon(*device, Cmd({0x02, 0xBE, 0x03})));
    const auto written = Written(*device);
    // The login without a number was sent once, on the first open, and was not repeated by the
    // recovery.
    EXPECT_EQ(std::count(written.begin(), written.end(), Cmd({0x01, 0xBE})), 1);
    EXPECT_EQ(user->ErrorCode(), Pramix_Err_Reconnected);
}

class UsbDevicePresenceTest : public UsbDeviceTest,
                              public ::testing::WithParamInterface<TSimUsbDeviceProfile> {};

TEST_P(UsbDevicePresenceTest, ADeviceIsPresentWhileDiscoveryListsIt) {
    const auto device = Plug(GetParam());
    // The object is not opened in this test: presence is a matter of what discovery lists and
    // needs no connection.
    TPramix_UsbDevice* user = Device(device->Profile());

    EXPECT_TRUE(user->IsDevicePresent());
    Unplug(device);
    EXPECT_FALSE(user->IsDevicePresent());
}

// Runs the test once for a CDC and once for a HID device, as both kinds must be found by the same
// call.
INSTANTIATE_TEST_SUITE_P(Kinds, UsbDevicePresenceTest,
                         ::testing::Values(CDCProfile(Vendor, ColdfireProduct, "P1"),
                                           HIDProfile(0xC1CA, 0x0003, "P2")),
                         [](const auto& info) { return info.param.HID ? "HID" : "CDC"; });

} // namespace
