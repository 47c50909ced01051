/*
 * Checks the verdict and the text that CheckSerialNumberRule gives for a record's serial number
 * against the device's. The value that means "no number" depends on the family: 0xFFFFFFFF with
 * coldFire set, 0 without it. A record with a number is accepted. One without is ignored if the
 * device has a number and no change was requested, and refused otherwise.
 */
#include "firmware/SerialNumberCheck.h"

#include "device/CaseName.h"

#include <gtest/gtest.h>

namespace {

struct TSerialCase {
    std::string name;
    bool coldFire;
    std::uint32_t recordSerial;
    std::uint32_t deviceSerial;
    bool changeRequested;
    ESerialNumberVerdict verdict;
    std::string text; // the message for Refuse, the log line otherwise
};

class SerialNumberRule : public ::testing::TestWithParam<TSerialCase> {};

TEST_P(SerialNumberRule, DecidesByTheFamilysNoNumberValue) {
    const TSerialCase& c = GetParam();
    const TSerialNumberCheck check =
        CheckSerialNumberRule(c.recordSerial, c.deviceSerial, c.coldFire, c.changeRequested);
    EXPECT_EQ(check.Verdict, c.verdict);
    // One text column serves both outputs: Refuse fills Message, the other verdicts LogText. The
    // whole text is compared, so the wording and the eight-digit padding count.
    EXPECT_EQ(c.verdict == ESerialNumberVerdict::Refuse ? check.Message : check.LogText, c.text);
    // A message left behind by an accepted or ignored number would fail here.
    if (c.verdict != ESerialNumberVerdict::Refuse) {
        EXPECT_EQ(check.Message, "");
    }
}

constexpr auto Ok = ESerialNumberVerdict::Ok;
constexpr auto Refuse = ESerialNumberVerdict::Refuse;
constexpr auto Ignore = ESerialNumberVerdict::Ignore;
const std::string OkLog = "TMainForm.CheckSerialNumber: ok";

// The families mirror each other: record 0 is Ok for ColdFire, while for ESP with device 0x55 it
// gives Ignore, and Refuse once a change is requested.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialNumberRule,
    ::testing::Values(
        TSerialCase{"coldfire_number", true, 0x1234, 0x1234, false, Ok, OkLog},
        TSerialCase{"coldfire_zero_is_a_number", true, 0, 0xFFFFFFFF, false, Ok, OkLog},
        TSerialCase{"coldfire_none_device_has_one", true, 0xFFFFFFFF, 0x00ABCDEF, false, Ignore,
                    "TMainForm.CheckSerialNumber: Device 00ABCDEF ist eindeutig "
                    "konfiguriertFFFFFFFF wird ignoriert"},
        TSerialCase{"coldfire_none_anywhere", true, 0xFFFFFFFF, 0xFFFFFFFF, false, Refuse,
                    "Can't continue without unique serial number (FFFFFFFF)."},
        TSerialCase{"coldfire_none_as_change", true, 0xFFFFFFFF, 0x1234, true, Refuse,
                    "Can't continue without unique serial number (FFFFFFFF)."},
        TSerialCase{"esp_number", false, 0x00010203, 0, false, Ok, OkLog},
        TSerialCase{"esp_all_bits_is_a_number", false, 0xFFFFFFFF, 0, false, Ok, OkLog},
        TSerialCase{"esp_zero_device_has_one", false, 0, 0x55, false, Ignore,
                    "TMainForm.CheckSerialNumber: Device 00000055 ist eindeutig "
                    "konfiguriert00000000 wird ignoriert"},
        TSerialCase{"esp_zero_anywhere", false, 0, 0, false, Refuse,
                    "Can't continue without unique serial number (00000000)."},
        TSerialCase{"esp_zero_as_change", false, 0, 0x55, true, Refuse,
                    "Can't continue without unique serial number (00000000)."}),
    TCaseName());

} // namespace
