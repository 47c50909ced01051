#pragma once
// One answer of pramix-fw: named values in the order they were added, as a
// JSON object or as "key: value" lines.

#include <cstdint>
#include <string>

class TFwResultWriter {
public:
    void Text(const std::string& key, const std::string& value);
    void Number(const std::string& key, std::int64_t value);
    // A number with three decimals.
    void Decimal(const std::string& key, double value);
    std::string Json() const { return "{" + FJson + "}"; }
    const std::string& Plain() const { return FPlain; }

private:
    void Add(const std::string& key, const std::string& json, const std::string& plain);
    std::string FJson;
    std::string FPlain;
};

// `text` as a JSON string, quoted, with quotes, backslashes and control
// characters escaped.
std::string JsonText(const std::string& text);
