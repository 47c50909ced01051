#pragma once
// The lists that the settings keep as a count and numbered entries
// ("FileCount=2", "File_0=...", "File_1=..."), and the remembered hosts, each
// stored with its last address under its own name.

#include "base/AppSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// The non-empty entries "<prefix>0" .. "<prefix><count - 1>" in index order;
// for an index named twice the first line counts, as for every lookup. Takes
// one pass over the lines whatever the count, and adds no line to the store.
std::vector<std::string> ReadSettingsList(const TAppSettings& settings, const std::string& prefix,
                                          std::int32_t count);

// Writes the count and the entries. Entries of a longer earlier list stay in
// the store; the count makes them unused.
void WriteSettingsList(TAppSettings& settings, const std::string& countKey,
                       const std::string& prefix, const std::vector<std::string>& values);

struct TRememberedHost {
    std::string Host;
    std::string Address;
};

// `addresses[i]` is the address found for `hosts[i]`, empty when the host did
// not resolve (a missing element counts as empty). Stores the address of each
// resolved host under its name and returns those hosts in order; removes the
// stored address of the others (only the key of that very name, never longer
// names that start with it).
std::vector<TRememberedHost> KeepResolvedHosts(TAppSettings& settings,
                                               const std::vector<std::string>& hosts,
                                               const std::vector<std::string>& addresses);
