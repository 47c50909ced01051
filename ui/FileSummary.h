#pragma once
// What the window shows of a picked firmware file, in the words of the
// window's language: a short line under the file's name (its kind, size and
// what it programs, or why it is refused), its SHA-256, and the whole
// inspection as the line's tooltip. Plain functions of the inspection, so
// that they are tested without a display.

#include "firmware/FirmwareInspection.h"

#include <QString>

struct TFileSummaryTexts {
    QString Line;    // kind, size and ranges or application; or the reason of the refusal
    QString Sha256;  // "SHA-256: …"; empty when the file was not read
    QString Details; // every field of the inspection, one a line
};

TFileSummaryTexts FileSummaryTexts(const TFirmwareInspection& inspection);

// The line shown while the file is read.
QString FileSummaryReadingText();
