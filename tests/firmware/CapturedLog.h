#pragma once
// One log written to a file of its own, so a test can read the lines an
// operation wrote.

#include "base/LogUnit.h"
#include "common/TempDir.h"

#include <string>

class TCapturedLog {
public:
    TCapturedLog() : FID(LogCreate()) { LogOpen(FID, FFolder.File("log.txt"), false); }
    ~TCapturedLog() { LogOpen(FID, "", false); }
    TCapturedLog(const TCapturedLog&) = delete;
    TCapturedLog& operator=(const TCapturedLog&) = delete;

    TLogID ID() const { return FID; }
    // Everything written so far (the log may have chosen another file name).
    std::string Text() const {
        std::string text;
        for (const std::string& name : FFolder.Files())
            text += ReadFile(FFolder.File(name));
        return text;
    }

private:
    TTempDir FFolder;
    TLogID FID;
};
