/*
 * Plugs simulated USB devices into a test bus and checks what enumeration makes of them: the list
 * of identities, the error text and the log lines. A test plugs device profiles first, then calls
 * an enumeration function with a log ID and an error string that the call fills, and reads the
 * list by index. Some tests change the bus between two runs by unplugging or resetting a device,
 * and compare the results. The error text for a failed discovery is also checked directly, without
 * a device.
 */
#include "usb/UsbDiscovery.h"

#include "UsbTestbed.h"
#include "device/FakeDevice.h"
#include "usb/LibUsbBase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using UsbDiscoveryTest = UsbTestbed;

// The list order does not follow the plugging order. The CDC device is plugged first and listed
// last, and of the two HID devices the one plugged later, 0xC1CA, comes first.
TEST_F(UsbDiscoveryTest, ListsHIDDevicesFirstThenCDCDevicesWithTheirStrings) {
    Plug(CDCProfile(0x16D0, 0x0612, "00ABCDEF_Bench"));
    Plug(HIDProfile(0x16D0, 0x0611, "4711", "Pramix Bootloader"));
    Plug(HIDProfile(0xC1CA, 0x0003, "0815"));
    const TTestLog log;
    // The old text has to vanish: a run without errors leaves the string empty rather than
    // untouched.
    std::string errorText = "stale";

    const auto list = Pramix_EnumUsbDevices_Linux(log.ID(), errorText);

    EXPECT_EQ(errorText, "");
    // This must be an ASSERT, because the GetItem calls below need three entries.
    ASSERT_EQ(list->Count(), 3U);
    const TPramix_UsbIdentity& first = list->GetItem(0);
    EXPECT_EQ(first.InterfaceKind, TPramix_InterfaceKind::Pramix_HID);
    EXPECT_EQ(first.VendorID, 0xC1CA);
    EXPECT_EQ(first.SerialNumber, "0815");
    EXPECT_EQ(first.ProductName, "Pramix HID");
    EXPECT_EQ(first.Manufacturer, "Pramix");
    EXPECT_EQ(first.GetDeviceLabel(), "USB: 0815");
    const TPramix_UsbIdentity& second = list->GetItem(1);
    EXPECT_EQ(second.InterfaceKind, TPramix_InterfaceKind::Pramix_HID);
    EXPECT_EQ(second.GetDeviceLabel(), "USB: 4711 (Pramix Bootloader)");
    const TPramix_UsbIdentity& third = list->GetItem(2);
    EXPECT_EQ(third.InterfaceKind, TPramix_InterfaceKind::Pramix_CDC);
    EXPECT_EQ(third.PeerType(), TPramix_PeerType::ptESP);
    // CDC entries carry no device path.
    EXPECT_EQ(third.DevicePath, "");
    // The serial number "00ABCDEF_Bench" is split at the underscore: "Bench" becomes the label and
    // "00ABCDEF" the base serial number.
    EXPECT_EQ(third.GetDeviceLabel(), "Bench");
    EXPECT_EQ(third.GetBaseSerialNumber(), "00ABCDEF");
    // Product 0x0612 is an ESP device, so the run logs that no Coldfire device exists although it
    // lists a CDC device. That is a log entry only, and errorText stays empty.
    EXPECT_TRUE(log.Has("Pramix_EnumCDCDevices_Linux: no Coldfire CDC devices found"));
}

TEST_F(UsbDiscoveryTest, AMissingStringIsEmpty) {
    TSimUsbDeviceProfile profile = CDCProfile(0x16D0, 0x0610, "CAFE");
    // Only the manufacturer is cleared, so the test also shows that one empty string does not
    // disturb the others or drop the device.
    profile.Manufacturer.clear();
    Plug(profile);
    const TTestLog log;
    std::string errorText;

    const auto list = Pramix_EnumCDCDevices(log.ID(), errorText);

    ASSERT_EQ(list->Count(), 1U);
    EXPECT_EQ(list->GetItem(0).Manufacturer, "");
    EXPECT_EQ(list->GetItem(0).ProductName, "Pramix Logger");
    EXPECT_EQ(errorText, "");
}

