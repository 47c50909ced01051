/*
 * Checks how ReadConfigInput turns edited panel values into a device record, and how ConfigInputOf
 * and PPIIntervalMs support that. Two case tables drive the main tests: one with input that has to
 * be refused with an exact error text and first bad field, one with input that has to be accepted
 * with an exact mark of changed items. Each case starts from a default TConfigInput, lets a setter
 * edit a few fields, and passes it on with a record built by DeviceRecord or UnknownFeatures.
 * Single tests then cover the IP mode, the log lines, a round trip from record to input and back,
 * and the interval table.
 */
#include "firmware/ConfigInput.h"

#include "CapturedLog.h"
#include "device/CaseName.h"
#include "firmware/HardFeature.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A record as read from a device: every item set, the features known (PLV,
// CAN, static IP) and the PPI interval 1 s.
TPramix_FlashVariables DeviceRecord() {
    // SubnetMask and Gateway get their text only, and the CAN IDs only their number. Tests that
    // look at the raw or value forms of these items therefore check what ReadConfigInput computed,
    // not what was put in here.
    TPramix_FlashVariables record;
    record.Valid = true;
    // The record arrives with a mark that no case expects back. Since the accepted cases compare
    // Changed exactly, a reader that added its marks to the old ones instead of starting afresh
    // would fail.
    record.Changed = PramixChanged::TCPPort;
    record.NickName = "plv-old";
    record.SerialNumber = 0x1234;
    record.IPAddress = "192.168.1.20";
    record.IPAddressRaw = {192, 168, 1, 20};
    // The first address part sits in the lowest byte: 192 is C0, 168 is A8, 1 is 01 and 20 is 14,
    // which gives 0x1401A8C0.
    record.IPAddressValue = 0x1401A8C0;
    record.SubnetMask = "255.255.255.0";
    record.Gateway = "192.168.1.1";
    // 0x61 has bits 0, 5 and 6 set. Bit 6 is the static IP mark, which the dynamic IP case expects
    // to be cleared. The raw form below holds the same value with the high byte first.
    record.HardFeature = 0x61;
    record.HardFeatureRaw = {0x00, 0x61};
    // The low 16 bits repeat HardFeature (0x0061). The top byte 0x45 is the PLV mode/interval and
    // the byte below it, 0x01, the special setting. Keep this in step with HardFeature when
    // changing either.
    record.HardFeature32 = 0x45010061;
    record.CANRxID = 0x100;
    record.CANTxID = 0x200;
    // Holds the baud rate in hundreds, so 96 is shown as 9600.
    record.ReservedInt9 = 96;
    // Index 9 stands for 1000 ms in the interval table, so the offset of 10 ms set next lies well
    // below it.
    record.SetPPIIntervalIndex(9);
    record.SetPPIOffsetMs(10);
    return record;
}

// Builds a text as if the user had edited it. Cases that need a value shown but not edited write
// the pair out with false, as in {"200", false}.
TConfigText Changed(const std::string& text) {
    return {text, true};
}

using TInputSetter = std::function<void(TConfigInput&)>;

// One row of the refusal table, filled by position, so the order of the fields matters to every
// row below.
struct TRefusedCase {
    std::string name;
    // Chooses which fields are read at all. With true the host name, baud rate, mode, PPI and IP
    // mode count and the nickname is ignored; with false it is the other way round.
    bool isESP;
    TInputSetter set;
    // The complete error text, compared for equality. With several bad fields it is their messages
    // joined by a comma and a blank.
    std::string error;
    EConfigField field;
};

class RefusedInput : public ::testing::TestWithParam<TRefusedCase> {};

// The same error text has to reach the caller and the log. FirstBadField is checked apart from the
// text because it has to name one field even when several are wrong.
TEST_P(RefusedInput, NamesTheValueAndItsControl) {
    const TRefusedCase& c = GetParam();
    TConfigInput input;
    // A default input has nothing marked as changed, so the errors can come only from what the
    // setter touches.
    c.set(input);
    const TCapturedLog log;
    const TConfigInputResult result = ReadConfigInput(DeviceRecord(), input, c.isESP, log.ID());
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(result.FirstBadField, c.field);
    // This search also matches if more text follows in the log. The exact comparison of
    // result.Error above is what rules out additional messages.
    EXPECT_NE(log.Text().find("TMainForm.GetConfig invalidInputs=" + c.error), std::string::npos);
}

using E = EConfigField;

