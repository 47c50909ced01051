// The address an application file leaves in the configuration block's
// address field (0x7F034 ... 0x7F037).

#include "firmware/ImageDeviceAddress.h"

#include "device/CaseName.h"
#include "firmware/SRecordLines.h"

#include <gtest/gtest.h>

namespace {

// The records are given without the end record, and an address of std::nullopt means that the
// image leaves no usable address in the field.
struct TAddressCase {
    const char* name;
    std::vector<std::string> records; // data records, before the end record
    TSRecordTarget target;
    std::optional<std::string> address;
};

class ImageDeviceAddressOf : public testing::TestWithParam<TAddressCase> {};

TEST_P(ImageDeviceAddressOf, ReadsTheWholeFieldOnly) {
    std::vector<std::string> lines = GetParam().records;
    // The type 7 record ends the file, so it has to come after the data records of the case.
    lines.push_back(MakeSRecord(7, 0));
    const TColdFireImage image = TColdFireImage::FromLines(lines, GetParam().target);
    // Checked first, since a file that failed to load could otherwise pass for one without an
    // address in the cases that expect std::nullopt.
    ASSERT_TRUE(image.Ok()) << image.Fault().error;
    EXPECT_EQ(ImageDeviceAddress(image), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageDeviceAddressOf,
    testing::Values(TAddressCase{"TheField",
                                 {MakeSRecord(3, 0x7F034, "C0A80107")},
                                 TSRecordTarget::Application,
                                 "192.168.1.7"},
                    TAddressCase{"TheWholeBlock",
                                 {MakeSRecord(3, 0x7F030, "00C0FFEE0A000005FFFFFF00")},
                                 TSRecordTarget::Application,
                                 "10.0.0.5"},
                    TAddressCase{"FieldInTwoRecords",
                                 {MakeSRecord(3, 0x7F034, "0A00"), MakeSRecord(3, 0x7F036, "0009")},
                                 TSRecordTarget::Application,
                                 "10.0.0.9"},
                    TAddressCase{"HalfTheField",
                                 {MakeSRecord(3, 0x7F036, "0107")},
                                 TSRecordTarget::Application,
                                 std::nullopt},
                    TAddressCase{"NoBlock",
                                 {MakeSRecord(3, 0x4000, "0A000005")},
                                 TSRecordTarget::Application,
                                 std::nullopt},
                    TAddressCase{"ZeroAddress",
                                 {MakeSRecord(3, 0x7F034, "00000000")},
                                 TSRecordTarget::Application,
                                 std::nullopt},
                    TAddressCase{"Broadcast",
                                 {MakeSRecord(3, 0x7F034, "FFFFFFFF")},
                                 TSRecordTarget::Application,
                                 std::nullopt},
                    TAddressCase{"Multicast",
                                 {MakeSRecord(3, 0x7F034, "E0000001")},
                                 TSRecordTarget::Application,
                                 std::nullopt}),
    TCaseName());

} // namespace
