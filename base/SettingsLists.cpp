/*
 * Stores lists in flat key=value settings, one key per item made of a prefix and a zero-based
 * index, and updates remembered host addresses. Reading scans the lines once and sorts by index,
 * so neither the order of the lines nor a large count matters.
 */
#include "base/SettingsLists.h"

#include "base/TextHelpers.h"

#include <map>
#include <string_view>

namespace {

// The index that `digits` names as std::to_string would write it (no sign, no
// leading zero), when it is below `count`; otherwise -1.
std::int64_t ListIndex(std::string_view digits, std::int32_t count) {
    // Ten digits hold any 32-bit index and cannot overflow the 64-bit sum below.
    constexpr std::size_t MaxDigits = 10;
    if (digits.empty() || digits.size() > MaxDigits || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    std::int64_t index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        index = index * 10 + (c - '0');
    }
    return index < count ? index : -1;
}

} // namespace

// Gaps and empty values are skipped, so a position in the result may differ from the index in the
// key. With prefix "Host" and count 3, the lines "Host2=b", "Host0=a", "Host2=c" give "a", "b".
std::vector<std::string> ReadSettingsList(const TAppSettings& settings, const std::string& prefix,
                                          std::int32_t count) {
    std::map<std::int64_t, std::string> entries;
    for (const std::string& line : settings.Lines()) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq < prefix.size())
            continue;
        const std::string_view name = std::string_view(line).substr(0, eq);
        if (!SameTextNoCase(name.substr(0, prefix.size()), prefix))
            continue;
        const std::int64_t index = ListIndex(name.substr(prefix.size()), count);
        // The first line for an index wins, even when its value is empty. The value runs from the
        // first '=' and may contain more of them.
        if (index >= 0)
            entries.try_emplace(index, line.substr(eq + 1));
    }
    std::vector<std::string> values;
    for (auto& [index, value] : entries) {
        if (!value.empty())
            values.push_back(std::move(value));
    }
    return values;
}

void WriteSettingsList(TAppSettings& settings, const std::string& countKey,
                       const std::string& prefix, const std::vector<std::string>& values) {
    // Items of a longer earlier list are not deleted here; reading with the stored count ignores
    // them.
    settings.WriteInteger(countKey, static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        settings.WriteString(prefix + std::to_string(i), values[i]);
}

std::vector<TRememberedHost> KeepResolvedHosts(TAppSettings& settings,
                                               const std::vector<std::string>& hosts,
                                               const std::vector<std::string>& addresses) {
    std::vector<TRememberedHost> kept;
    std::vector<std::string> unresolved;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // Addresses pair with hosts by position; a missing one counts as unresolved, like an empty
        // one.
        const std::string address = i < addresses.size() ? addresses[i] : std::string();
        if (address.empty()) {
            unresolved.push_back(hosts[i]);
            continue;
        }
        settings.WriteString(hosts[i], address);
        kept.push_back({hosts[i], address});
    }
    // The host name itself is the key, so this forgets the stored address of hosts that did not
    // resolve.
    settings.DeleteKeys(unresolved);
    return kept;
}
