/*
 * Turns KEY=VALUE texts into a checked configuration record and writes it to a device through a
 * firmware session. The constructors refuse with TFwUserError what can be judged without a device;
 * then Run reads the device's record, Prepare lays the settings over it, and the preflight
 * questions are settled before the write. Both stages use SetInput and ReadConfigInput, first on a
 * made-up probe record and then on the real one, so a value that passes early can still be refused
 * later. Run changes no member.
 */
#include "app/FwConfigSet.h"

#include "app/FwCommands.h"
#include "app/FwPreflightAnswers.h"
#include "app/FwSecret.h"
#include "base/HexText.h"
#include "base/LogUnit.h"
#include "firmware/FirmwareResult.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using TSetting = TFwConfigChanges::TSetting;
using EFamily = TFwConfigChanges::EFamily;
using EKind = TFwConfigChanges::EKind;

struct TKey {
    std::string_view Name;
    EFamily Family;
    EKind Kind;
    EConfigField Field; // the panel value the key is checked as
};

// A new key also needs a branch in SetInput: without one it is accepted and changes nothing. The
// array size must equal the number of rows, as a larger size leaves rows with an empty name, which
// the text "=x" would match. Text keys such as baud_rate skip NumberOf, and the panel check reads
// them as typed.
constexpr std::array<TKey, 12> SettableKeys{{
    {"ip_address", EFamily::Both, EKind::Text, EConfigField::IPAddress},
    {"subnet_mask", EFamily::Both, EKind::Text, EConfigField::SubnetMask},
    {"gateway", EFamily::Both, EKind::Text, EConfigField::Gateway},
    {"nick_name", EFamily::ColdFire, EKind::Text, EConfigField::NickName},
    {"host_name", EFamily::ESP, EKind::Text, EConfigField::HostName},
    {"can_rx_id", EFamily::Both, EKind::Number, EConfigField::CANRxID},
    {"can_tx_id", EFamily::Both, EKind::Number, EConfigField::CANTxID},
    {"hardware_feature32", EFamily::ESP, EKind::Number, EConfigField::PLVModeInterval},
    {"baud_rate", EFamily::ESP, EKind::Text, EConfigField::BaudRate},
    {"ppi_offset_ms", EFamily::ESP, EKind::Text, EConfigField::PPIOffset},
    {"ppi_user_dependent", EFamily::ESP, EKind::Flag, EConfigField::None},
    {"ppi_interval_index", EFamily::ESP, EKind::Index, EConfigField::PPIInterval},
}};

// Printed by `config` but not set from the command line: the serial number,
// port, feature code and customer identifier are the maker's.
constexpr std::array<std::string_view, 8> ReadOnlyKeys{
    "valid",    "controller",       "hardware_feature_text", "serial_number",
    "tcp_port", "hardware_feature", "customer_id",           "reserved_string1"};

// The bits of hardware_feature32 the panel sets: the static-IP bit, the
// reference-error setting and the mode/interval byte.
constexpr std::uint32_t SettableFeatureBits = 0xFF030040U;

// Checks of a setting before any device is read log nowhere.
constexpr TLogID NoLog = -1;

// A decimal number or "0x" and hexadecimal digits, up to 32 bits.
std::optional<std::uint32_t> NumberOf(const std::string& text) {
    // The prefix counts only with something after it: "0x" alone is taken as decimal and fails at
    // the x. "0x1F" gives 1 * 16 + 15 = 31.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // The length limit keeps the 64-bit sum from overflowing: the longest decimal, 9999999999,
    // still fits and is refused by the range check after the loop. Leading zeros count toward the
    // limit.
    if (digits.empty() || digits.size() > (hex ? 8U : 10U))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const bool decimal = c >= '0' && c <= '9';
        const char lower = static_cast<char>(c | 0x20);
        if (!decimal && !(hex && lower >= 'a' && lower <= 'f'))
            return std::nullopt;
        value = value * (hex ? 16 : 10) +
                static_cast<std::uint64_t>(decimal ? c - '0' : lower - 'a' + 10);
    }
    if (value > 0xFFFFFFFFU)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The setting of "KEY=VALUE", or the reason it is refused.