TEST_F(UsbDiscoveryTest, ADeviceWhoseStringsCannotBeReadIsLeftOutWithoutError) {
    TSimUsbDeviceProfile mute = CDCProfile(0x16D0, 0x0610, "MUTE");
    // Makes the string requests of this device fail. The second device, with the same IDs, shows
    // that enumeration goes on after the failure.
    mute.StringsFail = true;
    Plug(mute);
    Plug(CDCProfile(0x16D0, 0x0610, "HEARD"));
    const TTestLog log;
    std::string errorText;

    const auto list = Pramix_EnumCDCDevices(log.ID(), errorText);

    ASSERT_EQ(list->Count(), 1U);
    EXPECT_EQ(list->GetItem(0).SerialNumber, "HEARD");
    EXPECT_EQ(errorText, "");
    // The skipped device leaves its trace only here in the log, with the failing call and libusb's
    // error name.
    EXPECT_TRUE(
        log.Has("Pramix_EnumCDCDevices_Linux ignore ELibUsb: GetString: LIBUSB_ERROR_PIPE"));
}

// Ten programs or sessions that list and open devices at the same moment must
// not keep every device busy answering string requests.
TEST_F(UsbDiscoveryTest, ListingAndOpeningBySerialTakeTheKernelsStringsAndAskNoDevice) {
    // The devices are kept so that their request counters can be read at the end. Two of them
    // share vendor and product ID, so only the serial number can tell them apart.
    const std::vector<std::shared_ptr<TSimUsbDevice>> devices = {
        Plug(CDCProfile(0x16D0, 0x0610, "00C0FF10")), Plug(CDCProfile(0x16D0, 0x0610, "00C0FF11")),
        Plug(HIDProfile(0xC1CA, 0x0003, "0815"))};
    const TTestLog log;
    std::string errorText;

    const auto list = Pramix_EnumUsbDevices_Linux(log.ID(), errorText);
    // Opening has to compare serial numbers to choose between the two CDC devices, and even that
    // must not send a string request.
    const TPramix_LibUsbDevice opened(log.ID(), 0x16D0, 0x0610, "00C0FF11");

    for (const auto& device : devices)
        EXPECT_EQ(device->StringRequests(), 0) << device->Profile().SerialNumber;
    EXPECT_EQ(errorText, "");
    ASSERT_EQ(list->Count(), 3U);
    std::vector<std::string> serials;
    for (std::size_t i = 0; i < list->Count(); ++i) {
        serials.push_back(list->GetItem(i).SerialNumber);
        EXPECT_EQ(list->GetItem(i).Manufacturer, "Pramix");
    }
    // The order of the two equal CDC devices is left open, so the serial numbers are compared as a
    // set. The HID device can be checked at index 0 because HID entries come first.
    EXPECT_THAT(serials, ::testing::UnorderedElementsAre("00C0FF10", "00C0FF11", "0815"));
    EXPECT_EQ(list->GetItem(0).ProductName, "Pramix HID");
    EXPECT_EQ(opened.SerialNumber(), "00C0FF11");
}

TEST_F(UsbDiscoveryTest, AStringThatIsNotPlainASCIIIsReadFromTheDeviceInLibusbsASCIIForm) {
    const auto device = Plug(CDCProfile(0x16D0, 0x0610, "AB\xC3\x84"));
    const TTestLog log;
    std::string errorText;

    const auto list = Pramix_EnumCDCDevices(log.ID(), errorText);

    EXPECT_GT(device->StringRequests(), 0);
    ASSERT_EQ(list->Count(), 1U);
    EXPECT_EQ(list->GetItem(0).SerialNumber, "AB??");
    EXPECT_EQ(list->GetItem(0).ProductName, "Pramix Logger");
}

TEST_F(UsbDiscoveryTest, ADeviceThisUserMayNotOpenIsLeftOutNamingTheGroup) {
    // Root passes file permission checks, so mode 0 on the node would not keep it from opening the
    // device.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open every device node";
    Plug(CDCProfile(0x16D0, 0x0610, "LOCKED"));
    {
        // This list serves only to find the device node, and the block releases it before the
        // enumeration under test starts.
        const TLibUsbDeviceList listed(TLibUsbDeviceMatchVidPid(0x16D0, 0x0610));
        ASSERT_EQ(listed.Devices().size(), 1U);
        const std::string node = DeviceNodePath(listed.Devices()[0]);
        ASSERT_EQ(chmod(node.c_str(), 0), 0) << node;
    }
    const TTestLog log;
    std::string errorText;

    const auto list = Pramix_EnumCDCDevices(log.ID(), errorText);

    EXPECT_EQ(list->Count(), 0U);
    EXPECT_EQ(errorText, "Access to USB device denied. Please check membership in group root");
}

