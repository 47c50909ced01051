#pragma once
// Where the station's history database is: the variable PRAMIX_HISTORY_DB
// when set (the path of the file); else "/var/lib/pramix/history.sqlite"
// when that folder is writable for the user (the package makes it for the
// group plugdev); else "history.sqlite" in the folder that holds the "Debug"
// log folder (beside the executable, or $XDG_STATE_HOME/pramix/).

#include "base/AppFolders.h"

#include <string>

inline constexpr const char* HistorySystemFolder = "/var/lib/pramix/";
inline constexpr const char* HistoryFileName = "history.sqlite";

std::string HistoryDatabasePath(const TAppFolders& folders, const TEnvironmentLookup& environment,
                                const TWritableCheck& isWritable = IsWritableFolder);
