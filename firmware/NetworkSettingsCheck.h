#pragma once
// Network settings that pass the checks of the panel yet would cut the device
// off the network: an address no single device can have, the network or
// broadcast address of the device's own subnet, a subnet mask whose ones are
// not contiguous, a gateway outside the subnet. Both front ends ask before
// they write such settings.

#include "firmware/FlashVariables.h"

#include <string>
#include <vector>

// The risks of the address, subnet mask and gateway that `record` would
// write; none when it changes none of the three, and none for an ESP device
// that takes its address from DHCP. A gateway 0.0.0.0 or 255.255.255.255 (erased) means "no
// gateway".
// Each names its setting and value ("Subnet mask 255.0.255.0 is not
// contiguous").
std::vector<std::string> NetworkSettingRisks(const TPramix_FlashVariables& record, bool isESP);

// The question that names every risk, one line each, and asks to go on.
std::string NetworkRiskQuestion(const std::vector<std::string>& risks);
