#pragma once
// What the tool knows of a firmware file without a device: its kind, size and
// SHA-256; for an S-record file its address ranges, records, header text,
// whether it writes the configuration block and which range it fits; for an
// ESP image the image header and the application description. The file is
// read as an update reads it (a regular file, bounded, cancelable); it is
// judged as an S-record file when its first line reads as a record or its
// name ends in .s19 or .srec. Both
// front ends call it: pramix-fw inspect, the check before an update opens a
// device, and the window when a file is picked.

#include "firmware/ESPAppImage.h"
#include "firmware/SRecordFile.h"

#include <cstdint>
#include <functional>
#include <string>

enum class TFirmwareFileKind { Unread, SRecord, ESPImage, EncryptedESPImage, Unknown };

struct TFirmwareInspection {
    // 0 when the file is sound; else the result code of its refusal and the
    // reason. A plain file that is neither an S-record file nor an ESP
    // application image is refused with -15.
    std::int32_t Result = 0;
    std::string Error;
    TFirmwareFileKind Kind = TFirmwareFileKind::Unread;
    std::uint64_t Size = 0;
    std::string Sha256; // lower-case hex; empty when the file was not read
    // S-record files.
    TSRecordFileSummary SRecord;
    bool ConfigurationBlock = false;
    std::string Fits; // "application", "bootloader" or "" (neither)
    // Plain ESP images (also when they fail the format's checks).
    TESPAppImageInfo ESP;

    bool Ok() const { return Result == 0; }
};

// "S-record", "ESP image", "encrypted ESP image", "unknown".
const char* FirmwareFileKindName(TFirmwareFileKind kind);

// The question a front end asks before it updates an ESP device running
// firmware `firmwareVersion` with the inspected file, when the update would
// otherwise refuse the file (a plain file that is no application image) or
// leave the device unchanged (it runs the image's version); empty when there
// is none. Yes is the update's FForce.
std::string ESPForceQuestion(const std::string& fileName, const TFirmwareInspection& inspection,
                             std::int32_t firmwareVersion);

TFirmwareInspection InspectFirmwareFile(const std::string& fileName,
                                        const std::function<bool()>& canceled = nullptr);
