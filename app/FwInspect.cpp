#include "app/FwInspect.h"

#include "app/FwAnswer.h"
#include "app/FwCommandLine.h"
#include "app/FwInterrupt.h"
#include "base/HexText.h"
#include "base/TextHelpers.h"
#include "firmware/ESPImage.h"
#include "firmware/FirmwareResult.h"

namespace {

std::string Hex(std::uint64_t value, int digits) {
    return "0x" + IntToHex(value, digits);
}

void AddSRecord(TFwResultWriter& values, const TFirmwareInspection& inspection) {
    const TSRecordFileSummary& s = inspection.SRecord;
    values.Number("lines", static_cast<std::int64_t>(s.lines));
    values.Number("records", static_cast<std::int64_t>(s.dataRecords));
    values.Number("data_bytes", static_cast<std::int64_t>(s.dataBytes));
    std::vector<std::string> ranges;
    for (const TSRecordRange& range : s.ranges)
        ranges.push_back(Hex(range.first, 8) + "-" + Hex(range.last, 8));
    values.List("ranges", ranges);
    values.Text("header", PrintableText(s.header));
    values.Flag("configuration_block", inspection.ConfigurationBlock);
    values.Text("fits", inspection.Fits.empty() ? "none" : inspection.Fits);
    if (s.startAddress)
        values.Text("start_address", Hex(*s.startAddress, 8));
}

void AddESP(TFwResultWriter& values, const TESPAppImageInfo& esp) {
    values.Number("segment_count", esp.SegmentCount);
    values.Text("chip", esp.ChipName);
    values.Text("chip_id", Hex(esp.ChipId, 4));
    values.Text("entry_address", Hex(esp.EntryAddress, 8));
    values.Number("flash_mode", esp.FlashMode);
    values.Text("flash_speed_size", Hex(esp.FlashSpeedAndSize, 2));
    values.Number("min_chip_revision", esp.MinChipRevision);
    std::vector<std::string> segments;
    for (const TESPSegment& segment : esp.Segments)
        segments.push_back(Hex(segment.LoadAddress, 8) + " " + std::to_string(segment.Length) +
                           " bytes at " + Hex(segment.FileOffset, 6));
    values.List("segments", segments);
    values.Text("checksum", Hex(esp.Checksum, 2));
    values.Flag("hash_appended", esp.HashAppended);
    values.Number("image_length", static_cast<std::int64_t>(esp.ImageLength));
    values.Number("trailing_bytes", static_cast<std::int64_t>(esp.Trailing));
    const TESPAppDescription& d = esp.Description;
    values.Flag("app_description", d.Present);
    if (!d.Present)
        return;
    values.Text("project_name", PrintableText(d.ProjectName));
    values.Text("version", PrintableText(d.Version));
    values.Text("date", PrintableText(d.Date));
    values.Text("time", PrintableText(d.Time));
    values.Text("idf_version", PrintableText(d.IdfVersion));
    values.Number("secure_version", d.SecureVersion);
}

} // namespace

void AddInspection(TFwResultWriter& values, const std::string& fileName,
                   const TFirmwareInspection& inspection) {
    values.Text("file", fileName);
    values.Text("kind", FirmwareFileKindName(inspection.Kind));
    values.Number("result", inspection.Result);
    values.Text("result_text", ResultToText(inspection.Result));
    if (!inspection.Ok())
        values.Text("error", inspection.Error);
    if (inspection.Kind == TFirmwareFileKind::Unread)
        return;
    values.Number("file_size", static_cast<std::int64_t>(inspection.Size));
    values.Text("file_sha256", inspection.Sha256);
    if (inspection.Kind == TFirmwareFileKind::SRecord)
        AddSRecord(values, inspection);
    else if (inspection.Kind == TFirmwareFileKind::EncryptedESPImage)
        values.Text("contents", "encrypted: cannot be inspected, only its size is checked");
    else if (inspection.Kind == TFirmwareFileKind::ESPImage)
        AddESP(values, inspection.ESP);
}

int InspectCommand(const std::string& fileName, bool json, std::ostream& out) {
    const TFwInterrupt interrupt;
    const TFirmwareInspection inspection =
        InspectFirmwareFile(fileName, [] { return TFwInterrupt::Requested(); });
    TFwResultWriter values;
    AddInspection(values, fileName, inspection);
    const int status = inspection.Ok() ? FwExitSuccess : FwExitUserError;
    if (!json) {
        out << values.Plain();
        return status;
    }
    TFwResultWriter answer = NewFwAnswer(FwCommand::Inspect);
    answer.Text("device", fileName);
    answer.Number("exit_status", status);
    AddOwnValues(answer, values);
    out << answer.Json() << "\n";
    return status;
}