std::string ParseSetting(const std::string& text, TSetting& setting) {
    // Only the first equals sign splits, so "nick_name=a=b" gives the value "a=b". An empty value
    // passes here: a Text key leaves it to the panel check, the other kinds fail in NumberOf.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return text + ": expected KEY=VALUE";
    setting.Key = text.substr(0, equals);
    setting.Value = text.substr(equals + 1);
    if (std::find(ReadOnlyKeys.begin(), ReadOnlyKeys.end(), setting.Key) != ReadOnlyKeys.end())
        return setting.Key + ": cannot be set";
    const auto key = std::find_if(SettableKeys.begin(), SettableKeys.end(),
                                  [&](const TKey& k) { return k.Name == setting.Key; });
    if (key == SettableKeys.end())
        return setting.Key + ": unknown key";
    setting.Family = key->Family;
    setting.Kind = key->Kind;
    if (setting.Kind == EKind::Text)
        return "";
    const std::optional<std::uint32_t> number = NumberOf(setting.Value);
    if (!number)
        return setting.Key + ": not a number: " + setting.Value;
    if (setting.Kind == EKind::Flag && *number > 1)
        return setting.Key + ": expected 0 or 1: " + setting.Value;
    if (setting.Kind == EKind::Index && *number > 15)
        return setting.Key + ": expected 0 to 13: " + setting.Value;
    setting.Number = *number;
    return "";
}

// The identifier as the panel holds it: 8 hex digits without bit 31, and bit
// 31 as the extended box.
void SetCANID(std::uint32_t id, TConfigText& text, TConfigChoice<bool>& extended) {
    // 0x80000123 becomes the text 00000123 with the extended box set. Both are set together, or
    // the extended bit read from the device would stay with the new identifier.
    text = {IntToHex(id & 0x7FFFFFFFU, 8), true};
    extended = {(id & 0x80000000U) != 0, true};
}

// The parts of hardware_feature32 that differ from the record's word.
std::string SetFeatureWord(std::uint32_t word, const TPramix_FlashVariables& record,
                           TConfigInput& input) {
    // Exclusive-or leaves a 1 for each bit that would change. With 0x00000001 in the record and
    // 0x05000041 given, 0x05000040 differs: IPDynamic becomes false (bit 6 set means static), the
    // mode/interval byte becomes 05, and the reference-error setting keeps its value.
    const std::uint32_t differing = word ^ record.HardFeature32;
    if ((differing & ~SettableFeatureBits) != 0)
        return "hardware_feature32: only bit 6 (static IP), bits 16-17 (reference error) and "
               "bits 24-31 (mode/interval) can be set";
    if ((differing & 0x40U) != 0)
        input.IPDynamic = {(word & 0x40U) == 0, true};
    if ((differing & 0x00030000U) != 0)
        input.RefErrorSelection = {static_cast<std::uint8_t>((word >> 16) & 3), true};
    if ((differing & 0xFF000000U) != 0)
        input.PLVModeInterval = {IntToHex(word >> 24, 2), true};
    return "";
}

// Returns the reason for a refusal, or an empty text. Only hardware_feature32 can be refused here,
// since it is compared with `record`; the other values are judged later by ReadConfigInput.
std::string SetInput(const TSetting& setting, const TPramix_FlashVariables& record,
                     TConfigInput& input) {
    const std::string& key = setting.Key;
    const TConfigText text{setting.Value, true};
    if (key == "ip_address")
        input.IPAddress = text;
    else if (key == "subnet_mask")
        input.SubnetMask = text;
    else if (key == "gateway")
        input.Gateway = text;
    else if (key == "nick_name")
        input.NickName = text;
    else if (key == "host_name")
        input.HostName = text;
    else if (key == "can_rx_id")
        SetCANID(setting.Number, input.CANRxID, input.CANRxExtended);
    else if (key == "can_tx_id")
        SetCANID(setting.Number, input.CANTxID, input.CANTxExtended);
    else if (key == "hardware_feature32")
        return SetFeatureWord(setting.Number, record, input);
    else if (key == "baud_rate")
        input.BaudRate = text;
    else if (key == "ppi_offset_ms")
        input.PPIOffset = text;
    else if (key == "ppi_user_dependent")
        input.PPIUserDependent = {setting.Number == 1, true};
    else if (key == "ppi_interval_index")
        input.PPIIntervalIndex = {static_cast<std::uint8_t>(setting.Number), true};
    return "";
}

