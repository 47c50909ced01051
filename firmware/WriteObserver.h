#pragma once
// Told of each write operation of the session as it starts and as it ends,
// so that a front end can keep a record of it (the station's history)
// without the session knowing how. Started comes before the operation sends
// anything to the device, with the device, the firmware before and the file
// known; Completed after the operation's clean-up, with the whole record. A
// process that dies in between leaves only the start behind. A dry run is
// not a write and is not told.

#include "firmware/WriteOutcome.h"

class TWriteObserver {
public:
    virtual ~TWriteObserver() = default;
    virtual void Started(const TWriteOutcome& outcome) = 0;
    virtual void Completed(const TWriteOutcome& outcome) = 0;
};
