#include "app/FwAnswer.h"

#include <map>

namespace {

const std::vector<std::string> CommonKeys{"schema_version", "command",     "device",      "label",
                                          "result",         "result_text", "exit_status", "error"};

const std::vector<std::string> OutcomeKeys{"firmware_before",   "firmware_after", "file",
                                           "file_size",         "file_sha256",    "verification",
                                           "verification_note", "changed",        "device_state"};

std::vector<std::string> Join(std::vector<std::string> first,
                              const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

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
    };
    return keys;
}

} // namespace

TFwResultWriter NewFwAnswer(const std::string& command) {
    const auto found = CommandKeys().find(command);
    TFwResultWriter values(Join(
        CommonKeys, found == CommandKeys().end() ? std::vector<std::string>{} : found->second));
    values.Number("schema_version", FwSchemaVersion);
    values.Text("command", command);
    // Nothing changed until a write operation says otherwise.
    if (values.Values().contains("changed"))
        values.Flag("changed", false);
    return values;
}

void AddWriteOutcome(TFwResultWriter& values, const TWriteOutcome& outcome) {
    values.KnownText("firmware_before", outcome.FirmwareBefore);
    values.KnownText("firmware_after", outcome.FirmwareAfter);
    values.KnownText("file", outcome.FileName);
    values.Number("file_size", outcome.FileSha256.empty()
                                   ? std::nullopt
                                   : std::optional<std::int64_t>(outcome.FileSize));
    values.KnownText("file_sha256", outcome.FileSha256);
    values.KnownText("verification", VerificationName(outcome.Verification));
    values.KnownText("verification_note", outcome.VerificationNote);
    values.Flag("changed", outcome.Changed);
    values.KnownText("device_state", outcome.DeviceState);
}
