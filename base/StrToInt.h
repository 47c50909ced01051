#pragma once
// The standard text-to-integer conversion shared by the settings store, the
// address helpers and the configuration panel.
//
// Accepted: an optional "+" or "-", then either decimal digits or "$" followed
// by hexadecimal digits (either case). Nothing else may precede or follow, and
// the value must fit the result type.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throw EConvertError("\"<text>\" is an invalid integer") when `text` is no integer.
std::int32_t StrToInt(const std::string& text);
std::int64_t StrToInt64(const std::string& text);

// The same conversions without throwing; nullopt when `text` is no integer.
std::optional<std::int32_t> TryStrToInt(const std::string& text);
std::optional<std::int64_t> TryStrToInt64(const std::string& text);