// A record that passes every check on its own, for checking a setting before
// the device is read: features known, the largest PPI interval (or the one
// set), the settable bits of a hardware_feature32 value cleared so that they
// count as set.
TPramix_FlashVariables ProbeRecord(const std::vector<TSetting>& settings, const TSetting& setting) {
    // The unsettable bits are copied from the given word, so they cannot be refused yet; Apply
    // does that against the device's own word. For 0x05000041 the probe holds 0x00000001, and
    // 0x05000040 counts as changed.
    TPramix_FlashVariables probe;
    probe.HardFeature = 0x0001;
    probe.HardFeature32 =
        setting.Key == "hardware_feature32" ? setting.Number & ~SettableFeatureBits : 0x0001;
    probe.SetPPIIntervalIndex(13);
    for (const TSetting& other : settings)
        if (other.Key == "ppi_interval_index")
            probe.SetPPIIntervalIndex(static_cast<std::uint8_t>(other.Number));
    return probe;
}

// The items of `record` marked changed whose values equal those read.
std::uint16_t ItemsAsRead(const TPramix_FlashVariables& record,
                          const TPramix_FlashVariables& read) {
    namespace C = PramixChanged;
    // Each row pairs an item's bit with a comparison of its fields; HardFeature covers two words
    // and is equal only when both are. An item without a row, such as ReservedString1, stays
    // marked as changed.
    const std::array<std::pair<std::uint16_t, bool>, 10> same{{
        {C::IPAddress, record.IPAddress == read.IPAddress},
        {C::SubnetMask, record.SubnetMask == read.SubnetMask},
        {C::Gateway, record.Gateway == read.Gateway},
        {C::HardFeature,
         record.HardFeature32 == read.HardFeature32 && record.HardFeature == read.HardFeature},
        {C::CANRxID, record.CANRxID == read.CANRxID},
        {C::CANTxID, record.CANTxID == read.CANTxID},
        {C::NickName, record.NickName == read.NickName},
        {C::ReservedInt9, record.ReservedInt9 == read.ReservedInt9},
        {C::PPI, record.PPI == read.PPI},
        {C::Password, record.Password == read.Password},
    }};
    std::uint16_t items = 0;
    for (const auto& [bit, equal] : same)
        if (equal)
            items |= bit;
    return static_cast<std::uint16_t>(record.Changed & items);
}

} // namespace

// Collects the reasons of all settings before throwing, so the user sees them in one message. A
// refused text does not enter FSettings, and of a key given twice the first stays, so the later
// checks see one setting per key.
TFwConfigChanges::TFwConfigChanges(const std::vector<std::string>& settings) {
    std::string refused;
    const auto refuse = [&](const std::string& text) {
        refused += (refused.empty() ? "" : "; ") + text;
    };
    for (const std::string& text : settings) {
        TSetting setting;
        const std::string error = ParseSetting(text, setting);
        if (!error.empty()) {
            refuse(error);
            continue;
        }
        if (std::any_of(FSettings.begin(), FSettings.end(),
                        [&](const TSetting& s) { return s.Key == setting.Key; }))
            refuse(setting.Key + ": given twice");
        else
            FSettings.push_back(setting);
    }
    const auto has = [&](EFamily family) {
        return std::any_of(FSettings.begin(), FSettings.end(),
                           [&](const TSetting& s) { return s.Family == family; });
    };
    // Keys of family Both do not count: ip_address goes with either side, while nick_name with
    // baud_rate is refused.
    if (has(EFamily::ColdFire) && has(EFamily::ESP))
        refuse("nick_name is set on ColdFire devices, the other keys given only on ESP devices");
    // Each setting is laid over a probe of its own, so one bad value does not hide the error of
    // another. The exception is a given PPI interval, which ProbeRecord puts into each probe
    // because the offset is checked against it.
    for (const TSetting& setting : FSettings) {
        const TPramix_FlashVariables probe = ProbeRecord(FSettings, setting);
        TConfigInput input = ConfigInputOf(probe);
        // The result can be dropped: the probe has the same unsettable bits as the given word, so
        // SetFeatureWord finds none that differ.
        SetInput(setting, probe, input);
        const TConfigInputResult checked =
            ReadConfigInput(probe, input, setting.Family != EFamily::ColdFire, NoLog);
        if (!checked.Ok())
            refuse(setting.Key + ": " + checked.Error);
    }
    if (!refused.empty())
        throw TFwUserError(refused);
}

