// The parsers of version texts.
#include "CaseName.h"
#include "FakeDevice.h"

#include "device/VersionText.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// The two bytes that come before a binary version text; the text file form spells them as 7001.
const std::string Code = "\x70\x01"s;

class VersionTextTest : public testing::Test {
protected:
    TTestLog log;
    // R is the prefix expected in the log lines. The member follows log because it takes its ID.
    TVersionLog where{log.ID(), "R"};
    // Tests that parse twice reuse this object, so they also show that a later parse replaces
    // older values.
    TPramix_VersionInfo info;
};

struct TModelCase {
    std::string name;
    std::string Text;
    std::uint16_t Feature;
    std::int32_t Number;
};

class ColdFireModelTest : public testing::TestWithParam<TModelCase> {};

TEST_P(ColdFireModelTest, ModelAndLettersGiveTheFeatureWord) {
    TTestLog log;
    TPramix_VersionInfo info;
    ParseColdFireVersion(Code + GetParam().Text, info, {log.ID(), "R"});
    EXPECT_EQ(info.Feature, GetParam().Feature);
    EXPECT_EQ(info.FirmwareNumber, GetParam().Number);
}

// The model gives the base value and the letters before CF add to it. For USF these are 0x0002,
// 0x0004 and 0x4000, so PLV becomes 0x4007. An unknown model gives 0x8000. A number that cannot be
// read leaves -1 but does not stop the feature word from being set.
INSTANTIATE_TEST_SUITE_P(
    Models, ColdFireModelTest,
    testing::Values(TModelCase{"PLV", "VERSION PLV: 80 CF 2024-01-01", 0x0001, 80},
                    TModelCase{"GL60", "VERSION GL60: 12 CF d", 0x0008, 12},
                    TModelCase{"DKT", "VERSION DKT: 3 CF d", 0x0002, 3},
                    TModelCase{"MVR", "VERSION MVR: 3 CF d", 0x2001, 3},
                    TModelCase{"RawPLV", "VERSION RawPLV: 3 CF d", 0x0001, 3},
                    TModelCase{"Unknown", "VERSION ABC: 3 CF d", 0x8000, 3},
                    TModelCase{"Letters", "VERSION PLV: 80 USF CF d", 0x4007, 80},
                    TModelCase{"NoNumber", "VERSION PLV: x CF d", 0x0001, -1}),
    TCaseName());

// Without the word VERSION the parser returns false and marks the model unknown with the same
// 0x8000. The logged text leaves out the two leading code bytes.
TEST_F(VersionTextTest, ColdFireTextWithoutVersionWordIsUnknown) {
    EXPECT_FALSE(ParseColdFireVersion(Code + "PLV: 80", info, where));
    EXPECT_EQ(info.FirmwareNumber, -1);
    EXPECT_EQ(info.Feature, 0x8000);
    EXPECT_TRUE(log.Has("ERROR: R.ExtractFirmware: unknown version string=PLV: 80"));
}

TEST_F(VersionTextTest, ColdFireSerialOnlyFromFirmware40) {
    const std::string rest = " UCF d / 240101.01 / zz / 00ABCDEF / x";
    EXPECT_TRUE(ParseColdFireVersion(Code + "VERSION PLV: 40" + rest, info, where));
    EXPECT_EQ(info.SerialNumber, 0x00ABCDEF);
    EXPECT_EQ(info.FPGAVersion, "240101.01");
    // The same text with firmware 39 still parses, but its serial number is not taken. The object
    // held one from the call before, so -1 shows that the field is reset.
    EXPECT_TRUE(ParseColdFireVersion(Code + "VERSION PLV: 39" + rest, info, where));
    EXPECT_EQ(info.SerialNumber, -1);
}

