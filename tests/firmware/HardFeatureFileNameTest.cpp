/*
 * Checks how GetHardFeatureFromFileName derives a feature code from a firmware file name, and what
 * it logs on the way. A code after the ForceHard_ prefix decides alone. Otherwise markers in the
 * name are combined into bits, and 0xFFFF means that no code was found.
 */
#include "firmware/HardFeatureFileName.h"

#include "CapturedLog.h"
#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

struct TNameCase {
    std::string name;
    std::string fileName;
    std::uint16_t features;
};

class FeaturesFromFileName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(FeaturesFromFileName, FollowTheMarkersOfTheName) {
    const TCapturedLog log;
    EXPECT_EQ(GetHardFeatureFromFileName(GetParam().fileName, log.ID()), GetParam().features);
    EXPECT_NE(log.Text().find("TMainForm.GetHardFeatureFromFileName " + GetParam().fileName),
              std::string::npos);
}

// A forced code runs to the next underscore or the end of the name, has at most four hex digits
// and must lie between 1 and 0xFF. A bad one gives 0xFFFF even if PLV follows, with no fallback to
// the markers. Otherwise PLV gives 1 and takes precedence over GL60, which gives 8. SWC adds 4 and
// UARTC adds 2. In SU6 the capital S adds 4 and the capital U adds 2, so GL60_SU6 gives 8 + 4 + 2
// = 0x0E. A lowercase su6 adds nothing and also keeps a later SWC from counting.
INSTANTIATE_TEST_SUITE_P(
    Names, FeaturesFromFileName,
    ::testing::Values(
        TNameCase{"forced_code", "ForceHard_0009_x.s19", 0x0009},
        TNameCase{"forced_code_wins_over_markers", "ForceHard_41_PLV_SU6.s19", 0x0041},
        TNameCase{"forced_code_to_the_end", "ForceHard_a", 0x000A},
        TNameCase{"forced_not_hex", "ForceHard_PLV_x.s19", 0xFFFF},
        TNameCase{"forced_empty", "ForceHard__x.s19", 0xFFFF},
        TNameCase{"forced_zero_is_no_code", "ForceHard_0000_x.s19", 0xFFFF},
        TNameCase{"forced_above_a_byte", "ForceHard_0100_x.s19", 0xFFFF},
        TNameCase{"forced_too_long", "ForceHard_00009_x.s19", 0xFFFF},
        TNameCase{"prefix_is_case_sensitive", "forcehard_0009_PLV.s19", 0x0001},
        TNameCase{"plv", "PLV11_V2.s19", 0x0001}, TNameCase{"gl60", "GL60_V2.s19", 0x0008},
        TNameCase{"plv_before_gl60", "GL60_PLV.s19", 0x0001},
        TNameCase{"su6_adds_nothing", "PLV_su6.s19", 0x0001},
        TNameCase{"Su6_clock", "PLV_Su6.s19", 0x0005},
        TNameCase{"sU6_serial", "PLV_sU6.s19", 0x0003},
        TNameCase{"SU6_both", "GL60_SU6.s19", 0x000E},
        TNameCase{"swc_uartc", "PLV_SWC_UARTC.s19", 0x0007},
        TNameCase{"uartc_swc", "PLV_UARTC_SWC.s19", 0x0007},
        TNameCase{"swc", "PLV_SWC.s19", 0x0005}, TNameCase{"uartc", "PLV_UARTC.s19", 0x0003},
        TNameCase{"first_marker_counts", "PLV_su6_SWC.s19", 0x0001},
        TNameCase{"marker_alone", "SWC.s19", 0x0004},
        TNameCase{"markers_are_case_sensitive", "plv_swc.s19", 0xFFFF},
        TNameCase{"nothing_known", "firmware.bin", 0xFFFF}),
    TCaseName());

TEST(FeaturesFromFileNameLog, NamesTheForcedCodeOrWhatFailedToConvert) {
    const TCapturedLog log;
    // Both calls write to one log. The accepted code appears as four digits, and the rejected one
    // as the text between the prefix and the next underscore.
    GetHardFeatureFromFileName("ForceHard_0009_x.s19", log.ID());
    GetHardFeatureFromFileName("ForceHard_xy_z.s19", log.ID());
    EXPECT_NE(log.Text().find("TMainForm.GetHardFeatureFromFileName=0009"), std::string::npos);
    EXPECT_NE(log.Text().find("WARN:  TMainForm.GetHardFeatureFromFileName failed xy"),
              std::string::npos);
}

} // namespace