TEST_F(UsbDiscoveryTest, NothingAttachedGivesAnEmptyListWithoutError) {
    const TTestLog log;
    std::string errorText = "stale";
    // A list object is returned even when nothing is found, so Count can be called on the result
    // directly.
    EXPECT_EQ(Pramix_EnumUsbDevices_Linux(log.ID(), errorText)->Count(), 0U);
    EXPECT_EQ(errorText, "");
}

TEST_F(UsbDiscoveryTest, ASecondRunFindsTheSameDeviceAndNotAnUnpluggedOne) {
    auto kept = Plug(CDCProfile(0x303A, 0x4001, "1111_A"));
    auto leaving = Plug(CDCProfile(0x303A, 0x4001, "2222_B"));
    const TTestLog log;
    std::string errorText;
    const auto before = Pramix_EnumCDCDevices(log.ID(), errorText);
    ASSERT_EQ(before->Count(), 2U);
    // The order of two devices with equal IDs is not assumed. The index of the kept one is looked
    // up by serial number, and 1 - keptIndex is then the other.
    const int keptIndex = before->GetItem(0).SerialNumber == "1111_A" ? 0 : 1;

    Unplug(leaving);
    const auto after = Pramix_EnumCDCDevices(log.ID(), errorText);

    // The argument points into the earlier list, so IndexOf has to match by identity and not by
    // address. The kept device is the only one left, hence index 0.
    EXPECT_EQ(after->IndexOf(&before->GetItem(static_cast<std::size_t>(keptIndex))), 0);
    EXPECT_EQ(after->IndexOf(&before->GetItem(static_cast<std::size_t>(1 - keptIndex))), -1);
}

TEST_F(UsbDiscoveryTest, ADeviceThatComesBackUnderAnotherSerialAfterAResetIsFoundUnderIt) {
    Plug(CDCProfile(0x16D0, 0x0610, "BEFORE01"))->SetSerialAfterReset("AFTER002");
    const TTestLog log;
    std::string errorText;
    ASSERT_EQ(Pramix_EnumCDCDevices(log.ID(), errorText)->Count(), 1U);
    {
        const TLibUsbDeviceList listed(TLibUsbDeviceMatchVidPid(0x16D0, 0x0610));
        ASSERT_EQ(listed.Devices().size(), 1U);
        const TLibUsbHandle handle(listed.Devices()[0]);
        handle.ResetDevice();
    }

    // libusb learns of the new device through the fake hot-plug events.
    std::vector<std::string> serials;
    // The new serial number appears only after the hot-plug events were handled. Until then a run
    // may still see the old device or none, so the list is read again up to 2000 times, 1 ms
    // apart.
    for (int attempt = 0; attempt < 2000 && serials != std::vector<std::string>{"AFTER002"};
         ++attempt) {
        const auto list = Pramix_EnumCDCDevices(log.ID(), errorText);
        serials.clear();
        for (std::size_t i = 0; i < list->Count(); ++i)
            serials.push_back(list->GetItem(i).SerialNumber);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    EXPECT_EQ(serials, std::vector<std::string>{"AFTER002"});
    EXPECT_EQ(errorText, "");
    TSimUsbBus::Instance().UnplugAll(); // the device that came back is not the plugged one
    // Waits, again with a limit, until libusb no longer lists the device, so that the test does
    // not end with it still visible.
    for (int attempt = 0; attempt < 2000 && Listed(0x16D0, 0x0610) > 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(UsbDiscoveryTest, HotplugCapabilityIsReported) {
    EXPECT_TRUE(LibUsbHasHotplug());
}

TEST(UsbDiscoveryErrorTextTest, AccessDeniedNamesTheGroup) {
    EXPECT_EQ(CDCDiscoveryErrorText(ELibUsb("Open", LIBUSB_ERROR_ACCESS)),
              "Access to USB device denied. Please check membership in group root");
    // Errors other than a denied access keep the general form: the function, the exception class,
    // the failed call and libusb's error name.
    EXPECT_EQ(CDCDiscoveryErrorText(ELibUsb("Open", LIBUSB_ERROR_IO)),
              "Pramix_EnumCDCDevices_Linux Exception(ELibUsb) Open: LIBUSB_ERROR_IO");
}

} // namespace
