/*
 * Builds one answer in two forms at once: each value is turned into text and passed to Add, which
 * appends it to the JSON members and to the plain lines, so both keep the same entries in the same
 * order. Strings and keys are quoted through JsonText, while numbers enter the JSON bare.
 */
#include "app/FwResultWriter.h"

#include "base/HexText.h"

#include <array>
#include <charconv>

void TFwResultWriter::Text(const std::string& key, const std::string& value) {
    Add(key, JsonText(value), value);
}

void TFwResultWriter::Number(const std::string& key, std::int64_t value) {
    Add(key, std::to_string(value), std::to_string(value));
}

void TFwResultWriter::Decimal(const std::string& key, double value) {
    // to_chars: a "." whatever the locale.
    std::array<char, 32> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, 3)
                         .ptr;
    const std::string text(buffer.data(), end);
    Add(key, text, text);
}

void TFwResultWriter::Add(const std::string& key, const std::string& json,
                          const std::string& plain) {
    FJson += (FJson.empty() ? "" : ",") + JsonText(key) + ":" + json;
    FPlain += key + ": " + plain + "\n";
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character; unsigned, it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (byte < 0x20)
            out += "\\u00" + IntToHex(byte, 2);
        else
            out += c;
    }
    return out + "\"";
}