TEST_F(VersionTextTest, TextFileVersionLine) {
    // Two blanks after VERSION are accepted. The feature is 0x0001 for PLV plus 0x0002 for U.
    EXPECT_TRUE(ParseTextFileVersion("7001VERSION  PLV: 77 UCF 2022-03-04 / 1 / 2", info, where));
    EXPECT_EQ(info.FirmwareNumber, 77);
    EXPECT_EQ(info.Date, "2022-03-04");
    EXPECT_EQ(info.Feature, 0x0003);
    EXPECT_EQ(info.FPGAVersion, ""); // not read from this form
    EXPECT_FALSE(ParseTextFileVersion("7001VERSION nothing", info, where));
    // The failed parse replaces the earlier 0x0003, so no stale feature survives.
    EXPECT_EQ(info.Feature, 0x8000);
}

// One bad field does not stop the others: the parser logs it, goes on and returns false at the
// end. The hardware text and the feature word handed in by the caller are kept, while -1 and 0xFF
// mark a serial number and user that were not read.
TEST_F(VersionTextTest, ESPFieldsThatDoNotParseAreLoggedAndLeftEmpty) {
    EXPECT_FALSE(ParseESPVersion(Code + "hw / xyz q / FW 1.2 / H / IP: zz", 0x1234, info, where));
    EXPECT_EQ(info.HardwareText, "hw");
    EXPECT_EQ(info.Feature, 0x1234);
    EXPECT_EQ(info.SerialNumber, -1);
    EXPECT_EQ(info.UserID, 0xFF);
    EXPECT_TRUE(log.Has("ERROR: R.ESPExtractFirmware invalid SerialNumber=xyz"));
    EXPECT_TRUE(log.Has("ERROR: R.ESPExtractFirmware invalid UserID=q"));
    EXPECT_TRUE(log.Has("ERROR: R.ESPExtractFirmware invalid FW=FW 1.2"));
    EXPECT_TRUE(log.Has("ERROR: R.ESPExtractFirmware invalid HW=H"));
    EXPECT_TRUE(log.Has("ERROR: R.ESPExtractFirmware invalid IP=IP: zz"));
}

// Fields missing at the end are no error, unlike fields that are present but wrong. The version
// follows the last dash: 2.07 gives minor 7 and the number 2 * 100 + 7 = 207, while VersionText
// keeps the zero. The date starts after one separating character and loses its line end.
TEST_F(VersionTextTest, ESPTextWithMissingTrailingFields) {
    EXPECT_TRUE(ParseESPVersion(Code + "hw / 1 3 / FW: A-B-2.07x2024\r\n", 0, info, where));
    EXPECT_EQ(info.Major, 2);
    EXPECT_EQ(info.Minor, 7);
    EXPECT_EQ(info.FirmwareNumber, 207);
    EXPECT_EQ(info.VersionText, "2.07");
    EXPECT_EQ(info.Date, "2024");
    EXPECT_EQ(info.FPGAVersion, "");
    // Blanks and a carriage return alone count as an empty text.
    EXPECT_FALSE(ParseESPVersion(Code + " \r", 0, info, where));
    EXPECT_TRUE(log.Has("ERROR: R.ESPExtractFirmware: empty VersionString"));
}

struct TAddressCase {
    std::string name;
    std::string Text;
    std::string IP;
};

class ColdFireAddressTest : public testing::TestWithParam<TAddressCase> {};

// The address is the fourth part of the text; a user part may follow it.
TEST_P(ColdFireAddressTest, AddressIsTheFourthPart) {
    TTestLog log;
    TPramix_VersionInfo info;
    EXPECT_TRUE(ParseColdFireVersion(Code + GetParam().Text, info, {log.ID(), "R"}));
    EXPECT_EQ(info.IP, GetParam().IP);
}

