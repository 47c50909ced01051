#pragma once
// What a firmware file is by its first bytes: an S-record text (the format of
// ColdFire devices), an ESP application image (its magic byte 0xE9 and a
// segment count of 1 to 16), or neither; and the refusal of a file of the
// other family's kind, which names what the file looks like and never shows
// its bytes.

#include <string>

enum class EFirmwareFileKind { SRecord, ESPImage, Other };

EFirmwareFileKind FirmwareFileKindOf(const std::string& head);

// The kind of the file's start; Other when it cannot be read.
EFirmwareFileKind FirmwareFileKindOfFile(const std::string& fileName);

// The refusal of a file of `kind` for a device of the ESP family (`esp`) or
// the ColdFire family; empty when the kind fits or is neither.
std::string WrongFileKindText(EFirmwareFileKind kind, bool esp);
