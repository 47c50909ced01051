#pragma once
// What device operations report to the main window: message lines with their
// kind, and progress events. The operations know the window only through
// callbacks that take these values.

#include <cstdint>

// Kind of a line in the message list. Values above mkWarning are tolerated and
// shown like mkInfo, but not logged.
enum TMessageKind : std::uint8_t {
    mkInfo = 0,     // plain information
    mkInfoBold = 1, // a result worth noting, shown bold
    mkErrorBox = 2, // an error that is also shown in a modal box
    mkError = 3,    // an error that only goes into the list
    mkWarning = 4,  // a warning, shown bold in blue
};

// Kind of a progress event; the value's meaning depends on it.
enum TProgressKind : std::uint8_t {
    pkMaximum = 0,  // value is the new maximum; the text, when not empty, is shown beside it
    pkPosition = 1, // value is the new position; position 0 also clears the text
    pkAdvance = 2,  // value is added to the position
};