// Firmware 49 shows that the address is ignored in older versions even when the text has one. A
// missing address part is no error either: the parse succeeds and IP stays empty. The line end
// after the last part is not kept in the address.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColdFireAddressTest,
    testing::Values(
        TAddressCase{"AddressLast", "VERSION PLV: 60 UCF d / 1 / 00ABCDEF / 192.168.5.1\r\n",
                     "192.168.5.1"},
        TAddressCase{"UserPartAfterTheAddress",
                     "VERSION PLV: 120 UCF d / 1 / 00ABCDEF / 192.168.5.1 / User 2", "192.168.5.1"},
        TAddressCase{"BeforeFirmware50", "VERSION PLV: 49 UCF d / 1 / 00ABCDEF / 192.168.5.1", ""},
        TAddressCase{"NoAddressPart", "VERSION PLV: 60 UCF d / 1 / 00ABCDEF", ""}),
    TCaseName());

struct TESPVersionCase {
    std::string name;
    std::string Firmware;
    bool Valid;
    std::int32_t Number;
};

class ESPVersionRangeTest : public testing::TestWithParam<TESPVersionCase> {};

// major * 100 + minor is the firmware number: a version whose number does not
// fit 32 bits is refused and leaves the version fields unset.
TEST_P(ESPVersionRangeTest, FirmwareNumberMustFit32Bits) {
    TTestLog log;
    TPramix_VersionInfo info;
    const std::string text = "hw / 1 3 / FW: X-" + GetParam().Firmware + " 2024-06-03";
    EXPECT_EQ(ParseESPVersion(Code + text, 0, info, {log.ID(), "R"}), GetParam().Valid);
    EXPECT_EQ(info.FirmwareNumber, GetParam().Number);
    // A refused version must not be left half read, so major and minor have to be unset together
    // with the number.
    if (!GetParam().Valid) {
        EXPECT_EQ(info.Major, -1);
        EXPECT_EQ(info.Minor, -1);
        EXPECT_TRUE(log.Has("ERROR: R.ESPExtractFirmware: version out of range="));
    }
}

// 21474836 * 100 + 47 is 2147483647, the largest value that fits, and 48 is one too many. In
// LargestMajor the major fits by itself but its product with 100 does not. In HugeMinor it is the
// sum, 100 + 2147483600, that goes over. The check therefore has to cover both the multiplication
// and the addition.
INSTANTIATE_TEST_SUITE_P(
    Versions, ESPVersionRangeTest,
    testing::Values(TESPVersionCase{"Ordinary", "1.14", true, 114},
                    TESPVersionCase{"LargestThatFits", "21474836.47", true, 2147483647},
                    TESPVersionCase{"OneAboveTheLargest", "21474836.48", false, -1},
                    TESPVersionCase{"HugeMajor", "21474837.00", false, -1},
                    TESPVersionCase{"LargestMajor", "2147483647.99", false, -1},
                    TESPVersionCase{"HugeMinor", "1.2147483600", false, -1}),
    TCaseName());

struct TUserCase {
    std::string name;
    std::string Text;
    bool Found;
    std::uint8_t ID;
};

class UserIDTest : public testing::TestWithParam<TUserCase> {};

TEST_P(UserIDTest, DigitAfterUser) {
    // A value that no case finds, so it shows that a failed search leaves the output untouched.
    std::uint8_t id = 0xEE;
    EXPECT_EQ(FindVersionUserID(GetParam().Text, id), GetParam().Found);
    EXPECT_EQ(id, GetParam().ID);
}

// The digit may follow User directly or after a blank, and the 1 before User is not taken for it.
// A text that ends with User must not be read past its end. User1 has its digit but is refused,
// because the text is no version text.
INSTANTIATE_TEST_SUITE_P(
    Texts, UserIDTest,
    testing::Values(TUserCase{"Adjacent", "VERSION PLV: 8 User3 x", true, 3},
                    TUserCase{"AfterBlank", "VERSION abc / # 1 User 2 / FW", true, 2},
                    TUserCase{"AtTheEnd", "VERSION PLV: 8 User", false, 0xEE},
                    TUserCase{"NotADigit", "VERSION PLV: 8 Userx", false, 0xEE},
                    TUserCase{"NoVersionText", "User1", false, 0xEE}),
    TCaseName());

} // namespace
