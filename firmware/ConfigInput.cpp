#include "firmware/ConfigInput.h"

#include "base/ByteOrder.h"
#include "base/HexText.h"
#include "base/IPv4Text.h"
#include "firmware/FlashBlockCF.h"
#include "firmware/HardFeature.h"
#include "firmware/InputFilter.h"

#include <array>
#include <optional>
#include <utility>

// The ColdFire block holds a name of the panel's length.
static_assert(PramixNameMaxLength == PramixFlashCF::NickNameSize);

namespace {

// Digits only, as the panel's filters let them in, up to `maxDigits`.
std::optional<std::uint32_t> NumberText(const std::string& text, bool hex, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits ||
        !IsFilteredText(hex ? EInputFilter::Hex : EInputFilter::Digits, text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFU)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> HexText(const std::string& text) {
    return NumberText(text, true, 8);
}

std::optional<std::uint32_t> DecimalText(const std::string& text) {
    return NumberText(text, false, 10);
}

TPramix_Raw4 BigEndianRaw(std::uint32_t value) {
    return RawBE32(value);
}

// Collects the messages of failed checks and the first bad control.
class TConfigReader {
public:
    TConfigReader(const TPramix_FlashVariables& current, TLogID log) : FLog(log) {
        FResult.Record = current;
        FResult.Record.Changed = 0;
    }

    TPramix_FlashVariables& Record() { return FResult.Record; }
    TConfigInputResult Take() { return std::move(FResult); }
    TLogID LogID() const { return FLog; }

    void Fail(EConfigField field, const std::string& message) {
        if (!FResult.Error.empty())
            FResult.Error += ", ";
        FResult.Error += message;
        if (FResult.FirstBadField == EConfigField::None)
            FResult.FirstBadField = field;
    }

    // "Missing input NAME" for an empty text, else "Invalid input NAME: text".
    void FailInput(EConfigField field, const std::string& name, const std::string& text) {
        Fail(field, text.empty() ? "Missing input " + name : "Invalid input " + name + ": " + text);
    }

    void Mark(std::uint16_t bit, const std::string& logText) {
        FResult.Record.Changed |= bit;
        Log(FLog, "TMainForm.GetConfig " + logText);
    }

    void Address(const TConfigText& input, EConfigField field, const std::string& name,
                 std::uint16_t bit, const std::string& logName, std::string& text,
                 TPramix_Raw4& raw, std::int32_t& value) {
        if (!input.Changed)
            return;
        if (input.Text.size() > PramixIPv4TextMaxLength || !IsValidIPv4(input.Text)) {
            FailInput(field, name, input.Text);
            return;
        }
        // Stored in its plain form: blanks around it and leading zeros
        // (which ping would read as octal) are not kept.
        const std::uint32_t memoryOrder = TextToIPValue(Trimmed(input.Text));
        text = IPValueToText(memoryOrder);
        value = static_cast<std::int32_t>(memoryOrder);
        raw = BigEndianRaw(SwapBytes32(memoryOrder));
        Mark(bit, logName);
    }

    void CANID(const TConfigText& input, const TConfigChoice<bool>& extended, EConfigField field,
               const std::string& name, std::uint16_t bit, const std::string& logName,
               std::int32_t& value, TPramix_Raw4& raw) {
        if (!input.Changed && !extended.Changed)
            return;
        const std::optional<std::uint32_t> id = HexText(input.Text);
        if (!id) {
            FailInput(field, name, input.Text);
            return;
        }
        const std::uint32_t full = extended.Value ? (*id | 0x80000000U) : (*id & 0x7FFFFFFFU);
        value = static_cast<std::int32_t>(full);
        raw = BigEndianRaw(full);
        Mark(bit, logName);
    }

    void Name(const TConfigText& input, EInputFilter filter, EConfigField field,
              const std::string& name, const std::string& logName) {
        if (!input.Changed)
            return;
        if (!IsFilteredText(filter, input.Text) || input.Text.size() > PramixNameMaxLength) {
            Fail(field, "Invalid input " + name + ": " + input.Text);
            return;
        }
        FResult.Record.NickName = input.Text;
        Mark(PramixChanged::NickName, logName);
    }

private:
    static std::string Trimmed(const std::string& text) {
        const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
        std::size_t begin = 0;
        std::size_t end = text.size();
        while (begin < end && isBlank(text[begin]))
            ++begin;
        while (end > begin && isBlank(text[end - 1]))
            --end;
        return text.substr(begin, end - begin);
    }

    TLogID FLog;
    TConfigInputResult FResult;
};

// The IP mode goes into bit 6 of the 16-bit code, which is copied into the
// low half of the 32-bit word. With the code unknown the word is only written
// when the user set one of its parts: an unknown code is never written back
// as if it were real, and no IP mode is made up for it.
void ReadIPMode(TConfigReader& reader, const TConfigChoice<bool>& dynamic) {
    TPramix_FlashVariables& record = reader.Record();
    if (record.HardFeature == PramixHardFeatureNotSet) {
        if (dynamic.Changed)
            reader.Fail(EConfigField::IPMode, "Invalid input IP mode: hardware features unknown");
        return;
    }
    const auto code = static_cast<std::uint16_t>(
        dynamic.Value ? record.HardFeature & ~PramixHardFeatureBit::StaticIP
                      : record.HardFeature | PramixHardFeatureBit::StaticIP);
    record.HardFeature = code;
    record.HardFeatureRaw = RawBE16(code);
    record.HardFeature32 = (record.HardFeature32 & 0xFFFF0000U) | code;
    reader.Mark(PramixChanged::HardFeature, "dynamic/static IP");
}

// Bits 24-31 and 16-17 of the 32-bit word.
void ReadStartSettings(TConfigReader& reader, const TConfigInput& input) {
    TPramix_FlashVariables& record = reader.Record();
    if (input.PLVModeInterval.Changed) {
        const std::optional<std::uint32_t> mode = HexText(input.PLVModeInterval.Text);
        if (!mode || !IsValidPLVModeByte(*mode)) {
            reader.FailInput(EConfigField::PLVModeInterval, "PLV Mode/Interval",
                             input.PLVModeInterval.Text);
        } else {
            SetPLVModeByte(record, static_cast<std::uint8_t>(*mode));
            reader.Mark(PramixChanged::HardFeature, "PLVModeInterval");
        }
    }
    if (input.RefErrorSelection.Changed) {
        if (input.RefErrorSelection.Value > 2) {
            reader.FailInput(EConfigField::RefErrorSelection, "special setting",
                             std::to_string(input.RefErrorSelection.Value));
        } else {
            SetRefErrorSetting(record, input.RefErrorSelection.Value);
            reader.Mark(PramixChanged::HardFeature, "HardSpecial");
        }
    }
}

void ReadBaudRate(TConfigReader& reader, const TConfigText& input) {
    if (!input.Changed)
        return;
    const std::optional<std::uint32_t> baud = DecimalText(input.Text);
    if (!baud || *baud % 100 != 0 || *baud > 0x7FFFFFFFU) {
        reader.FailInput(EConfigField::BaudRate, "baud rate", input.Text);
        return;
    }
    reader.Record().SetBaudRate(static_cast<std::int32_t>(*baud));
    reader.Mark(PramixChanged::ReservedInt9, "BaudRate");
}

void ReadPPI(TConfigReader& reader, const TConfigInput& input) {
    TPramix_FlashVariables& record = reader.Record();
    if (input.PPIUserDependent.Changed) {
        record.SetPPIUserDependent(input.PPIUserDependent.Value);
        reader.Mark(PramixChanged::PPI, "PPIuser");
    }
    const bool intervalValid = PPIIntervalMs(input.PPIIntervalIndex.Value) != 0;
    if (input.PPIOffset.Changed) {
        const std::optional<std::uint32_t> offset = DecimalText(input.PPIOffset.Text);
        if (!offset) {
            reader.FailInput(EConfigField::PPIOffset, "PPI offset", input.PPIOffset.Text);
        } else if (*offset >= 19999 ||
                   (intervalValid && *offset >= PPIIntervalMs(input.PPIIntervalIndex.Value))) {
            reader.Fail(EConfigField::PPIOffset, "PPI offset too large");
        } else {
            record.SetPPIOffsetMs(static_cast<std::uint16_t>(*offset));
            reader.Mark(PramixChanged::PPI, "PPIoffset");
        }
    }
    if (input.PPIIntervalIndex.Changed) {
        if (!intervalValid) {
            reader.FailInput(EConfigField::PPIInterval, "PPI interval",
                             std::to_string(input.PPIIntervalIndex.Value));
            return;
        }
        record.SetPPIIntervalIndex(input.PPIIntervalIndex.Value);
        reader.Mark(PramixChanged::PPI, "PPIinterval");
    }
}

} // namespace

std::uint32_t PPIIntervalMs(std::uint8_t index) {
    static constexpr std::array<std::uint32_t, 14> intervals{
        1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    return index < intervals.size() ? intervals[index] : 0;
}

TConfigInput ConfigInputOf(const TPramix_FlashVariables& record) {
    const auto canText = [](std::int32_t id) {
        return IntToHex(static_cast<std::uint32_t>(id) & 0x7FFFFFFFU, 8);
    };
    TConfigInput input;
    input.IPAddress.Text = record.IPAddress;
    input.SubnetMask.Text = record.SubnetMask;
    input.Gateway.Text = record.Gateway;
    input.HostName.Text = record.NickName;
    input.NickName.Text = record.NickName;
    input.IPDynamic.Value = !HasStaticIP(record);
    input.CANRxID.Text = canText(record.CANRxID);
    input.CANRxExtended.Value = record.CANRxID < 0;
    input.CANTxID.Text = canText(record.CANTxID);
    input.CANTxExtended.Value = record.CANTxID < 0;
    input.BaudRate.Text = std::to_string(record.BaudRate());
    input.PLVModeInterval.Text = IntToHex(PLVModeByte(record), 2);
    input.RefErrorSelection.Value = RefErrorSetting(record);
    input.PPIUserDependent.Value = record.PPIUserDependent();
    input.PPIIntervalIndex.Value = record.PPIIntervalIndex();
    input.PPIOffset.Text = std::to_string(record.PPIOffsetMs());
    return input;
}

TConfigInputResult ReadConfigInput(const TPramix_FlashVariables& current, const TConfigInput& input,
                                   bool isESP, TLogID log) {
    Log(log, "TMainForm.GetConfig");
    TConfigReader reader(current, log);
    TPramix_FlashVariables& record = reader.Record();
    reader.Address(input.IPAddress, EConfigField::IPAddress, "IP address", PramixChanged::IPAddress,
                   "IPAddress", record.IPAddress, record.IPAddressRaw, record.IPAddressValue);
    reader.Address(input.SubnetMask, EConfigField::SubnetMask, "Subnetmask",
                   PramixChanged::SubnetMask, "Subnetmask", record.SubnetMask, record.SubnetMaskRaw,
                   record.SubnetMaskValue);
    reader.Address(input.Gateway, EConfigField::Gateway, "Standard gateway", PramixChanged::Gateway,
                   "Gateway", record.Gateway, record.GatewayRaw, record.GatewayValue);
    if (isESP) {
        if (input.HostName.Changed && input.HostName.Text.empty())
            reader.Fail(EConfigField::HostName, "Missing input PLV2 host name");
        else
            reader.Name(input.HostName, EInputFilter::HostName, EConfigField::HostName,
                        "PLV2 host name", "Hostname");
        ReadIPMode(reader, input.IPDynamic);
    }
    reader.CANID(input.CANRxID, input.CANRxExtended, EConfigField::CANRxID, "CAN Receive ID",
                 PramixChanged::CANRxID, "CANRx", record.CANRxID, record.CANRxIDRaw);
    reader.CANID(input.CANTxID, input.CANTxExtended, EConfigField::CANTxID, "CAN Transmit ID",
                 PramixChanged::CANTxID, "CANTx", record.CANTxID, record.CANTxIDRaw);
    if (!isESP)
        reader.Name(input.NickName, EInputFilter::NickName, EConfigField::NickName, "nickname",
                    "NickName");
    if (isESP) {
        ReadBaudRate(reader, input.BaudRate);
        ReadStartSettings(reader, input);
        ReadPPI(reader, input);
    }
    TConfigInputResult result = reader.Take();
    Log(log, "TMainForm.GetConfig invalidInputs=" + result.Error);
    return result;
}
