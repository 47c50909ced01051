/*
 * Compares the bytes after a frame with ReportMagic, as far as they reach, to judge whether
 * another frame begins there.
 */
#include "usb/ESPFrameEnd.h"

#include "device/ESPReport.h"

TESPFrameEnd JudgeESPFrameEnd(std::string_view following, bool streamPaused) {
    const std::string_view start = following.substr(0, ReportMagic.size());
    if (start != ReportMagic.substr(0, start.size()))
        return TESPFrameEnd::CutOff;
    // No bytes at all also match, so then streamPaused decides.
    if (start.size() == ReportMagic.size() || streamPaused)
        return TESPFrameEnd::Whole;
    return TESPFrameEnd::NotYetKnown;
}
