#pragma once
// Where an ESP frame ends in the USB byte stream. A frame is trusted to be as
// long as its ValueCount says: the text of a frame (a version text naming the
// device family "PLV2", say) may hold the magic anywhere, also at the start of
// a value. Only when what follows the frame is not the start of a frame is the
// frame taken for one that the device cut off, and a magic at the start of one
// of its values for the frame that followed.

#include <string_view>

enum class TESPFrameEnd {
    Whole,      // the frame is complete; a magic in its values is its own text
    CutOff,     // the frame was cut off: a new frame starts inside it
    NotYetKnown // too few bytes follow yet to tell
};

// `following`: the bytes the device sent after the frame's length so far;
// `streamPaused`: nothing more arrived for a whole read (a device sends a cut
// frame and the frame after it without a pause).
TESPFrameEnd JudgeESPFrameEnd(std::string_view following, bool streamPaused);