// GoogleTest needs the generated names to be unique within a suite and made of letters, digits and
// underscores, so keep new case names to that pattern.
INSTANTIATE_TEST_SUITE_P(Checks, RefusedInput,
                         ::testing::Values(TRefusedCase{"ip_above_a_byte", false,
                                                        [](TConfigInput& i) {
                                                            // 256 is the first number that no longer fits in one
                                                            // byte of the address.
                                                            i.IPAddress = Changed("1.2.3.256");
                                                        },
                                                        "Invalid input IP address: 1.2.3.256",
                                                        E::IPAddress},
                                           TRefusedCase{"ip_three_parts", true,
                                                        [](TConfigInput& i) {
                                                            // An address needs all four parts; a shorter form is
                                                            // refused, not filled up with zeros.
                                                            i.IPAddress = Changed("192.168.0");
                                                        },
                                                        "Invalid input IP address: 192.168.0",
                                                        E::IPAddress},
                                           TRefusedCase{
                                               "ip_empty", false,
                                               [](TConfigInput& i) { i.IPAddress = Changed(""); },
                                               "Missing input IP address", E::IPAddress},
                                           TRefusedCase{"subnet_double_dot", false,
                                                        [](TConfigInput& i) {
                                                            // The two dots enclose an empty part, which has to
                                                            // be refused and not read as 0.
                                                            i.SubnetMask = Changed("255..255.0");
                                                        },
                                                        "Invalid input Subnetmask: 255..255.0",
                                                        E::SubnetMask},
                                           TRefusedCase{
                                               "gateway_empty", true,
                                               [](TConfigInput& i) { i.Gateway = Changed(""); },
                                               "Missing input Standard gateway", E::Gateway},
                                           TRefusedCase{
                                               "host_name_empty", true,
                                               [](TConfigInput& i) { i.HostName = Changed(""); },
                                               "Missing input PLV2 host name", E::HostName},
                                           TRefusedCase{"host_name_underscore", true,
                                                        [](TConfigInput& i) {
                                                            // An underscore is refused in a host name, while
                                                            // letters, digits and a hyphen pass, as in PLV2-07
                                                            // in the accepted cases.
                                                            i.HostName = Changed("plv_7");
                                                        },
                                                        "Invalid input PLV2 host name: plv_7",
                                                        E::HostName},
                                           TRefusedCase{"host_name_with_domain", true,
                                                        [](TConfigInput& i) {
                                                            // A dot is refused too, so a single name is accepted
                                                            // but not one with a domain behind it.
                                                            i.HostName = Changed("plv.lan");
                                                        },
                                                        "Invalid input PLV2 host name: plv.lan",
                                                        E::HostName},
                                           TRefusedCase{"host_name_longer_than_the_edit", true,
                                                        [](TConfigInput& i) {
                                                            // The characters are all valid, so length alone
                                                            // causes the refusal.
                                                            i.HostName =
                                                                Changed(std::string(41, 'h'));
                                                        },
                                                        "Invalid input PLV2 host name: " +
                                                            std::string(41, 'h'),
                                                        E::HostName},
                                           TRefusedCase{"gateway_longer_than_the_edit", false,
                                                        [](TConfigInput& i) {
                                                            i.Gateway = Changed("010.000.000.0001");
                                                        },
                                                        "Invalid input Standard gateway: "
                                                        "010.000.000.0001",
                                                        E::Gateway},
                                           TRefusedCase{
                                               "can_rx_not_hex", false,
                                               [](TConfigInput& i) { i.CANRxID = Changed("12G"); },
                                               "Invalid input CAN Receive ID: 12G", E::CANRxID},
                                           TRefusedCase{"can_rx_nine_digits", false,
                                                        [](TConfigInput& i) {
                                                            // Nine hex digits: 0x100000000 needs 33 bits and
                                                            // would lose its top bit in the 32-bit ID.
                                                            i.CANRxID = Changed("100000000");
                                                        },
                                                        "Invalid input CAN Receive ID: 100000000",
                                                        E::CANRxID},
                                           TRefusedCase{"can_rx_extended_box_only", true,
                                                        [](TConfigInput& i) {
                                                            // Only the box is edited and the ID text is left
                                                            // empty. The box is stored as part of the ID, so
                                                            // touching it makes the text required as well, and
                                                            // the message names the ID and not the box.
                                                            i.CANRxExtended = {true, true};
                                                        },
                                                        "Missing input CAN Receive ID", E::CANRxID},
                                           TRefusedCase{
                                               "can_tx_empty", false,
                                               [](TConfigInput& i) { i.CANTxID = Changed(""); },
                                               "Missing input CAN Transmit ID", E::CANTxID},
                                           TRefusedCase{
                                               "can_tx_pascal_hex", false,
                                               [](TConfigInput& i) { i.CANTxID = Changed("$7FF"); },
                                               "Invalid input CAN Transmit ID: $7FF", E::CANTxID},
                                           TRefusedCase{"nickname_comma", false,
                                                        [](TConfigInput& i) {
                                                            // The comma is what gets this name refused; blanks
                                                            // and digits are fine, as the accepted name Hall 3 /
                                                            // A shows.
                                                            i.NickName = Changed("Hall 3, left");
                                                        },
                                                        "Invalid input nickname: Hall 3, left",
                                                        E::NickName},
                                           TRefusedCase{
                                               "nickname_colon", false,
                                               [](TConfigInput& i) { i.NickName = Changed("A:B"); },
                                               "Invalid input nickname: A:B", E::NickName},
                                           TRefusedCase{"nickname_above_40_bytes", false,
                     [](TConfigInput& i) { i.NickName = Changed(std::string(41, 'n')); },
                     "Invalid input nickname: " + std::string(41, 'n'), E::NickName},
        TRefusedCase{"baud_not_multiple_of_100", true,
                                                        [](TConfigInput& i) {
                                                            // The record stores the rate in hundreds, and 9650
                                                            // would be 96.5, which cannot be kept without
                                                            // changing the value.
                                                            i.BaudRate = Changed("9650");
                                                        },
                                                        "Invalid input baud rate: 9650",
                                                        E::BaudRate},
                                           TRefusedCase{"baud_negative", true,
                                                        [](TConfigInput& i) {
                                                            // -9600 is a multiple of 100, so this case needs the
                                                            // sign to be checked separately. Zero, in contrast,
                                                            // is accepted and stored as 0.
                                                            i.BaudRate = Changed("-9600");
                                                        },
                                                        "Invalid input baud rate: -9600",
                                                        E::BaudRate},
                                           TRefusedCase{
                                               "baud_empty", true,
                                               [](TConfigInput& i) { i.BaudRate = Changed(""); },
                                               "Missing input baud rate", E::BaudRate},
                                           TRefusedCase{"mode_low_nibble_e", true,
                                                        [](TConfigInput& i) {
                                                            // The value is two hex digits that are judged
                                                            // separately. Here the low digit E is the refused
                                                            // one; D and F pass in the accepted cases 5D and 7f.
                                                            i.PLVModeInterval = Changed("0E");
                                                        },
                                                        "Invalid input PLV Mode/Interval: 0E",
                                                        E::PLVModeInterval},
                                           TRefusedCase{"mode_high_nibble_6", true,
                                                        [](TConfigInput& i) {
                                                            // Here the low digit is fine and the high digit 6 is
                                                            // refused, although its neighbours 5 and 7 both
                                                            // occur in accepted values.
                                                            i.PLVModeInterval = Changed("60");
                                                        },
                                                        "Invalid input PLV Mode/Interval: 60",
                                                        E::PLVModeInterval},
                                           TRefusedCase{"mode_7e", true,
                                                        [](TConfigInput& i) {
                                                            // A high digit of 7 does not lift the rule for the
                                                            // low digit: 7F is accepted, 7E is not.
                                                            i.PLVModeInterval = Changed("7E");
                                                        },
                                                        "Invalid input PLV Mode/Interval: 7E",
                                                        E::PLVModeInterval},
                                           TRefusedCase{"mode_above_a_byte", true,
                                                        [](TConfigInput& i) {
                                                            // The text is read as hex, so 100 is 256 and too
                                                            // large for the single byte the mode has in
                                                            // HardFeature32.
                                                            i.PLVModeInterval = Changed("100");
                                                        },
                                                        "Invalid input PLV Mode/Interval: 100", E::PLVModeInterval},
                                           TRefusedCase{
                                               "mode_empty", true,
                                               [](TConfigInput&
                                                      i) { i.PLVModeInterval = Changed(""); },
                                               "Missing input PLV Mode/Interval", E::PLVModeInterval},
                                           TRefusedCase{
                                               "special_above_2", true,
                                               [](TConfigInput&
                                                      i) { i.RefErrorSelection = {3, true}; },
                                               "Invalid input special setting: 3",
                                               E::RefErrorSelection},
                                           TRefusedCase{"ppi_offset_equal_to_interval", true,
                                                        [](TConfigInput& i) {
                                                            // The interval is given but not marked as edited,
                                                            // and still serves as the limit. Index 9 is 1000 ms
                                                            // and the offset has to be smaller, so 1000 fails
                                                            // while 999 passes in the accepted cases.
                                                            i.PPIIntervalIndex = {9, false};
                                                            i.PPIOffset = Changed("1000");
                                                        },
                                                        "PPI offset too large", E::PPIOffset},
                                           TRefusedCase{"ppi_offset_19999", true,
                                                        [](TConfigInput& i) {
                                                            // Index 13 is 20000 ms, so 19999 is below the
                                                            // interval and is refused all the same. Being
                                                            // smaller than the interval is therefore not the
                                                            // only condition on the offset.
                                                            i.PPIIntervalIndex = {13, true};
                                                            i.PPIOffset = Changed("19999");
                                                        },
                                                        "PPI offset too large", E::PPIOffset},
                                           TRefusedCase{"ppi_offset_against_new_interval", true,
                                                        [](TConfigInput& i) {
                                                            // Index 0 is 1 ms, so an offset of 1 is not below
                                                            // it. Measured against the 1000 ms in the record it
                                                            // would pass; the case shows that the interval
                                                            // chosen in the same input is the one that counts.
                                                            i.PPIIntervalIndex = {0, true};
                                                            i.PPIOffset = Changed("1");
                                                        },
                                                        "PPI offset too large", E::PPIOffset},
                                           TRefusedCase{"ppi_offset_text", true,
                                                        [](TConfigInput& i) {
                                                            // Exponent notation is refused and not read as 100,
                                                            // which would fit the 1000 ms interval. The message
                                                            // is therefore the one for bad text, not the one for
                                                            // a large offset.
                                                            i.PPIIntervalIndex = {9, false};
                                                            i.PPIOffset = Changed("1e2");
                                                        },
                                                        "Invalid input PPI offset: 1e2",
                                                        E::PPIOffset},
                                           TRefusedCase{
                                               "ppi_offset_empty", true,
                                               [](TConfigInput& i) { i.PPIOffset = Changed(""); },
                                               "Missing input PPI offset", E::PPIOffset},
                                           TRefusedCase{"ppi_interval_without_time", true,
                                                        [](TConfigInput& i) {
                                                            // 14 is the first index past the table, where
                                                            // PPIIntervalMs returns 0. The interval itself is
                                                            // reported, although the offset was not edited.
                                                            i.PPIIntervalIndex = {14, true};
                                                        },
                                                        "Invalid input PPI interval: 14",
                                                        E::PPIInterval},
                                           TRefusedCase{"two_fields_joined", false,
                                                        [](TConfigInput& i) {
                                                            // Checking goes on after the first bad field, so the
                                                            // user sees both messages at once, while
                                                            // FirstBadField stays at the first one.
                                                            i.IPAddress = Changed("1.2.3");
                                                            i.Gateway = Changed("x");
                                                        },
                                                        "Invalid input IP address: 1.2.3, Invalid "
                                                        "input Standard gateway: x",
                                                        E::IPAddress},
                                           TRefusedCase{"panel_order_kept", true,
                                                        [](TConfigInput& i) {
                                                            // The fields are set here in the reverse of the
                                                            // expected message order. The messages follow the
                                                            // fixed order in which the reader checks the fields:
                                                            // host name, CAN ID, baud rate, mode, PPI offset.
                                                            i.PPIOffset = Changed("");
                                                            // The low digit F passes in 7f, so it is the high
                                                            // digit F that makes this value invalid.
                                                            i.PLVModeInterval = Changed("FF");
                                                            i.BaudRate = Changed("1");
                                                            i.CANTxID = Changed("");
                                                            i.HostName = Changed("a b");
                                                        },
                                                        "Invalid input PLV2 host name: a b, "
                                                        "Missing input CAN Transmit ID, "
                                                        "Invalid input baud rate: 1, Invalid input "
                                                        "PLV Mode/Interval: FF, "
                                                        "Missing input PPI offset",
                                                        E::HostName}),
                         TCaseName());