std::string TFwConfigChanges::Apply(const TPramix_FlashVariables& record, bool isESP,
                                    TConfigInput& input) const {
    // Stops at the first refusal with the earlier settings already in `input`, so the caller must
    // not use `input` when a message comes back.
    for (const TSetting& setting : FSettings) {
        if (setting.Family == (isESP ? EFamily::ColdFire : EFamily::ESP))
            return setting.Key + ": not a setting of " +
                   (isESP ? "an ESP device (its name is host_name)"
                          : "a ColdFire device (its name is nick_name)");
        const std::string refused = SetInput(setting, record, input);
        if (!refused.empty())
            return refused;
    }
    return "";
}

std::string TFwConfigChanges::OneDeviceKeys() const {
    std::string keys;
    for (const TSetting& setting : FSettings)
        if (setting.Key == "ip_address" || setting.Key == "nick_name" || setting.Key == "host_name")
            keys += (keys.empty() ? "" : ", ") + setting.Key;
    return keys;
}

std::string TFwConfigChanges::KeyOf(EConfigField field) {
    // hardware_feature32 stands for three panel values, but a row of the table holds one field, so
    // these are mapped by hand before the table is searched. A field without a key gives an empty
    // text.
    switch (field) {
    case EConfigField::IPMode:
    case EConfigField::PLVModeInterval:
    case EConfigField::RefErrorSelection:
        return "hardware_feature32";
    case EConfigField::PPIOffset:
        return "ppi_offset_ms";
    default:
        break;
    }
    for (const TKey& key : SettableKeys)
        if (key.Field == field)
            return std::string(key.Name);
    return "";
}

// FChanges is built first, so a bad setting is reported before the options are looked at. The
// option checks come before the files and the prompt, so nobody types a password for a combination
// that is refused anyway.
TFwConfigSet::TFwConfigSet(const TFwConfigSetRequest& request, std::size_t devices)
    : FChanges(request.Settings), FClearAll(request.ClearAll), FYes(request.Yes) {
    if (devices > 1) {
        const std::string oneDevice = FChanges.OneDeviceKeys();
        if (!oneDevice.empty())
            throw TFwUserError(oneDevice + ": names one device; set it on one device at a time");
        if (request.ClearAll)
            throw TFwUserError("--clear-all: one device at a time (every cleared device waits at "
                               "the same factory address)");
    }
    if (request.ClearAll && !request.Yes)
        throw TFwUserError("--clear-all erases every setting of the device: confirm with --yes");
    if (request.ClearAll &&
        (!request.Settings.empty() || !request.PasswordFile.empty() || request.PasswordPrompt))
        throw TFwUserError("--clear-all takes no other setting");
    if (!request.PasswordFile.empty() && request.PasswordPrompt)
        throw TFwUserError("--password-file and --password-prompt exclude each other");
    if (!request.PasswordFile.empty())
        FNewPassword = ReadPasswordFile(request.PasswordFile);
    if (request.PasswordPrompt) {
        FNewPassword = PromptPassword("New device password (1 to 8 hexadecimal digits): ");
        // This must be an error: with FNewPassword left empty, Prepare would skip the password
        // without a word.
        if (!FNewPassword)
            throw TFwUserError("--password-prompt needs a terminal; use --password-file FILE");
    }
    if (!request.LoginFile.empty())
        FLogin = ReadPasswordFile(request.LoginFile);
}

