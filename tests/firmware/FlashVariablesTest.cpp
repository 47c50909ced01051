/*
 * Checks the state Reset leaves behind and the accessors that pack values into PPI and
 * ReservedInt9. Both accessor groups lose information by design: PPI setters drop bits that do not
 * fit, and the baud rate is kept in hundreds.
 */
#include "firmware/FlashVariables.h"

#include <gtest/gtest.h>

namespace {

TEST(FlashVariables, ResetMakesTheRecordInvalidAndUnset) {
    TPramix_FlashVariables record;
    record.Valid = true;
    record.Changed = 0x3FFF;
    record.ClearAll = true;
    record.NickName = "PLV";
    record.SerialNumber = 7;
    record.IPAddressRaw = {10, 0, 0, 7};
    record.TCPPort = 80;
    record.HardFeature = 5;
    record.Password = 1234;
    record.IsUsb = true;
    record.PPI = 99;
    // Several fields get other values first, so their checks cannot pass on constructor defaults
    // alone. The unset value differs by field: -1 for IDs and numbers, 0xFFFF for HardFeature, but
    // 0 for HardFeature32 and PPI.
    record.Reset();
    EXPECT_FALSE(record.Valid);
    EXPECT_EQ(record.Changed, 0);
    EXPECT_FALSE(record.ClearAll);
    EXPECT_EQ(record.NickName, "");
    EXPECT_EQ(record.SerialNumber, -1);
    EXPECT_EQ(record.IPAddressRaw, (TPramix_Raw4{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(record.IPAddressValue, -1);
    EXPECT_EQ(record.TCPPort, 1024);
    EXPECT_EQ(record.HardFeature, 0xFFFF);
    EXPECT_EQ(record.CANRxID, -1);
    EXPECT_EQ(record.CANTxID, -1);
    EXPECT_EQ(record.Password, -1);
    EXPECT_FALSE(record.IsUsb);
    EXPECT_EQ(record.CustomerID, 0);
    EXPECT_EQ(record.HardFeature32, 0u);
    EXPECT_EQ(record.ReservedInt9, 0);
    EXPECT_EQ(record.PPI, 0u);
}

TEST(FlashVariables, PPIFieldsReplaceOnlyTheirBits) {
    TPramix_FlashVariables record;
    record.PPI = 0xFFF00000;
    // 0xFFFF is cut to 0x7FFF and must not spill into bit 15. The flag then sets bit 15, and 0x1D
    // is cut to 0xD in bits 16 to 19, giving 0xFFFDFFFF.
    record.SetPPIOffsetMs(0xFFFF); // 15 bits only
    record.SetPPIUserDependent(true);
    record.SetPPIIntervalIndex(0x1D); // 4 bits only
    EXPECT_EQ(record.PPI, 0xFFFDFFFFu);
    EXPECT_EQ(record.PPIOffsetMs(), 0x7FFF);
    EXPECT_TRUE(record.PPIUserDependent());
    EXPECT_EQ(record.PPIIntervalIndex(), 0x0D);
    record.SetPPIUserDependent(false);
    record.SetPPIOffsetMs(20);
    EXPECT_EQ(record.PPI, 0xFFFD0014u);
}

TEST(FlashVariables, BaudRateIsReservedInt9TimesHundred) {
    TPramix_FlashVariables record;
    // Division by 100 drops the remainder: 115299 is stored as 1152 and reads back as 115200.
    record.SetBaudRate(115299);
    EXPECT_EQ(record.ReservedInt9, 1152);
    EXPECT_EQ(record.BaudRate(), 115200);
}

} // namespace
