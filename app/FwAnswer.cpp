/*
 * Builds the answer objects of the commands from tables of key names and copies known values into
 * them. NewFwAnswer joins the common keys with those CommandKeys holds for the command, so an
 * answer has its whole set of keys before a value is known. The caller then fills it, with
 * AddOwnValues for the values another writer holds and with AddWriteOutcome for the record of a
 * write operation. OutcomeKeys and AddWriteOutcome name the same nine keys and have to change
 * together.
 */
#include "app/FwAnswer.h"

namespace {

const std::vector<std::string> CommonKeys{"schema_version", "command",     "device",      "label",
                                          "result",         "result_text", "exit_status", "error"};

const std::vector<std::string> OutcomeKeys{"firmware_before",   "firmware_after", "file",
                                           "file_size",         "file_sha256",    "verification",
                                           "verification_note", "changed",        "device_state"};

// The first list is taken by value and extended, so the shared key tables passed in stay
// unchanged. The keys of the second list follow those of the first.
std::vector<std::string> Join(std::vector<std::string> first,
                              const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The table is a local static, built at the first call and kept until the program ends. Iterators
// from two calls therefore belong to the same map and can be compared, as NewFwAnswer does.
const std::map<std::string, std::vector<std::string>>& CommandKeys() {
    static const std::map<std::string, std::vector<std::string>> keys{
        {FwCommand::List, {"kind", "serial", "host", "address"}},
        {FwCommand::Info,
         {"firmware_version", "firmware_text", "firmware_date", "fpga_version", "hardware_feature",
          "hardware_feature_text", "serial_number", "serial_number_hex", "ip_address",
          "connected_users", "version_string"}},
        {FwCommand::Config,
         {"valid",
          "controller",
          "nick_name",
          "host_name",
          "serial_number",
          "ip_address",
          "subnet_mask",
          "gateway",
          "tcp_port",
          "hardware_feature",
          "hardware_feature_text",
          "can_rx_id",
          "can_tx_id",
          "hardware_feature32",
          "customer_id",
          "baud_rate",
          "reserved_string1",
          "ppi_offset_ms",
          "ppi_user_dependent",
          "ppi_interval_index"}},
        {FwCommand::ConfigSet, Join({"config", "address", "host_name"}, OutcomeKeys)},
        {FwCommand::Reset, Join({"address"}, OutcomeKeys)},
        {FwCommand::Update, Join({"bytes", "seconds", "verified"}, OutcomeKeys)},
        {FwCommand::Factory, Join({"seconds"}, OutcomeKeys)},
        {FwCommand::Inspect,
         {"file",
          "kind",
          "file_size",
          "file_sha256",
          "lines",
          "records",
          "data_bytes",
          "ranges",
          "header",
          "configuration_block",
          "fits",
          "start_address",
          "contents",
          "segment_count",
          "chip",
          "chip_id",
          "entry_address",
          "flash_mode",
          "flash_speed_size",
          "min_chip_revision",
          "segments",
          "checksum",
          "hash_appended",
          "image_length",
          "trailing_bytes",
          "app_description",
          "project_name",
          "version",
          "date",
          "time",
          "idf_version",
          "secure_version"}},
        {FwCommand::History,
         Join({"id", "state", "start", "end", "duration_ms", "operation", "station", "operator",
               "front_end", "pid", "device_kind", "device_family", "serial_number", "address",
               "config_items", "operation_result", "operation_result_text"},
              OutcomeKeys)},
    };
    return keys;
}

} // namespace

TFwResultWriter NewFwAnswer(const std::string& command) {
    const auto found = CommandKeys().find(command);
    // A command without an entry gets the common keys alone. For reset the result has 18 keys: the
    // 8 common ones, address, and the 9 of OutcomeKeys.
    TFwResultWriter values(Join(
        CommonKeys, found == CommandKeys().end() ? std::vector<std::string>{} : found->second));
    values.Number("schema_version", FwSchemaVersion);
    values.Text("command", command);
    // Nothing changed until a write operation says otherwise.
    if (values.Values().contains("changed"))
        values.Flag("changed", false);
    return values;
}

void AddOwnValues(TFwResultWriter& answer, const TFwResultWriter& own,
                  const std::map<std::string, std::string>& renamed) {
    for (const auto& [key, value] : own.Values().items()) {
        // Keys are looked up by their name in own: with {"a", "b"} in renamed the value of a goes
        // to b, and a key that is not in the map keeps its name.
        const auto found = renamed.find(key);
        answer.Value(found == renamed.end() ? key : found->second, value);
    }
}

void AddWriteOutcome(TFwResultWriter& values, const TWriteOutcome& outcome) {
    values.KnownText("firmware_before", outcome.FirmwareBefore);
    values.KnownText("firmware_after", outcome.FirmwareAfter);
    values.KnownText("file", outcome.FileName);
    // An empty hash marks the size as unknown, so null is written and not a number that would look
    // like a real size.
    values.Number("file_size", outcome.FileSha256.empty()
                                   ? std::nullopt
                                   : std::optional<std::int64_t>(outcome.FileSize));
    values.KnownText("file_sha256", outcome.FileSha256);
    values.KnownText("verification", VerificationName(outcome.Verification));
    values.KnownText("verification_note", outcome.VerificationNote);
    // Unlike its neighbours this has no unknown state: the record's flag replaces the false that
    // NewFwAnswer put there.
    values.Flag("changed", outcome.Changed);
    values.KnownText("device_state", outcome.DeviceState);
}