// One row of the accepted table, also filled by position. Unlike a refusal row it brings its own
// record, because the result depends on whether the hardware features are known.
struct TAcceptedCase {
    std::string name;
    bool isESP;
    TPramix_FlashVariables current;
    TInputSetter set;
    // The exact set of items expected in Changed; a missing mark fails the case just as an
    // additional one does.
    std::uint16_t changed;
    std::function<void(const TPramix_FlashVariables&)> check;
};

class AcceptedInput : public ::testing::TestWithParam<TAcceptedCase> {};

// The check runs on the returned record, so it can confirm both the new values and that
// neighbouring items were left alone.
TEST_P(AcceptedInput, FillsTheRecordAndMarksTheItems) {
    const TAcceptedCase& c = GetParam();
    TConfigInput input;
    c.set(input);
    const TCapturedLog log;
    const TConfigInputResult result = ReadConfigInput(c.current, input, c.isESP, log.ID());
    EXPECT_TRUE(result.Ok()) << result.Error;
    EXPECT_EQ(result.FirstBadField, EConfigField::None);
    EXPECT_EQ(result.Record.Changed, c.changed);
    c.check(result.Record);
    // The line end directly after the equals sign shows that the list of invalid inputs is empty;
    // without it the search would also match a line that lists errors.
    EXPECT_NE(log.Text().find("TMainForm.GetConfig invalidInputs=\r\n"), std::string::npos);
}

