/*
 * Translates between the configuration record and the numbered integer and string items of an ESP
 * device. For a write, NVSWritePlan walks the item table, keeps the entries whose Changed bit is
 * set, fetches each value from the record and pairs the finished command with its log line. For a
 * read, the read commands ask for one item each, and ApplyNVSInteger puts an integer answer into
 * the record. The functions only build bytes and text or fill the record they are given; sending
 * is left to the caller. The one piece of shared state is the constant item table.
 */
#include "firmware/FlashItemsESP.h"

#include "firmware/FlashBlockCF.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "base/IPv4Text.h"

#include <algorithm>

namespace {

constexpr std::uint8_t PasswordItem = 1;
constexpr std::uint8_t NickNameItem = 0;
constexpr std::uint8_t LastIntegerItem = 10;
constexpr std::size_t HostNameSize = 40;

std::string Command(char operation, TNVSKind kind, std::uint8_t number) {
    // The braces build the string from a list of characters, so a zero byte counts like any other:
    // reading integer item 0 gives the four bytes 85 45 69 00. Building it from a C string would
    // end at that zero.
    return {'\x85', operation, static_cast<char>(kind), static_cast<char>(number)};
}

std::string LittleEndian32(std::int32_t value) {
    // The shifts work on the unsigned form, so a negative value gives its two's complement bytes:
    // -2 becomes FE FF FF FF, and 1000 (0x3E8) becomes E8 03 00 00.
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string ValueText(std::uint8_t number, std::int32_t value) {
    // The number is compared as an integer item number. String item 1 is a different item and must
    // not be passed through here.
    return number == PasswordItem ? PramixPasswordPlaceholder
                                  : IntToHex(static_cast<std::uint32_t>(value), 8);
}

// An address item: the number in memory order gives the text (empty for -1)
// and the raw bytes in dotted order.
void SetAddress(std::int32_t value, std::string& text, TPramix_Raw4& raw, std::int32_t& field) {
    field = value;
    const auto v = static_cast<std::uint32_t>(value);
    text = value == -1 ? std::string() : IPValueToText(v);
    raw = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

TPramix_Raw4 BigEndianRaw(std::int32_t value) {
    return RawBE32(static_cast<std::uint32_t>(value));
}

} // namespace

const std::vector<TNVSItem>& NVSItemsInWriteOrder() {
    using enum TNVSKind;
    namespace C = PramixChanged;
    // The position in this list sets the sending order, not Number: the nick name goes out between
    // integer items 7 and 8. A new integer item also needs a case in NVSIntegerOf and
    // ApplyNVSInteger, and LastIntegerItem must cover it or it is never in the read order.
    static const std::vector<TNVSItem> items = {
        {Integer, 0, C::SerialNumber, "Writing SerialNumber failed", false, "SerialNumber"},
        {Integer, 1, C::Password, "Writing Password failed", true, "Password"},
        {Integer, 2, C::IPAddress, "Writing IP configuration failed", false, "IPAddress"},
        {Integer, 3, C::SubnetMask, "Writing IP configuration failed", false, "SubnetMask"},
        {Integer, 4, C::Gateway, "Writing IP configuration failed", false, "Gateway"},
        {Integer, 5, C::HardFeature, "Writing hardware features failed", false, "HardFeature32"},
        {Integer, 6, C::CANTxID, "Writing CAN ID failed", false, "CANTxID"},
        {Integer, 7, C::CANRxID, "Writing CAN ID failed", false, "CANRxID"},
        {String, 0, C::NickName, "Writing nick name failed", false, "NickName"},
        {Integer, 8, C::CustomerID, "Writing Customer ID failed", false, "CustomerID"},
        {Integer, 9, C::ReservedInt9, "Writing ReservedInt9 failed", false, "ReservedInt9"},
        {String, 1, C::ReservedString1, "Writing ReservedString1 failed", false, "ReservedString1"},
        {Integer, 10, C::PPI, "Writing PPI failed", false, "PPI"},
    };
    return items;
}

std::vector<std::uint8_t> NVSIntegerReadOrder(bool overUsb) {
    std::vector<std::uint8_t> order;
    for (std::uint8_t number = 0; number <= LastIntegerItem; ++number)
        if (overUsb || number != PasswordItem)
            order.push_back(number);
    return order;
}

std::string NVSReadIntegerCmd(std::uint8_t number) {
    return Command('\x45', TNVSKind::Integer, number);
}

std::string NVSReadStringCmd(std::uint8_t number) {
    return Command('\x45', TNVSKind::String, number);
}

std::string NVSWriteIntegerCmd(std::uint8_t number, std::int32_t value) {
    // The result has eight bytes: item 6 with value 1 is 85 25 69 06 01 00 00 00.
    return Command('\x25', TNVSKind::Integer, number) + LittleEndian32(value);
}

std::string NVSWriteStringCmd(std::uint8_t number, const std::string& text) {
    // The text follows the four command bytes as it is, with no length and no added terminator, so
    // a zero byte inside it is sent too.
    return Command('\x25', TNVSKind::String, number) + text;
}

std::string NVSClearCmd() {
    return {'\x85', '\x24'};
}

std::int32_t NVSIntegerOf(const TPramix_FlashVariables& record, std::uint8_t number) {
    switch (number) {
    case 0:
        return record.SerialNumber;
    case 1:
        return record.Password;
    case 2:
        return record.IPAddressValue;
    case 3:
        return record.SubnetMaskValue;
    case 4:
        return record.GatewayValue;
    case 5:
        return static_cast<std::int32_t>(record.HardFeature32);
    case 6:
        return record.CANTxID;
    case 7:
        return record.CANRxID;
    case 8:
        return record.CustomerID;
    case 9:
        return record.ReservedInt9;
    case 10:
        return static_cast<std::int32_t>(record.PPI);
    default:
        // A stored -1 looks the same as this result, so a caller can't use it to detect an unknown
        // number.
        return -1; // no such item
    }
}

// Changed is left alone, so values read from a device do not count as edits by the user and are
// not planned for writing. An unknown number leaves the record as it was.
void ApplyNVSInteger(TPramix_FlashVariables& record, std::uint8_t number, std::int32_t value) {
    switch (number) {
    case 0:
        record.SerialNumber = value;
        record.SerialNumberRaw = BigEndianRaw(value);
        break;
    case 1:
        record.Password = value;
        record.PasswordRaw = BigEndianRaw(value);
        break;
    case 2:
        SetAddress(value, record.IPAddress, record.IPAddressRaw, record.IPAddressValue);
        break;
    case 3:
        SetAddress(value, record.SubnetMask, record.SubnetMaskRaw, record.SubnetMaskValue);
        break;
    case 4:
        SetAddress(value, record.Gateway, record.GatewayRaw, record.GatewayValue);
        break;
    case 5:
        record.HardFeature32 = static_cast<std::uint32_t>(value);
        // The steps build on each other: the word gives the 16-bit code, and the code gives the
        // raw bytes. 0x7F010005 leads to HardFeature 0x0005 and raw 00 05; a word of -1 leads to
        // 0xFFFF, which is "not set".
        record.HardFeature = static_cast<std::uint16_t>(record.HardFeature32);
        record.HardFeatureRaw = RawBE16(record.HardFeature);
        break;
    case 6:
        record.CANTxID = value;
        record.CANTxIDRaw = BigEndianRaw(value);
        break;
    case 7:
        record.CANRxID = value;
        record.CANRxIDRaw = BigEndianRaw(value);
        break;
    case 8:
        record.CustomerID = value;
        break;
    case 9:
        record.ReservedInt9 = value;
        break;
    case 10:
        record.PPI = static_cast<std::uint32_t>(value);
        break;
    default:
        break;
    }
}

std::string NVSStringValue(const std::string& text) {
    // The empty test must come first because text[0] is read next. Only a leading zero byte
    // matters here; one further on stays in the text.
    return !text.empty() && text[0] == '\0' ? std::string() : text;
}

std::string NVSNickName(const std::string& text) {
    const std::string value = NVSStringValue(text);
    // Without a zero byte find returns npos, and substr then keeps the whole text.
    return value.substr(0, value.find('\0'));
}

std::string NVSStringOf(const TPramix_FlashVariables& record, std::uint8_t number) {
    // Every number other than 0 ends up here, so the caller must pass a valid string item number.
    if (number != NickNameItem)
        return record.ReservedString1;
    // NVSNickName turns this single zero byte back into an empty name when it is read again.
    return record.NickName.empty() ? std::string(1, '\0') : record.NickName;
}

// The plan is empty when no Changed bit matches. ClearAll is not looked at here.
std::vector<TNVSWrite> NVSWritePlan(const TPramix_FlashVariables& record, bool overUsb) {
    std::vector<TNVSWrite> plan;
    for (const TNVSItem& item : NVSItemsInWriteOrder()) {
        if (!record.IsChanged(item.ChangedBit) || (item.UsbOnly && !overUsb))
            continue;
        if (item.Kind == TNVSKind::Integer) {
            const std::int32_t value = NVSIntegerOf(record, item.Number);
            // The table entry is copied into the plan, so each write carries its own failure
            // message and field name.
            plan.push_back({item, NVSWriteIntegerCmd(item.Number, value),
                            NVSWriteIntegerLogText(item.Number, value)});
        } else {
            const std::string text = NVSStringOf(record, item.Number);
            plan.push_back({item, NVSWriteStringCmd(item.Number, text),
                            NVSWriteStringLogText(item.Number, text)});
        }
    }
    return plan;
}

std::string NVSReadIntegerLogText(std::uint8_t number, std::int32_t value) {
    return "TPramixFirmwareClass.NVSReadInteger=" + ValueText(number, value);
}

std::string NVSWriteIntegerLogText(std::uint8_t number, std::int32_t value) {
    return "TPramixFirmwareClass.NVSWriteInteger nr=" + std::to_string(number) +
           " data=" + ValueText(number, value);
}

std::string NVSWriteStringLogText(std::uint8_t number, const std::string& text) {
    return "TPramixFirmwareClass.NVSWriteString nr=" + std::to_string(number) + " data=" + text;
}

bool IsValidHostNameESP(const std::string& hostName) {
    // The limit counts bytes: 40 pass and 41 fail. An empty name passes too, since all_of is true
    // for an empty range, so a caller that needs a name must test for that itself.
    return hostName.size() <= HostNameSize &&
           std::all_of(hostName.begin(), hostName.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
           });
}
