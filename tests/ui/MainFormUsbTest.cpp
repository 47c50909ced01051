// The device list against emulated USB devices, over the real libusb.

#include "MainFormProbe.h"
#include "UsbTestbed.h"
#include "UsbThreadTestKit.h"
#include "device/CaseName.h"
#include "firmware/EmulatedColdfire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

constexpr std::uint16_t Vendor = 0x16D0;
constexpr std::uint16_t ColdfireProduct = 0x0610;

class MainFormUsbTest : public UsbTestbed, public TMainFormProbe {
protected:
    // Two ColdFire devices, "USB: 00C0FFEF" and "USB: Lab1" (00C0FFEE),
    // and the window started with nothing remembered.
    void StartWithTwoDevices() {
        AnswerAsColdfire(*Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEF")), 0x00C0FFEF,
                         &FVersionRequests);
        AnswerAsColdfire(*Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE_Lab1")), 0x00C0FFEE,
                         &FVersionRequests);
        Create();
        Answering([&] { FForm->LosGehts(); });
    }
    std::atomic<int> FVersionRequests = 0;
};

TEST_F(MainFormUsbTest, StartSelectsTheLastUsbDeviceAndRefreshKeepsIt) {
    StartWithTwoDevices();

    // One "USB: " before the serial number of a device without a nick name;
    // the list keeps the order of discovery.
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_THAT(entries, testing::UnorderedElementsAre("USB: 00C0FFEF", "USB: Lab1", "Network"));
    EXPECT_EQ(entries[2], "Network");
    // Nothing remembered: the last USB device is selected.
    const std::string last = entries[1];
    const std::map<std::string, std::string> serials = {{"USB: 00C0FFEF", "00C0FFEF"},
                                                        {"USB: Lab1", "00C0FFEE"}};
    EXPECT_EQ(Selected(), last);
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelSerialNumber"), serials.at(last));
    EXPECT_THAT(Messages(), testing::HasSubstr("Connected to " + last));
    // Its configuration is read over USB too.
    EXPECT_TRUE(FForm->ConfigurationValid());
    EXPECT_EQ(EditText("NickNameEdit"), "SIMDEV");
    // A USB ColdFire device offers the bootloader update, no factory switch.
    EXPECT_TRUE(ShownIn("cbUpdateBootloader"));
    EXPECT_TRUE(Control("cbUpdateBootloader")->isEnabled());
    EXPECT_FALSE(ShownIn("cbSwitchFactory"));

    Answering([&] { Control<QPushButton>("EnumerateBtn")->click(); });
    EXPECT_EQ(Selected(), last);
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(FVersionRequests, 2);
}

TEST_F(MainFormUsbTest, ChoosingAnotherUsbDeviceReadsThatOne) {
    StartWithTwoDevices();
    const std::string other =
        Selected() == "USB: Lab1" ? "USB: 00C0FFEF" : std::string("USB: Lab1");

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