// A record whose feature words are all ones. ESP cases use it to see the mark of a single item,
// because with known features HardFeature is marked on every accepted ESP read.
TPramix_FlashVariables UnknownFeatures() {
    TPramix_FlashVariables record = DeviceRecord();
    record.HardFeature = PramixHardFeatureNotSet;
    record.HardFeatureRaw = {0xFF, 0xFF};
    record.HardFeature32 = 0xFFFFFFFF;
    return record;
}

namespace C = PramixChanged;

// In each row the order is name, ESP or not, starting record, edits, expected marks and checks on
// the result.
INSTANTIATE_TEST_SUITE_P(
    Values, AcceptedInput,
    ::testing::Values(
        TAcceptedCase{"nothing_changed_coldfire", false, DeviceRecord(), [](TConfigInput&) {}, 0,
                      [](const TPramix_FlashVariables& r) {
                          EXPECT_EQ(r.NickName, "plv-old");
                          EXPECT_EQ(r.IPAddress, "192.168.1.20");
                      }},
        TAcceptedCase{"ip_blanks_and_leading_zeros", false, DeviceRecord(),
                      [](TConfigInput& i) { i.IPAddress = Changed(" 010.001.2.30 "); },
                      C::IPAddress,
                      [](const TPramix_FlashVariables& r) {
                          // Surrounding blanks are dropped and the text is written back without
                          // leading zeros. The parts are read as decimal: 010 becomes 10, not the
                          // 8 it would be in octal.
                          EXPECT_EQ(r.IPAddress, "10.1.2.30");
                          EXPECT_EQ(r.IPAddressRaw, (TPramix_Raw4{10, 1, 2, 30}));
                          // The lowest byte is the first part: 10 is 0A, 1 is 01, 2 is 02 and 30
                          // is 1E.
                          EXPECT_EQ(r.IPAddressValue, 0x1E02010A);
                          EXPECT_EQ(r.SubnetMask, "255.255.255.0");
                      }},
        TAcceptedCase{"subnet_and_gateway", false, DeviceRecord(),
                      [](TConfigInput& i) {
                          i.SubnetMask = Changed("255.255.0.0");
                          i.Gateway = Changed("10.0.0.254");
                      },
                      C::SubnetMask | C::Gateway,
                      [](const TPramix_FlashVariables& r) {
                          EXPECT_EQ(r.SubnetMaskRaw, (TPramix_Raw4{255, 255, 0, 0}));
                          // The two 255 parts come first and so fill the low 16 bits, leaving the
                          // upper half zero.
                          EXPECT_EQ(r.SubnetMaskValue, 0x0000FFFF);
                          EXPECT_EQ(r.GatewayRaw, (TPramix_Raw4{10, 0, 0, 254}));
                          EXPECT_EQ(r.Gateway, "10.0.0.254");
                      }},
        TAcceptedCase{"can_rx_extended_sets_bit_31", false, DeviceRecord(),
                      [](TConfigInput& i) {
                          // Lower case hex is accepted. The extended box is not marked as edited,
                          // but its value still counts once the ID is read.
                          i.CANRxID = Changed("1abcdef");
                          i.CANRxExtended = {true, false};
                      },
                      C::CANRxID,
                      [](const TPramix_FlashVariables& r) {
                          // 0x01ABCDEF with bit 31 set gives 0x81ABCDEF. The field is signed, so
                          // the cast is needed to compare it with an unsigned constant.
                          EXPECT_EQ(static_cast<std::uint32_t>(r.CANRxID), 0x81ABCDEFU);
                          // The raw form has the highest byte first, unlike the IP values, where
                          // the first part is in the lowest byte.
                          EXPECT_EQ(r.CANRxIDRaw, (TPramix_Raw4{0x81, 0xAB, 0xCD, 0xEF}));
                          EXPECT_EQ(r.CANTxID, 0x200);
                      }},
        TAcceptedCase{"can_rx_standard_clears_bit_31", false, DeviceRecord(),
                      [](TConfigInput& i) { i.CANRxID = Changed("80000123"); }, C::CANRxID,
                      [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.CANRxID, 0x123); }},
        TAcceptedCase{"can_tx_extended_box_alone", false, DeviceRecord(),
                      [](TConfigInput& i) {
                          // The counterpart to the refused case with only the box edited: the ID
                          // text is present this time, though not marked as edited. It is read
                          // again, and 0x200 with bit 31 becomes 0x80000200.
                          i.CANTxID = {"200", false};
                          i.CANTxExtended = {true, true};
                      },
                      C::CANTxID,
                      [](const TPramix_FlashVariables& r) {
                          EXPECT_EQ(static_cast<std::uint32_t>(r.CANTxID), 0x80000200U);
                      }},
        TAcceptedCase{"nickname_coldfire", false, DeviceRecord(),
                      [](TConfigInput& i) { i.NickName = Changed("Hall 3 / A"); }, C::NickName,
                      [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.NickName, "Hall 3 / A"); }},
        TAcceptedCase{
            "nickname_of_40_bytes", false, DeviceRecord(),
            [](TConfigInput& i) { i.NickName = Changed(std::string(40, 'n')); }, C::NickName,
            [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.NickName, std::string(40, 'n')); }},
        TAcceptedCase{"nickname_empty_coldfire", false, DeviceRecord(),
                      [](TConfigInput& i) { i.NickName = Changed(""); }, C::NickName,
                      [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.NickName, ""); }},
        TAcceptedCase{"esp_fields_ignored_for_coldfire", false, DeviceRecord(),
                      [](TConfigInput& i) {
                          // The four texts would be refused for an ESP. Here they cause neither an
                          // error nor a mark, because these fields are not read for this device
                          // type.
                          i.HostName = Changed("x_y");
                          i.BaudRate = Changed("x");
                          i.PLVModeInterval = Changed("FF");
                          i.PPIOffset = Changed("");
                          i.IPDynamic = {true, true};
                      },
                      0,
                      [](const TPramix_FlashVariables& r) {
                          // With the IP mode taken into account the low byte would have become
                          // 0x21, so the unchanged value shows that IPDynamic was ignored as well.
                          EXPECT_EQ(r.HardFeature32, 0x45010061U);
                          EXPECT_EQ(r.ReservedInt9, 96);
                      }},
        TAcceptedCase{"nickname_ignored_for_esp", true, DeviceRecord(),
                      [](TConfigInput& i) { i.NickName = Changed("a,b"); }, C::HardFeature,
                      [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.NickName, "plv-old"); }},
        TAcceptedCase{"esp_known_features_always_written", true, DeviceRecord(),
                      [](TConfigInput&) {}, C::HardFeature,
                      [](const TPramix_FlashVariables& r) {
                          // Nothing was edited, yet HardFeature is marked, with its old value.
                          // Other ESP cases that start from known features therefore have this
                          // mark in their expected set.
                          EXPECT_EQ(r.HardFeature, 0x61);
                          EXPECT_EQ(r.HardFeature32, 0x45010061U);
                      }},
        TAcceptedCase{"esp_dynamic_ip_clears_bit_6", true, DeviceRecord(),
                      [](TConfigInput& i) {
                          i.IPDynamic = {true, true};
                      },
                      C::HardFeature,
                      [](const TPramix_FlashVariables& r) {
                          // Dynamic IP clears bit 6 (0x40), so 0x61 becomes 0x21. The 16-bit
                          // value, its raw bytes and the low half of the 32-bit value have to
                          // change together; the mode and special bytes above stay.
                          EXPECT_EQ(r.HardFeature, 0x21);
                          EXPECT_EQ(r.HardFeatureRaw, (TPramix_Raw2{0x00, 0x21}));
                          EXPECT_EQ(r.HardFeature32, 0x45010021U);
                      }},
        TAcceptedCase{"esp_unknown_features_not_written", true, UnknownFeatures(),
                      [](TConfigInput& i) { i.BaudRate = Changed("115200"); }, C::ReservedInt9,
                      [](const TPramix_FlashVariables& r) {
                          // Unknown features are neither marked nor altered when a different item
                          // is edited, so the placeholder ones are not turned into apparent
                          // settings.
                          EXPECT_EQ(r.HardFeature32, 0xFFFFFFFFU);
                          // 115200 divided by 100.
                          EXPECT_EQ(r.ReservedInt9, 1152);
                      }},
        TAcceptedCase{"esp_unknown_features_mode_set_by_user", true, UnknownFeatures(),
                      [](TConfigInput& i) { i.PLVModeInterval = Changed("7f"); }, C::HardFeature,
                      [](const TPramix_FlashVariables& r) {
                          // A mode entered by the user is written even though the features are
                          // unknown. Only the top byte is replaced, so 0xFFFFFFFF becomes
                          // 0x7FFFFFFF, and the 16-bit value keeps its not-set mark.
                          EXPECT_EQ(r.HardFeature32, 0x7FFFFFFFU);
                          EXPECT_EQ(r.HardFeature, PramixHardFeatureNotSet);
                      }},
        TAcceptedCase{"esp_host_name", true, DeviceRecord(),
                      [](TConfigInput& i) { i.HostName = Changed("PLV2-07"); },
                      C::NickName | C::HardFeature,
                      [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.NickName, "PLV2-07"); }},
        TAcceptedCase{
            "esp_mode_and_special", true, DeviceRecord(),
            [](TConfigInput& i) {
                // Both settings go into the upper half of the same word: 5D into the top byte and
                // 2 into the next. From 0x45010061 this makes 0x5D020061, with the low 16 bits
                // kept.
                i.PLVModeInterval = Changed("5D");
                i.RefErrorSelection = {2, true};
            },
            C::HardFeature,
            [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.HardFeature32, 0x5D020061U); }},
        TAcceptedCase{"esp_baud_zero", true, UnknownFeatures(),
                      [](TConfigInput& i) { i.BaudRate = Changed("0"); }, C::ReservedInt9,
                      [](const TPramix_FlashVariables& r) { EXPECT_EQ(r.ReservedInt9, 0); }},
        TAcceptedCase{"esp_ppi_below_interval", true, UnknownFeatures(),
                      [](TConfigInput& i) {
                          // 999 is the largest offset that stays below the 1000 ms interval.
                          i.PPIIntervalIndex = {9, false};
                          i.PPIOffset = Changed("999");
                          // Offset, interval and this flag share the single PPI mark, so editing
                          // two of them still gives just C::PPI.
                          i.PPIUserDependent = {true, true};
                      },
                      C::PPI,
                      [](const TPramix_FlashVariables& r) {
                          EXPECT_EQ(r.PPIOffsetMs(), 999);
                          EXPECT_TRUE(r.PPIUserDependent());
                          EXPECT_EQ(r.PPIIntervalIndex(), 9);
                      }},
        TAcceptedCase{"esp_ppi_new_interval", true, UnknownFeatures(),
                      [](TConfigInput& i) {
                          // The offset text is empty here but not marked as edited, so it is not
                          // reported as missing.
                          i.PPIIntervalIndex = {13, true};
                      },
                      C::PPI,
                      [](const TPramix_FlashVariables& r) {
                          EXPECT_EQ(r.PPIIntervalIndex(), 13);
                          // The offset of 10 ms comes from the starting record and has to survive
                          // a change of the interval alone.
                          EXPECT_EQ(r.PPIOffsetMs(), 10);
                      }}),
    TCaseName());