// Builds in `record` what is to be written. A refusal shows one message and returns
// InvalidParameter, which keeps Run from the write; `record` may be partly filled then and must
// not be used.
std::int32_t TFwConfigSet::Prepare(TPramixFirmwareClass& session,
                                   const std::function<void(const std::string&)>& message,
                                   TPramix_FlashVariables& record) const {
    const TPramix_FlashVariables& read = session.FlashVariables();
    const bool isESP = session.Device()->PeerType() == TPramix_PeerType::ptESP;
    const auto refuse = [&](const std::string& text) {
        message("error: " + text);
        return PramixFW::InvalidParameter;
    };
    // Starting from the values read lets the keys not named keep theirs. ReadConfigInput then
    // checks with the device's real family and interval, which the constructor could not know.
    TConfigInput input = ConfigInputOf(read);
    const std::string refused = FChanges.Apply(read, isESP, input);
    if (!refused.empty())
        return refuse(refused);
    const TConfigInputResult checked = ReadConfigInput(read, input, isESP, session.LogId());
    if (!checked.Ok())
        return refuse(TFwConfigChanges::KeyOf(checked.FirstBadField) + ": " + checked.Error);
    record = checked.Record;
    if (FNewPassword) {
        // Over the network the password item is neither read nor written.
        if (!read.IsUsb)
            return refuse("the password can be set over USB only");
        // The number and its raw bytes are set together. This comes before the ItemsAsRead step so
        // that a password equal to the one read is unmarked too.
        record.Password = static_cast<std::int32_t>(*FNewPassword);
        record.PasswordRaw = RawBE32(*FNewPassword);
        record.Changed |= PramixChanged::Password;
    }
    record.Changed = static_cast<std::uint16_t>(record.Changed & ~ItemsAsRead(record, read));
    // Comes last because it replaces the marks in Changed. The constructor lets no setting or new
    // password through together with FClearAll.
    if (FClearAll) {
        if (!isESP)
            return refuse("--clear-all: only ESP devices keep their settings as items");
        // Older firmware would write the changed items instead of clearing.
        if (session.FFirmwareVersion < 108)
            return refuse("--clear-all needs ESP firmware 1.08 or later");
        record.ClearAll = true;
        // The write needs an item marked; clearing writes none of them.
        record.Changed = PramixChanged::ReservedString1;
    }
    return PramixFW::NoError;
}

std::int32_t TFwConfigSet::Run(TPramixFirmwareClass& session,
                               const std::function<void(const std::string&)>& message) const {
    std::string error;
    std::int32_t result = session.GetDeviceFirmwareVersionAndFlash(true, error);
    // A read can succeed and still leave a record that is not valid; changes must not be laid over
    // such values.
    if (result == PramixFW::NoError && !session.FlashVariables().Valid)
        result = PramixFW::ReadError;
    TPramix_FlashVariables record;
    if (result == PramixFW::NoError)
        result = Prepare(session, message, record);
    if (result == PramixFW::NoError) {
        TPreflightRequest checks;
        checks.WritesConfiguration = true;
        // The checks get the new record, not the one read, so they judge the settings the device
        // is about to receive.
        const TUpdatePreflight preflight = CheckUpdatePreflight(session, record, checks);
        result = RunUpdatePreflight(
            session, preflight, FwPreflightAnswers(message, FYes, FLogin, session.DeviceLabel()));
    }
    if (result == PramixFW::NoError)
        result = session.SetFlashVariables(true, record);
    return result;
}

void TFwConfigSet::AddOutcome(TFwResultWriter& values, std::int32_t result,
                              const TPramixFirmwareClass& session) {
    // FlashUnchanged is not NoError, yet it gets a word of its own, so that a repeated command can
    // be told from a failure.
    values.KnownText("config", result == PramixFW::NoError          ? "set"
                               : result == PramixFW::FlashUnchanged ? "already set"
                                                                    : "");
    values.KnownText("address", session.FLastIP);
    values.KnownText("host_name", session.FHostName);
}
