/*
 * Checks the list that collects what is known about each device, keyed by serial number.
 * AddDeviceInfo either appends a record or merges it into the one with the same serial number, and
 * returns the position in both cases; Find then shows the stored result. Merging relies on the
 * defaults of a new record, since a field that still has its default counts as unknown and may be
 * filled once. The tests use local lists, except the one for the process-wide list.
 */
#include "device/DeviceInfo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Leaves every field but the serial number at its default, so a test sets just those fields that
// the merge should regard as known.
TPramix_DeviceInfo Info(std::int32_t serialNumber) {
    TPramix_DeviceInfo info;
    info.SerialNumber = serialNumber;
    return info;
}

// These defaults are the marks for "unknown" that merging depends on. Changing one here without
// the merge would make it overwrite known data or keep a default for good.
TEST(DeviceInfo, NewRecordKnowsNothing) {
    const TPramix_DeviceInfo info;
    EXPECT_EQ(info.HardFeature32, 0u);
    EXPECT_EQ(info.SerialNumber, -1);
    EXPECT_EQ(info.PeerType, TPramix_PeerType::ptUnknown);
    EXPECT_TRUE(info.Text.empty());
    for (const double value : info.Values)
        EXPECT_EQ(value, 0.0);
}

// The hardware feature is set to show that other known data does not make up for the missing
// serial number.
TEST(AddDeviceInfo, RecordWithoutSerialNumberIsNotAdded) {
    TPramix_DeviceInfoList list;
    TPramix_DeviceInfo info = Info(-1);
    info.HardFeature32 = 0x4005;
    EXPECT_EQ(AddDeviceInfo(list, info), -1);
    EXPECT_EQ(list.Count(), 0u);
}

// Only -1 means "no serial number"; 0 and -2 are ordinary keys, so a test for values below or
// equal to zero would be wrong.
TEST(AddDeviceInfo, NewSerialNumbersAreAppendedWithTheirPosition) {
    TPramix_DeviceInfoList list;
    EXPECT_EQ(AddDeviceInfo(list, Info(1000)), 0);
    EXPECT_EQ(AddDeviceInfo(list, Info(0)), 1);
    EXPECT_EQ(AddDeviceInfo(list, Info(-2)), 2);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Find(0)->Index, 1);
    EXPECT_EQ(list.Find(-2)->Index, 2);
    EXPECT_FALSE(list.Find(5).has_value());
}

TEST(AddDeviceInfo, KnownSerialNumberGetsOnlyItsUnknownFieldsFilled) {
    TPramix_DeviceInfoList list;
    // Takes position 0, so that the 1 expected for serial number 42 cannot be mistaken for a
    // default index.
    AddDeviceInfo(list, Info(7));
    TPramix_DeviceInfo first = Info(42);
    first.Text = "first";
    first.Values[0] = 1.5;
    ASSERT_EQ(AddDeviceInfo(list, first), 1);

    // Mixes fields already known (Text, Values[0]) with unknown ones. Values are merged one by
    // one: element 0 keeps 1.5 while element 23 takes 2.5.
    TPramix_DeviceInfo learnt = Info(42);
    learnt.HardFeature32 = 0x4005;
    learnt.Text = "second";
    learnt.Values[0] = 9.0;
    learnt.Values[23] = 2.5;
    learnt.PeerType = TPramix_PeerType::ptESP;
    EXPECT_EQ(AddDeviceInfo(list, learnt), 1);
    EXPECT_EQ(list.Count(), 2u);

    const auto merged = list.Find(42);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->HardFeature32, 0x4005u);
    EXPECT_EQ(merged->Text, "first");
    EXPECT_EQ(merged->Values[0], 1.5);
    EXPECT_EQ(merged->Values[23], 2.5);
    EXPECT_EQ(merged->Values[1], 0.0);
    EXPECT_EQ(merged->PeerType, TPramix_PeerType::ptESP);
    EXPECT_EQ(merged->Index, 1);

    // The fields filled by the previous merge are known by now, so a third record must not change
    // them.
    TPramix_DeviceInfo later = Info(42);
    later.HardFeature32 = 0x1111;
    later.PeerType = TPramix_PeerType::ptColdfire;
    EXPECT_EQ(AddDeviceInfo(list, later), 1);
    EXPECT_EQ(list.Find(42)->HardFeature32, 0x4005u);
    EXPECT_EQ(list.Find(42)->PeerType, TPramix_PeerType::ptESP);
}

TEST(AddDeviceInfo, ProcessWideListKeepsWhatIsAdded) {
    constexpr std::int32_t Serial = 987654321;
    // The list outlives this test and may already hold records, so the index is compared with the
    // returned position and not with 0.
    const std::int32_t position = AddDeviceInfo(DeviceInfoList(), Info(Serial));
    const auto found = DeviceInfoList().Find(Serial);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Index, position);
}

// Four threads add each of the 50 serial numbers four times, which makes 16 adds for one record.
// Looking up and appending must happen under one lock, or two threads could both append the same
// number.
TEST(AddDeviceInfo, ConcurrentAddsKeepOneRecordPerSerialNumber) {
    TPramix_DeviceInfoList list;
    constexpr int Threads = 4;
    constexpr int SerialNumbers = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 200; ++i) {
                TPramix_DeviceInfo info = Info(i % SerialNumbers);
                info.HardFeature32 = static_cast<std::uint32_t>(t + 1);
                AddDeviceInfo(list, info);
                // Reads the size while other threads write, which lets a thread sanitizer notice
                // an unguarded access.
                list.Count();
            }
        });
    }
    // The threads hold a reference to the list, so they must end before it is checked and
    // destroyed.
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(list.Count(), static_cast<std::size_t>(SerialNumbers));
    for (int serial = 0; serial < SerialNumbers; ++serial) {
        const auto info = list.Find(serial);
        ASSERT_TRUE(info.has_value());
        // Which thread comes first is open, so any of the values 1 to 4 is right; 0 would mean
        // that the field was lost.
        EXPECT_NE(info->HardFeature32, 0u);
        EXPECT_EQ(list.Find(serial)->SerialNumber, serial);
    }
}

} // namespace
