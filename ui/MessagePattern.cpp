#include "ui/MessagePattern.h"

namespace {

bool IsPlace(const std::string& pattern, std::size_t at) {
    return at + 1 < pattern.size() && pattern[at] == '%' && pattern[at + 1] >= '1' &&
           pattern[at + 1] <= '9';
}

// Matches text[t..] against pattern[p..]; parts are filled by place number.
// Backtracks over the length of each place; patterns have few places.
bool MatchFrom(const std::string& text, std::size_t t, const std::string& pattern, std::size_t p,
               std::vector<std::string>& parts) {
    while (p < pattern.size() && !IsPlace(pattern, p)) {
        if (t >= text.size() || text[t] != pattern[p])
            return false;
        ++t;
        ++p;
    }
    if (p == pattern.size())
        return t == text.size();
    const auto place = static_cast<std::size_t>(pattern[p + 1] - '1');
    if (parts.size() <= place)
        parts.resize(place + 1);
    for (std::size_t end = t + 1; end <= text.size(); ++end) {
        parts[place] = text.substr(t, end - t);
        if (MatchFrom(text, end, pattern, p + 2, parts))
            return true;
    }
    return false;
}

} // namespace

std::optional<TMessageMatch> MatchMessage(const std::string& text,
                                          const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        std::vector<std::string> parts;
        if (MatchFrom(text, 0, pattern, 0, parts))
            return TMessageMatch{pattern, std::move(parts)};
    }
    return std::nullopt;
}

std::string FillPattern(const std::string& pattern, const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (IsPlace(pattern, i)) {
            const auto place = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (place < parts.size()) {
                text += parts[place];
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}
