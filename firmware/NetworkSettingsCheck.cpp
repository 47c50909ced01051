#include "firmware/NetworkSettingsCheck.h"

#include "base/IPv4Text.h"
#include "firmware/HardFeature.h"

#include <optional>

namespace {

// The numeric value of a valid address text.
std::optional<std::uint32_t> Number(const std::string& text) {
    if (!IsValidIPv4(text))
        return std::nullopt;
    return TextToIPNumber(text);
}

bool IsContiguous(std::uint32_t mask) {
    const std::uint32_t hosts = ~mask;
    return (hosts & (hosts + 1)) == 0;
}

std::string MaskNote(const std::string& mask) {
    return " (subnet mask " + mask + ")";
}

void CheckAddress(std::uint32_t address, const std::string& text, std::vector<std::string>& risks) {
    const auto risk = [&](const std::string& what) {
        risks.push_back("IP address " + text + " " + what);
    };
    if (address == 0)
        risk("is no address of a device");
    else if (address == 0xFFFFFFFFU)
        risk("is the broadcast address");
    else if ((address & 0xF0000000U) == 0xE0000000U)
        risk("is a multicast address");
}

// With a contiguous mask: the address is no host of its own subnet, the
// gateway is outside it.
void CheckSubnet(const TPramix_FlashVariables& record, std::uint32_t address, std::uint32_t mask,
                 std::vector<std::string>& risks) {
    const std::uint32_t hosts = ~mask;
    // Subnets of one or two addresses have no network or broadcast address.
    if (hosts > 1 && (address & hosts) == 0)
        risks.push_back("IP address " + record.IPAddress + " is the network address of its subnet" +
                        MaskNote(record.SubnetMask));
    else if (hosts > 1 && (address & hosts) == hosts)
        risks.push_back("IP address " + record.IPAddress +
                        " is the broadcast address of its subnet" + MaskNote(record.SubnetMask));
    const std::optional<std::uint32_t> gateway = Number(record.Gateway);
    const bool gatewaySet = gateway && *gateway != 0 && *gateway != 0xFFFFFFFFU;
    if (gatewaySet && (*gateway & mask) != (address & mask))
        risks.push_back("Standard gateway " + record.Gateway + " is outside the subnet of " +
                        record.IPAddress + MaskNote(record.SubnetMask));
}

} // namespace

std::vector<std::string> NetworkSettingRisks(const TPramix_FlashVariables& record, bool isESP) {
    std::vector<std::string> risks;
    const bool changed = record.IsChanged(PramixChanged::IPAddress) ||
                         record.IsChanged(PramixChanged::SubnetMask) ||
                         record.IsChanged(PramixChanged::Gateway) ||
                         (isESP && record.IsChanged(PramixChanged::HardFeature));
    if (!changed || (isESP && !HasStaticIP(record)))
        return risks;
    const std::optional<std::uint32_t> address = Number(record.IPAddress);
    const std::optional<std::uint32_t> mask = Number(record.SubnetMask);
    if (address)
        CheckAddress(*address, record.IPAddress, risks);
    if (mask && !IsContiguous(*mask))
        risks.push_back("Subnet mask " + record.SubnetMask + " is not contiguous");
    else if (address && mask && risks.empty())
        CheckSubnet(record, *address, *mask, risks);
    return risks;
}

std::string NetworkRiskQuestion(const std::vector<std::string>& risks) {
    std::string text;
    for (const std::string& risk : risks)
        text += risk + "\r\n";
    return text + "The device may not be reachable over the network with these settings.\r\n"
                  "Continue?";
}
