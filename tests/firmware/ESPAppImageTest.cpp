// The checks of the ESP application image format and what it tells.

#include "firmware/ESPAppImage.h"
#include "firmware/ESPAppImageMaker.h"

#include "device/CaseName.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Offsets follow from the 24-byte image header and the 8-byte header before each segment: the
// first segment's data begins at 24 + 8 = 32, the second's at 32 + 0x400 + 8 = 1064. ImageLength
// takes in the tail as well: the data ends at 1355, zeros and the checksum byte fill up to 1360,
// and the 32-byte SHA-256 makes 1392.
TEST(ESPAppImage, ASoundImageGivesItsHeaderSegmentsAndDescription) {
    TESPAppImageSpec layout;
    layout.Version = "2.07";
    layout.ProjectName = "plv2-app";
    layout.ChipId = 0x0009;
    const std::string bytes = MakeESPAppImage(layout);
    const TESPAppImageInfo info = InspectESPAppImage(bytes);
    ASSERT_TRUE(info.Ok()) << info.Error;
    EXPECT_EQ(info.SegmentCount, 2);
    EXPECT_EQ(info.EntryAddress, 0x40081234u);
    EXPECT_EQ(info.ChipId, 0x0009);
    EXPECT_EQ(info.ChipName, "ESP32-S3");
    EXPECT_TRUE(info.HashAppended);
    ASSERT_EQ(info.Segments.size(), 2u);
    EXPECT_EQ(info.Segments[0].LoadAddress, 0x3F400020u);
    EXPECT_EQ(info.Segments[0].Length, 0x400u);
    EXPECT_EQ(info.Segments[0].FileOffset, 32u);
    EXPECT_EQ(info.Segments[1].FileOffset, 32u + 0x400 + 8);
    EXPECT_EQ(info.ImageLength, bytes.size());
    EXPECT_EQ(info.Trailing, 0u);
    EXPECT_TRUE(info.Description.Present);
    EXPECT_EQ(info.Description.Version, "2.07");
    EXPECT_EQ(info.Description.ProjectName, "plv2-app");
    EXPECT_EQ(info.Description.Time, "12:34:56");
    EXPECT_EQ(info.Description.Date, "Jan  3 2027");
}

// The maker writes a description only into a first segment of at least 256 bytes, so 0x40 bytes
// leave it out although the layout still asks for one.
TEST(ESPAppImage, AFirstSegmentWithoutDescriptionIsStillAnImage) {
    TESPAppImageSpec layout;
    layout.SegmentLengths = {0x40};
    layout.HashAppended = false;
    const TESPAppImageInfo info = InspectESPAppImage(MakeESPAppImage(layout));
    ASSERT_TRUE(info.Ok()) << info.Error;
    EXPECT_FALSE(info.Description.Present);
}

// For 1000 bytes the maker builds an image of 1000 / 16 * 16 = 992 and appends 8 bytes that belong
// to no segment.
TEST(ESPAppImage, BytesAfterTheImageAreCountedNotRefused) {
    const std::string bytes = ESPAppImageOfSize(1000);
    ASSERT_EQ(bytes.size(), 1000u);
    const TESPAppImageInfo info = InspectESPAppImage(bytes);
    ASSERT_TRUE(info.Ok()) << info.Error;
    EXPECT_EQ(info.ImageLength, 992u);
    EXPECT_EQ(info.Trailing, 8u);
}

// The bytes come from a function, so an image is built when its test runs, not when the cases are
// registered.
struct TFaultCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason; // part of the error
};

// The change is made to the layout before the image is built, so checksum and hash still agree
// with the bytes. Changed alters finished bytes instead and leaves both as they were.
std::string Sound(const std::function<void(TESPAppImageSpec&)>& change = nullptr) {
    TESPAppImageSpec layout;
    if (change)
        change(layout);
    return MakeESPAppImage(layout);
}

