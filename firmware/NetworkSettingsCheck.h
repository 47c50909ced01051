#pragma once
// Network settings that pass the checks of the panel yet would cut the device
// off the network: an address no single device can have, the network or
// broadcast address of the device's own subnet, a subnet mask whose ones are
// not contiguous, a gateway outside the subnet. Both front ends ask before
// they write such settings.

#include "firmware/ConfigInput.h"
#include "firmware/FlashVariables.h"

#include <string>
#include <vector>

struct TNetworkSettingRisk {
    EConfigField Field = EConfigField::None; // the setting named
    std::string Text;
};

// The risks of the address, subnet mask and gateway that `record` would
// write; none when it changes none of the three, and none for an ESP device
// that takes its address from DHCP. A gateway 0.0.0.0 or 255.255.255.255 (erased) means "no
// gateway".
std::vector<TNetworkSettingRisk> NetworkSettingRisks(const TPramix_FlashVariables& record,
                                                     bool isESP);

// The question that names every risk, one line each, and asks to go on.
std::string NetworkRiskQuestion(const std::vector<TNetworkSettingRisk>& risks);
