#include "app/FwResultWriter.h"

#include <array>
#include <charconv>
#include <cmath>

TFwResultWriter::TFwResultWriter(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        FValues[key] = nullptr;
}

void TFwResultWriter::Text(const std::string& key, const std::string& value) {
    FValues[key] = value;
}

void TFwResultWriter::KnownText(const std::string& key, const std::string& value) {
    if (value.empty())
        Null(key);
    else
        Text(key, value);
}

void TFwResultWriter::Number(const std::string& key, std::int64_t value) {
    FValues[key] = value;
}

void TFwResultWriter::Number(const std::string& key, std::optional<std::int64_t> value) {
    if (value)
        Number(key, *value);
    else
        Null(key);
}

void TFwResultWriter::Seconds(const std::string& key, double value) {
    FValues[key] = std::round(value * 1000) / 1000;
}

void TFwResultWriter::Flag(const std::string& key, bool value) {
    FValues[key] = value;
}

void TFwResultWriter::List(const std::string& key, const std::vector<std::string>& values) {
    FValues[key] = values;
}

void TFwResultWriter::Null(const std::string& key) {
    FValues[key] = nullptr;
}

void TFwResultWriter::Value(const std::string& key, const nlohmann::ordered_json& value) {
    FValues[key] = value;
}

std::string TFwResultWriter::Json() const {
    return FValues.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {
std::string PlainValue(const nlohmann::ordered_json& value) {
    if (value.is_null())
        return "";
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "yes" : "no";
    if (value.is_number_float()) {
        // to_chars: a "." whatever the locale.
        std::array<char, 32> buffer{};
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       value.get<double>(), std::chars_format::fixed, 3)
                             .ptr;
        return std::string(buffer.data(), end);
    }
    if (value.is_array()) {
        std::string text;
        for (const auto& item : value)
            text += (text.empty() ? "" : ", ") + PlainValue(item);
        return text;
    }
    return value.dump();
}
} // namespace

std::string TFwResultWriter::Plain() const {
    std::string text;
    for (const auto& [key, value] : FValues.items())
        text += key + ": " + PlainValue(value) + "\n";
    return text;
}
