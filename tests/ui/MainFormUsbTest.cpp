// The device list against emulated USB devices, over the real libusb.

#include "MainFormProbe.h"
#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "device/CaseName.h"
#include "sim/SimDevice.h"
#include "sim/SimFrames.h"
#include "sim/usb/SimStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

constexpr std::uint16_t Vendor = 0x16D0;
constexpr std::uint16_t ColdfireProduct = 0x0610;

class MainFormUsbTest : public UsbTestbed, public TMainFormProbe {
protected:
    // The ColdFire device answers the version command with its version
    // report on the stream of user 1, and counts the requests.
    void AnswerVersion(TSimUsbDevice& device, std::uint32_t serialNumber) {
        TSimOptions options;
        options.SerialNumber = serialNumber;
        const std::string report = "\x70\x01" + TSimDevice(options).VersionText(1);
        auto stream = std::make_shared<TSimColdfireStream>();
        device.SetResponder([this, stream, report](const std::string& out) {
            if (out != Cmd({0x01, 0x81}))
                return std::vector<std::string>{};
            ++FVersionRequests;
            return TSimColdfireStream::Packets(stream->Block(1, sim::FrameColdFireReport(report)));
        });
    }
    std::atomic<int> FVersionRequests = 0;
};

TEST_F(MainFormUsbTest, StartSelectsTheLastUsbDeviceAndRefreshKeepsIt) {
    const auto other = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEF"));
    AnswerVersion(*other, 0x00C0FFEF);
    const auto wanted = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE_Lab1"));
    AnswerVersion(*wanted, 0x00C0FFEE);
    Create();

    Answering([&] { FForm->LosGehts(); });

    // The serial number without a nick name is already "USB: " + number;
    // the list keeps the order of discovery.
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_THAT(entries,
                testing::UnorderedElementsAre("USB: USB: 00C0FFEF", "USB: Lab1", "Network"));
    EXPECT_EQ(entries[2], "Network");
    // Nothing remembered: the last USB device is selected.
    const std::string last = entries[1];
    const std::map<std::string, std::string> serials = {{"USB: USB: 00C0FFEF", "00C0FFEF"},
                                                        {"USB: Lab1", "00C0FFEE"}};
    EXPECT_EQ(Selected(), last);
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelSerialNumber"), serials.at(last));
    EXPECT_THAT(Messages(), testing::HasSubstr("Connected to " + last));
    // A USB ColdFire device offers the bootloader update, no factory switch.
    EXPECT_TRUE(ShownIn("cbUpdateBootloader"));
    EXPECT_FALSE(ShownIn("cbSwitchFactory"));

    Answering([&] { Control<QPushButton>("EnumerateBtn")->click(); });
    EXPECT_EQ(Selected(), last);
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(FVersionRequests, 2);
}

TEST_F(MainFormUsbTest, ChoosingAnotherUsbDeviceReadsThatOne) {
    const auto first = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEF"));
    AnswerVersion(*first, 0x00C0FFEF);
    const auto second = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE_Lab1"));
    AnswerVersion(*second, 0x00C0FFEE);
    Create();
    Answering([&] { FForm->LosGehts(); });
    const std::string other =
        Selected() == "USB: Lab1" ? "USB: USB: 00C0FFEF" : std::string("USB: Lab1");

    Choose(other);

    EXPECT_EQ(Selected(), other);
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelSerialNumber"), other == "USB: Lab1" ? "00C0FFEE" : "00C0FFEF");
    EXPECT_EQ(FVersionRequests, 2);
}

// Devices without a serial number have no usable USB state.
struct TInvalidCase {
    const char* name;
    int count;
    const char* ending;
};

class InvalidUsbDevices : public MainFormUsbTest,
                          public testing::WithParamInterface<TInvalidCase> {};

TEST_P(InvalidUsbDevices, AreLeftOutAndReportedInOneBox) {
    for (int i = 0; i < GetParam().count; ++i)
        Plug(CDCProfile(Vendor, ColdfireProduct, ""));
    Create();
    const auto boxes = Answering([&] { FForm->LosGehts(); });

    EXPECT_THAT(Entries(), ElementsAre("Network"));
    ASSERT_FALSE(boxes.empty());
    std::string expected;
    for (int i = 0; i < GetParam().count; ++i)
        expected += "USB state of Pramix Device USB:  is invalid.\r\n";
    EXPECT_EQ(boxes[0], expected + GetParam().ending);
    EXPECT_FALSE(FForm->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, InvalidUsbDevices,
    testing::Values(
        TInvalidCase{"One", 1, "Please re-power Pramix Device and click Refresh button"},
        TInvalidCase{"Two", 2, "Please re-power Pramix Devices and click Refresh button"}),
    TCaseName());

} // namespace
