// Network settings that would cut a device off the network, as a table: the
// record's address, mask and gateway, what was changed, and the settings
// named.

#include "firmware/NetworkSettingsCheck.h"

#include "device/CaseName.h"
#include "firmware/HardFeature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// One record and the risks it must give. Address, mask and gateway are dotted text, as the record
// itself holds them.
struct TRiskCase {
    std::string name;
    std::string address;
    std::string mask;
    std::string gateway;
    // Bits of PramixChanged that decide whether the settings are looked at. With NickName alone, a
    // zero address, a broken mask and a foreign gateway give no risk. A change of one network
    // setting also brings in the others: a new address can leave an unchanged gateway outside the
    // subnet.
    std::uint16_t changed;
    bool isESP;
    bool staticIP; // ESP: the static-IP feature bit
    // The texts of the risks, in order; empty: none.
    std::vector<std::string> risks;
};

class NetworkSettingsCheck : public testing::TestWithParam<TRiskCase> {};

TEST_P(NetworkSettingsCheck, NameTheSettingsThatCutTheDeviceOff) {
    const TRiskCase& c = GetParam();
    TPramix_FlashVariables record;
    record.IPAddress = c.address;
    record.SubnetMask = c.mask;
    record.Gateway = c.gateway;
    record.Changed = c.changed;
    // The conditional takes in the whole of StaticIP | 1, so bit 0 is set in both branches and
    // only the static-IP bit differs between the cases.
    SetHardFeature(record, c.staticIP ? PramixHardFeatureBit::StaticIP | 1 : 1);
    // Set again after SetHardFeature, so that the check sees exactly the changes of the case, even
    // if the setter marks one of its own.
    record.Changed = c.changed;
    // Compares the whole list, so a missing risk, an additional one or another order fails the
    // case.
    EXPECT_EQ(NetworkSettingRisks(record, c.isESP), c.risks);
}

namespace C = PramixChanged;
const std::string Mask24 = " (subnet mask 255.255.255.0)";

INSTANTIATE_TEST_SUITE_P(
    Settings, NetworkSettingsCheck,
    testing::Values(
        TRiskCase{"host_of_its_subnet",
                  "192.168.1.20",
                  "255.255.255.0",
                  "192.168.1.1",
                  C::IPAddress,
                  false,
                  true,
                  {}},
        TRiskCase{
            "no_gateway", "192.168.1.20", "255.255.255.0", "0.0.0.0", C::Gateway, false, true, {}},
        TRiskCase{"gateway_erased",
                  "192.168.1.20",
                  "255.255.255.0",
                  "255.255.255.255",
                  C::IPAddress,
                  false,
                  true,
                  {}},
        TRiskCase{"nothing_of_the_network_changed",
                  "0.0.0.0",
                  "255.0.255.0",
                  "1.2.3.4",
                  C::NickName,
                  false,
                  true,
                  {}},
        TRiskCase{"zero_address",
                  "0.0.0.0",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {"IP address 0.0.0.0 is no address of a device"}},
        TRiskCase{"broadcast_address",
                  "255.255.255.255",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {"IP address 255.255.255.255 is the broadcast address"}},
        TRiskCase{"multicast_low",
                  "224.0.0.1",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {"IP address 224.0.0.1 is a multicast address"}},
        TRiskCase{"multicast_high",
                  "239.255.255.250",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {"IP address 239.255.255.250 is a multicast address"}},
        TRiskCase{"below_multicast",
                  "223.255.255.1",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {}},
        TRiskCase{"network_address",
                  "192.168.1.0",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {"IP address 192.168.1.0 is the network address of its subnet" + Mask24}},
        TRiskCase{"broadcast_of_its_subnet",
                  "192.168.1.255",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {"IP address 192.168.1.255 is the broadcast address of its subnet" + Mask24}},
        TRiskCase{"broadcast_after_a_mask_change",
                  "10.1.255.255",
                  "255.255.0.0",
                  "0.0.0.0",
                  C::SubnetMask,
                  false,
                  true,
                  {"IP address 10.1.255.255 is the broadcast address of its subnet (subnet mask "
                   "255.255.0.0)"}},
        TRiskCase{"two_address_subnet",
                  "10.0.0.0",
                  "255.255.255.254",
                  "0.0.0.0",
                  C::IPAddress,
                  false,
                  true,
                  {}},
        TRiskCase{"single_address_subnet",
                  "10.0.0.7",
                  "255.255.255.255",
                  "0.0.0.0",
                  C::SubnetMask,
                  false,
                  true,
                  {}},
        TRiskCase{"mask_not_contiguous",
                  "192.168.1.20",
                  "255.0.255.0",
                  "0.0.0.0",
                  C::SubnetMask,
                  false,
                  true,
                  {"Subnet mask 255.0.255.0 is not contiguous"}},
        TRiskCase{"mask_with_a_hole_at_the_end",
                  "192.168.1.20",
                  "255.255.255.253",
                  "0.0.0.0",
                  C::SubnetMask,
                  false,
                  true,
                  {"Subnet mask 255.255.255.253 is not contiguous"}},
        TRiskCase{"gateway_outside",
                  "192.168.1.20",
                  "255.255.255.0",
                  "192.168.2.1",
                  C::Gateway,
                  false,
                  true,
                  {"Standard gateway 192.168.2.1 is outside the subnet of 192.168.1.20" + Mask24}},
        TRiskCase{"gateway_outside_after_an_address_change",
                  "10.0.0.5",
                  "255.255.255.0",
                  "192.168.1.1",
                  C::IPAddress,
                  false,
                  true,
                  {"Standard gateway 192.168.1.1 is outside the subnet of 10.0.0.5" + Mask24}},
        TRiskCase{"esp_static",
                  "192.168.1.0",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::HardFeature,
                  true,
                  true,
                  {"IP address 192.168.1.0 is the network address of its subnet" + Mask24}},
        TRiskCase{"esp_from_dhcp",
                  "192.168.1.0",
                  "255.255.255.0",
                  "0.0.0.0",
                  C::IPAddress,
                  true,
                  false,
                  {}}),
    TCaseName());

// Each risk gets a line of its own in the order given, followed by the warning and the question.
// The lines are parted by \r\n, and none follows the final question.
TEST(NetworkRiskQuestion, NamesEveryRiskAndAsks) {
    EXPECT_EQ(NetworkRiskQuestion({"IP address 0.0.0.0 is no address of a device",
                                   "Subnet mask 255.0.255.0 is not contiguous"}),
              "IP address 0.0.0.0 is no address of a device\r\n"
              "Subnet mask 255.0.255.0 is not contiguous\r\n"
              "The device may not be reachable over the network with these settings.\r\n"
              "Continue?");
}

} // namespace
