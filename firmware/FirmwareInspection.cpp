/*
 * Judges a firmware file from its bytes and name and gathers the findings in one
 * TFirmwareInspection. The file is read whole and hashed first, then sorted: S-record text goes to
 * InspectSRecord, an empty file is refused, an encrypted ESP image is told by its name, and the
 * rest is checked as an ESP application image. A refusal sets Result and Error, while fields
 * filled before it stay usable. ESPForceQuestion works later on such a finished inspection and
 * does not read the file again.
 */
#include "firmware/FirmwareInspection.h"

#include "firmware/ColdFireImage.h"
#include "firmware/ESPImage.h"
#include "firmware/FirmwareFileRead.h"
#include "firmware/FirmwareResult.h"

#include "base/NumberFormat.h"
#include "base/Sha256.h"
#include "base/TextHelpers.h"

#include <filesystem>

const char* FirmwareFileKindName(TFirmwareFileKind kind) {
    switch (kind) {
    case TFirmwareFileKind::SRecord:
        return "S-record";
    case TFirmwareFileKind::ESPImage:
        return "ESP image";
    case TFirmwareFileKind::EncryptedESPImage:
        return "encrypted ESP image";
    // Without a default label a compiler can point out an enumerator that is added later and has
    // no text here.
    case TFirmwareFileKind::Unread:
    case TFirmwareFileKind::Unknown:
        break;
    }
    return "unknown";
}

namespace {

void InspectSRecord(const std::string& fileName, const std::string& bytes,
                    TFirmwareInspection& inspection) {
    inspection.Kind = TFirmwareFileKind::SRecord;
    // The read was bounded by LargestESPImage, so the tighter S-record bound is checked here,
    // before the text is split into lines.
    if (bytes.size() > LargestSRecordFile) {
        inspection.Result = PramixFW::NotAFirmwareFile;
        inspection.Error = "Not a firmware file: " + fileName +
                           " is larger than any S-record file of the device can be (" +
                           FormatByteSize(static_cast<std::int64_t>(LargestSRecordFile)) + ")";
        return;
    }
    const std::vector<std::string> lines = SplitSRecordText(bytes);
    inspection.SRecord = CheckSRecordLines(lines);
    if (!inspection.SRecord.Ok()) {
        inspection.Result = PramixFW::FormatError;
        // The line check shows the file's bytes printable already.
        inspection.Error = inspection.SRecord.error;
        return;
    }
    if (!inspection.SRecord.startAddress) {
        inspection.Result = PramixFW::FormatError;
        inspection.Error = "Line " + std::to_string(lines.size()) +
                           ": the file ends without its end record (S7, S8 or S9): it is cut short";
        return;
    }
    // The application range is tried first, so a file that fits both is reported as "application".
    // One that fits neither keeps Fits empty, and Result stays 0: the range is a finding here, not
    // a refusal.
    const TColdFireImage application =
        TColdFireImage::FromLines(lines, TSRecordTarget::Application);
    if (application.Ok())
        inspection.Fits = "application";
    else if (TColdFireImage::FromLines(lines, TSRecordTarget::Bootloader).Ok())
        inspection.Fits = "bootloader";
    inspection.ConfigurationBlock = TouchesConfigurationBlock(inspection.SRecord.ranges);
}

// The window's file dialog offers S-record files as *.s19: a file so named
// is judged as one even when its first line does not read as a record.
bool NamedAsSRecordFile(const std::string& fileName) {
    // Lower-casing the extension makes "FW.S19" count like "fw.s19".
    const std::string extension =
        LowerCaseAscii(std::filesystem::path(fileName).extension().string());
    return extension == ".s19" || extension == ".srec";
}

} // namespace

std::string ESPForceQuestion(const std::string& fileName, const TFirmwareInspection& inspection,
                             std::int32_t firmwareVersion) {
    // An empty file has the kind Unknown too; the size test keeps it from being offered for
    // sending.
    if (inspection.Kind == TFirmwareFileKind::Unknown && inspection.Size > 0)
        return fileName +
               " is not an ESP application image: " + PrintableText(inspection.ESP.Error) +
               "\r\nSend it anyway?";
    if (inspection.Kind == TFirmwareFileKind::ESPImage &&
        ESPImageCarriesVersion(inspection.ESP, firmwareVersion))
        return "The device already holds this firmware (version " +
               PrintableText(inspection.ESP.Description.Version) + ").\r\nWrite it anyway?";
    return "";
}

TFirmwareInspection InspectFirmwareFile(const std::string& fileName,
                                        const std::function<bool()>& canceled) {
    TFirmwareInspection inspection;
    // The larger of the two bounds; an S-record text is held to its own.
    const TFirmwareFileRead read =
        ReadFirmwareFile(fileName, LargestESPImage, "firmware file", canceled);
    if (read.Result != PramixFW::NoError) {
        inspection.Result = read.Result;
        inspection.Error = read.Error;
        return inspection;
    }
    inspection.Size = read.Bytes.size();
    inspection.Sha256 = Sha256Hex(read.Bytes);
    // An empty file named .s19 skips this branch and gets the clearer "is empty" refusal below.
    if (LooksLikeSRecordText(read.Bytes) || (NamedAsSRecordFile(fileName) && !read.Bytes.empty())) {
        InspectSRecord(fileName, read.Bytes, inspection);
        return inspection;
    }
    if (read.Bytes.empty()) {
        inspection.Kind = TFirmwareFileKind::Unknown;
        inspection.Result = PramixFW::NotAFirmwareFile;
        inspection.Error = "Not a firmware file: " + fileName + " is empty";
        return inspection;
    }
    // This kind rests on the name alone: the content is not checked, and Result stays 0.
    if (IsEncryptedESPImageName(fileName)) {
        inspection.Kind = TFirmwareFileKind::EncryptedESPImage;
        return inspection;
    }
    // The ESP findings are kept even when the check fails, because ESPForceQuestion quotes their
    // error text.
    inspection.ESP = InspectESPAppImage(read.Bytes);
    inspection.Kind =
        inspection.ESP.Ok() ? TFirmwareFileKind::ESPImage : TFirmwareFileKind::Unknown;
    if (!inspection.ESP.Ok()) {
        inspection.Result = PramixFW::NotAFirmwareFile;
        inspection.Error = "Neither an S-record file nor an ESP application image: " + fileName +
                           ": " + PrintableText(inspection.ESP.Error);
    }
    return inspection;
}
