/*
 * Translates between the raw configuration bytes of a ColdFire device and the fields of a record.
 * Decoding checks the length once, then keeps each number and address both as raw bytes and as a
 * converted value. Encoding starts from the block that was read and overlays only the fields
 * flagged in Changed, so decoding, editing and encoding must work on the same record and block.
 * The remaining functions check or mask single parts of a block.
 */
#include "firmware/FlashBlockCF.h"

#include "firmware/HardFeature.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "base/IPv4Text.h"
#include "base/StrToInt.h"

#include <algorithm>

namespace {

using namespace PramixFlashCF;

// Does no range check: the caller must make sure that offset + N lies within the block.
template <std::size_t N>
std::array<std::uint8_t, N> RawAt(const std::string& block, std::size_t offset) {
    std::array<std::uint8_t, N> raw{};
    for (std::size_t i = 0; i < N; ++i)
        raw[i] = static_cast<std::uint8_t>(block[offset + i]);
    return raw;
}

// Shifts in one byte after the other, so 04 00 gives 1024. N may be at most 4, or the leading
// bytes would be shifted out.
template <std::size_t N> std::uint32_t BigEndian(const std::array<std::uint8_t, N>& raw) {
    std::uint32_t value = 0;
    for (std::uint8_t byte : raw)
        value = (value << 8) | byte;
    return value;
}

// The same bytes read as a little-endian number (the NVS value form).
std::int32_t LittleEndian(const TPramix_Raw4& raw) {
    return static_cast<std::int32_t>(SwapBytes32(BigEndian(raw)));
}

// Four FF bytes become an empty text, which EncodeAddressCF turns back into the same bytes.
std::string AddressText(const TPramix_Raw4& raw) {
    if (raw == TPramix_Raw4{0xFF, 0xFF, 0xFF, 0xFF})
        return {};
    return IPBytesToText(std::string(raw.begin(), raw.end()));
}

void DecodeAddress(const std::string& block, std::size_t offset, std::string& text,
                   TPramix_Raw4& raw, std::int32_t& value) {
    raw = RawAt<4>(block, offset);
    text = AddressText(raw);
    value = LittleEndian(raw);
}

// Overwrites as many bytes as it inserts, so the block keeps its length and later offsets stay
// right, as long as the field lies inside the block.
void Put(std::string& block, std::size_t offset, const std::string& bytes) {
    block.replace(offset, bytes.size(), bytes);
}

std::string BigEndian16(std::uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

} // namespace

bool DecodeFlashCF(TPramix_FlashVariables& record, const std::string& block) {
    if (block.size() < NetworkSize)
        return false;
    const std::string name = block.substr(NickName, NickNameSize);
    // The name ends at the first 00 or FF; without either, all 40 bytes are used. The explicit
    // length 2 is needed because the literal starts with a zero byte.
    record.NickName = name.substr(0, name.find_first_of(std::string("\x00\xFF", 2)));
    record.SerialNumberRaw = RawAt<4>(block, SerialNumber);
    record.SerialNumber = static_cast<std::int32_t>(BigEndian(record.SerialNumberRaw));
    DecodeAddress(block, IPAddress, record.IPAddress, record.IPAddressRaw, record.IPAddressValue);
    DecodeAddress(block, SubnetMask, record.SubnetMask, record.SubnetMaskRaw,
                  record.SubnetMaskValue);
    DecodeAddress(block, Gateway, record.Gateway, record.GatewayRaw, record.GatewayValue);
    record.TCPPortRaw = RawAt<2>(block, TCPPort);
    record.TCPPort = static_cast<std::uint16_t>(BigEndian(record.TCPPortRaw));
    // Only the value is corrected, while TCPPortRaw keeps the bytes that were read. The Changed
    // bit makes EncodeFlashCF write the new port.
    if (record.TCPPort != PramixDeviceTCPPort) {
        record.TCPPort = PramixDeviceTCPPort;
        record.Changed |= PramixChanged::TCPPort;
    }
    record.HardFeatureRaw = RawAt<2>(block, HardFeature);
    record.HardFeature = static_cast<std::uint16_t>(BigEndian(record.HardFeatureRaw));
    record.CANRxIDRaw = RawAt<4>(block, CANRxID);
    record.CANRxID = static_cast<std::int32_t>(BigEndian(record.CANRxIDRaw));
    record.CANTxIDRaw = RawAt<4>(block, CANTxID);
    record.CANTxID = static_cast<std::int32_t>(BigEndian(record.CANTxIDRaw));
    // With a 76-byte block the password members keep whatever the record held before.
    if (block.size() >= Size) {
        record.PasswordRaw = RawAt<4>(block, Password);
        record.Password = static_cast<std::int32_t>(BigEndian(record.PasswordRaw));
    }
    record.Valid = true;
    return true;
}

// "ABC" gives 41 42 43 00 and then 36 bytes FF. A name of exactly 40 bytes has no room for an end
// mark and gets none.
std::string EncodeNickNameCF(const std::string& nickName) {
    std::string bytes = nickName.substr(0, NickNameSize);
    if (!bytes.empty() && bytes.size() < NickNameSize && bytes.back() != '\0')
        bytes += '\0';
    bytes.resize(NickNameSize, '\xFF');
    return bytes;
}

std::string EncodeAddressCF(const std::string& text) {
    if (text.empty())
        return std::string(4, '\xFF');
    std::string bytes;
    // A conversion error is caught here, so a bad text gives the zero address below and does not
    // abort the encoding.
    try {
        bytes = TextToIPBytes(text);
    } catch (const EConvertError&) {
        bytes.clear();
    }
    return bytes.size() == 4 ? bytes : std::string(4, '\0');
}

std::string EncodeFlashCF(const TPramix_FlashVariables& record, const std::string& readBlock) {
    std::string block = readBlock.substr(0, Size);
    block.resize(Size, '\xFF');
    struct TField {
        std::uint16_t bit;
        std::size_t offset;
        std::string bytes;
    };
    const auto be32 = [](std::int32_t value) {
        return LongToBytesBE(static_cast<std::uint32_t>(value));
    };
    // Every field is encoded, changed or not, but only flagged ones reach the block. A new field
    // needs its bit, offset and bytes here to be written.
    const TField fields[] = {
        {PramixChanged::NickName, NickName, EncodeNickNameCF(record.NickName)},
        {PramixChanged::SerialNumber, SerialNumber, be32(record.SerialNumber)},
        {PramixChanged::IPAddress, IPAddress, EncodeAddressCF(record.IPAddress)},
        {PramixChanged::SubnetMask, SubnetMask, EncodeAddressCF(record.SubnetMask)},
        {PramixChanged::Gateway, Gateway, EncodeAddressCF(record.Gateway)},
        {PramixChanged::TCPPort, TCPPort, BigEndian16(record.TCPPort)},
        {PramixChanged::HardFeature, HardFeature, BigEndian16(record.HardFeature)},
        {PramixChanged::CANRxID, CANRxID, be32(record.CANRxID)},
        {PramixChanged::CANTxID, CANTxID, be32(record.CANTxID)},
        {PramixChanged::Password, Password, be32(record.Password)},
    };
    for (const TField& field : fields)
        if (record.IsChanged(field.bit))
            Put(block, field.offset, field.bytes);
    return block;
}

std::uint16_t FlashCFHardFeature(const std::string& block) {
    return static_cast<std::uint16_t>(BigEndian(RawAt<2>(block, HardFeature)));
}

// Changes only the block in memory; the caller has to write it for the device to see the new code.
bool CheckFlashCFHardFeature(std::string& block) {
    if (IsValidHardFeature(FlashCFHardFeature(block)))
        return true;
    Put(block, HardFeature, BigEndian16(PramixHardFeatureNotSet));
    return false;
}

std::string FlashCFDumpText(const std::string& block) {
    // Up to 76 bytes there is no password to hide. Longer blocks are dumped in two parts around
    // the placeholder.
    if (block.size() <= Password)
        return StrToHex(block);
    const std::string rest = block.size() > Size ? block.substr(Size) : std::string();
    return StrToHex(block.substr(0, Password)) + PramixPasswordPlaceholder + StrToHex(rest);
}

// The count 5 keeps the zero byte in the search set; without it the text would end after the
// colon. An empty name is valid.
bool IsValidNickNameCF(const std::string& nickName) {
    return nickName.size() <= NickNameSize &&
           nickName.find_first_of(std::string(",.:\x00\xFF", 5)) == std::string::npos;
}