// The IP mode is one bit within the feature word, and an unknown word gives no base to change it
// in. Unlike the mode byte, it is therefore refused.
TEST(ConfigInputIPMode, CannotBeChosenWhileTheFeaturesAreUnknown) {
    TConfigInput input;
    // Static is chosen, which matches the bit 6 already set in the all-ones word. The marked edit
    // is refused nevertheless, whichever mode it asks for.
    input.IPDynamic = {false, true};
    const TConfigInputResult result = ReadConfigInput(UnknownFeatures(), input, true, 0);
    EXPECT_EQ(result.Error, "Invalid input IP mode: hardware features unknown");
    EXPECT_EQ(result.FirstBadField, EConfigField::IPMode);
    // The result still carries a record after a refusal, and its feature word must not have been
    // touched.
    EXPECT_EQ(result.Record.HardFeature32, 0xFFFFFFFFU);
}

// The log writes one line on entry and one for each item taken from the input.
TEST(ConfigInputLog, NamesEachItemTaken) {
    TConfigInput input;
    input.IPAddress = Changed("10.0.0.2");
    input.CANTxID = Changed("7FF");
    const TCapturedLog log;
    ReadConfigInput(DeviceRecord(), input, false, log.ID());
    const std::string text = log.Text();
    // The line ends belong to the search: without one, the entry line would also be found as the
    // start of every item line. Note that the item name is CANTx, without the ID. The order of the
    // lines is not checked.
    for (const char* line : {"TMainForm.GetConfig\r\n", "TMainForm.GetConfig IPAddress\r\n",
                             "TMainForm.GetConfig CANTx\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Covers both directions: what ConfigInputOf shows for a record, and that reading the same values
// back as edits does not alter it.
TEST(ConfigInputOfRecord, ShowsTheRecordAsThePanelDoesAndTakesItBackUnchanged) {
    TPramix_FlashVariables record = DeviceRecord();
    // Bit 31 marks an extended ID. The transmit ID gets it and the receive ID does not, so both
    // states of the box are covered.
    record.CANTxID = static_cast<std::int32_t>(0x800007FFU);
    const TConfigInput input = ConfigInputOf(record);
    EXPECT_EQ(input.IPAddress.Text, "192.168.1.20");
    // IDs are shown with eight hex digits. Bit 31 is removed from the text and appears in the box
    // instead, so 0x800007FF is shown below as 000007FF with the box set.
    EXPECT_EQ(input.CANRxID.Text, "00000100");
    EXPECT_FALSE(input.CANRxExtended.Value);
    EXPECT_EQ(input.CANTxID.Text, "000007FF");
    EXPECT_TRUE(input.CANTxExtended.Value);
    EXPECT_EQ(input.BaudRate.Text, "9600");
    // The mode comes from the top byte of 0x45010061 and the special setting, checked next, from
    // the 01 below it.
    EXPECT_EQ(input.PLVModeInterval.Text, "45");
    EXPECT_EQ(input.RefErrorSelection.Value, 1);
    // Bit 6 of 0x61 is set, which means a static address, so the dynamic box is off.
    EXPECT_FALSE(input.IPDynamic.Value);
    EXPECT_EQ(input.PPIIntervalIndex.Value, 9);
    EXPECT_EQ(input.PPIOffset.Text, "10");
    // The host name has no item of its own in the record; it is shown from NickName and stored
    // there again.
    EXPECT_EQ(input.HostName.Text, "plv-old");

    // Every value marked changed as it is shown: the record comes back as it was.
    TConfigInput all = input;
    // The list holds pointers so that the loop marks the fields of all itself and not copies.
    // NickName is left out, since the read below is for an ESP, which takes the host name.
    for (TConfigText* text :
         {&all.IPAddress, &all.SubnetMask, &all.Gateway, &all.HostName, &all.CANRxID, &all.CANTxID,
          &all.BaudRate, &all.PLVModeInterval, &all.PPIOffset})
        text->Changed = true;
    all.IPDynamic.Changed = all.RefErrorSelection.Changed = all.PPIIntervalIndex.Changed = true;
    const TConfigInputResult result = ReadConfigInput(record, all, true, 0);
    // Stops here on a refusal, because the comparisons below mean little for input that was not
    // accepted.
    ASSERT_TRUE(result.Ok()) << result.Error;
    EXPECT_EQ(result.Record.IPAddressValue, record.IPAddressValue);
    // Bit 31 has to be put back from the box, as the text alone would give 0x7FF.
    EXPECT_EQ(result.Record.CANTxID, record.CANTxID);
    // The starting record never had these raw bytes filled in, so they are compared with the bytes
    // of 0x100 and not with the record.
    EXPECT_EQ(result.Record.CANRxIDRaw, (TPramix_Raw4{0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(result.Record.HardFeature32, record.HardFeature32);
    EXPECT_EQ(result.Record.ReservedInt9, record.ReservedInt9);
    EXPECT_EQ(result.Record.PPI, record.PPI);
    EXPECT_EQ(result.Record.NickName, record.NickName);
}

// The index is the position in the PPI interval list, and the times climb in steps of 1, 2 and 5.
TEST(PPIIntervals, FromOneMillisecondToTwentySeconds) {
    const std::uint32_t expected[] = {1,   2,   5,    10,   20,   50,    100,
                                      200, 500, 1000, 2000, 5000, 10000, 20000};
    // The limit of 14 has to match the length of the expected list. The index is turned into an
    // int for the message because a std::uint8_t would be printed as a character.
    for (std::uint8_t index = 0; index < 14; ++index)
        EXPECT_EQ(PPIIntervalMs(index), expected[index]) << int{index};
    // An index without a time gives 0. ReadConfigInput refuses such an index, as the case with 14
    // in the refusal table shows.
    EXPECT_EQ(PPIIntervalMs(14), 0U);
    EXPECT_EQ(PPIIntervalMs(15), 0U);
}

} // namespace