std::string Changed(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

class ESPAppImageFault : public testing::TestWithParam<TFaultCase> {};

TEST_P(ESPAppImageFault, IsNamed) {
    const TESPAppImageInfo info = InspectESPAppImage(GetParam().bytes());
    EXPECT_FALSE(info.Ok());
    EXPECT_NE(info.Error.find(GetParam().reason), std::string::npos) << info.Error;
}

// Some cases also fix which fault is named first. Byte 0x300 lies in the first segment's data
// (0x20 to 0x41F), so changing it upsets the hash too, yet the checksum must be reported. With a
// count of 3, a third header would start at 1355, where only padding, checksum and hash follow.
INSTANTIATE_TEST_SUITE_P(
    Images, ESPAppImageFault,
    testing::Values(
        TFaultCase{"Text", [] { return std::string("root:x:0:0:root:/root:/bin/bash\n"); },
                   "the first byte is 0x72, not 0xE9"},
        TFaultCase{"ShorterThanTheHeader", [] { return std::string("\xE9\x01\x02", 3); },
                   "shorter than the image header"},
        TFaultCase{"NoSegments", [] { return Changed(Sound(), 1, 0); }, "segment count 0"},
        TFaultCase{"SeventeenSegments", [] { return Changed(Sound(), 1, 17); }, "segment count 17"},
        TFaultCase{"MoreSegmentsThanTheFileHolds", [] { return Changed(Sound(), 1, 3); },
                   "segment 3"},
        TFaultCase{"SegmentHeaderCut", [] { return Sound().substr(0, 28); },
                   "the header of segment 1 at 0x000018 lies beyond the end"},
        TFaultCase{"SegmentDataCut", [] { return Sound().substr(0, 0x300); },
                   "segment 1 (1024 bytes at 0x000020) runs past the end"},
        TFaultCase{"ChecksumWrong", [] { return Changed(Sound(), 0x300, '\x55'); },
                   "does not match the segments'"},
        TFaultCase{"ChecksumMissing",
                   [] {
                       // The cut at 1355 falls right after the last data byte, before the padding
                       // and the checksum byte at 1359. The hash is switched off so that it is not
                       // missing as well.
                       return Sound([](TESPAppImageSpec& s) { s.HashAppended = false; })
                           .substr(0, 24 + 8 + 0x400 + 8 + 0x123);
                   },
                   "the checksum byte at"},
        TFaultCase{"HashWrong",
                   [] {
                       std::string bytes = Sound();
                       // Flipping a bit changes the byte whatever its value; the digest is not
                       // part of the checksum, which still matches.
                       bytes.back() = static_cast<char>(bytes.back() ^ 1);
                       return bytes;
                   },
                   "the appended SHA-256 does not match"},
        TFaultCase{"HashMissing",
                   [] {
                       const std::string bytes = Sound();
                       // Drops just the digest: the file ends with its checksum byte while byte 23
                       // still announces a hash.
                       return bytes.substr(0, bytes.size() - 32);
                   },
                   "the appended SHA-256 is missing"},
        TFaultCase{"UnknownChip",
                   [] { return Sound([](TESPAppImageSpec& s) { s.ChipId = 0x1234; }); },
                   "unknown chip id 0x1234"},
        TFaultCase{"HashFlagNeitherZeroNorOne", [] { return Changed(Sound(), 23, 2); },
                   "hash_appended is 2"}),
    TCaseName());

struct TVersionCase {
    const char* name;
    const char* text;
    std::int32_t number;
};

class ESPVersionText : public testing::TestWithParam<TVersionCase> {};

// The number is major * 100 + minor, so "1.4" gives 104, not 140. A minor part of three digits
// would run into the major part and gives -1, as does text without a version.
TEST_P(ESPVersionText, GivesTheNumberTheDeviceReports) {
    EXPECT_EQ(ESPVersionNumber(GetParam().text), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ESPVersionText,
    testing::Values(TVersionCase{"Plain", "1.14", 114}, TVersionCase{"WithPrefix", "v1.14", 114},
                    TVersionCase{"WithSuffix", "2.03-beta", 203},
                    TVersionCase{"OneMinorDigit", "1.4", 104}, TVersionCase{"NoDot", "114", -1},
                    TVersionCase{"ThreeMinorDigits", "1.140", -1}, TVersionCase{"Empty", "", -1},
                    TVersionCase{"Words", "release", -1}),
    TCaseName());

} // namespace
