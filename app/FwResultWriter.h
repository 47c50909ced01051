#pragma once
// One answer of pramix-fw: named values in a fixed order, as one line of JSON
// or as "key: value" lines. The keys an answer always carries are given when
// it is made, each null until it is set, so that every answer of a command has
// the same keys whatever the outcome. Texts that are not UTF-8 (a device's
// bytes) are written with the replacement character instead of failing.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TFwResultWriter {
public:
    explicit TFwResultWriter(const std::vector<std::string>& keys = {});

    void Text(const std::string& key, const std::string& value);
    // Null when empty.
    void KnownText(const std::string& key, const std::string& value);
    void Number(const std::string& key, std::int64_t value);
    // Null when none.
    void Number(const std::string& key, std::optional<std::int64_t> value);
    // A number of seconds, rounded to milliseconds.
    void Seconds(const std::string& key, double value);
    void Flag(const std::string& key, bool value);
    void List(const std::string& key, const std::vector<std::string>& values);
    void Null(const std::string& key);
    // A value as another answer holds it.
    void Value(const std::string& key, const nlohmann::ordered_json& value);

    // One line, without the line end.
    std::string Json() const;
    // One "key: value" line per key: a flag as "yes" or "no", a list with
    // ", " between its entries, null as nothing.
    std::string Plain() const;
    const nlohmann::ordered_json& Values() const { return FValues; }

private:
    nlohmann::ordered_json FValues = nlohmann::ordered_json::object();
};
