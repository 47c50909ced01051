#include "history/HistoryLocation.h"

#include <filesystem>

std::string HistoryDatabasePath(const TAppFolders& folders, const TEnvironmentLookup& environment,
                                const TWritableCheck& isWritable) {
    if (const std::optional<std::string> path = environment("PRAMIX_HISTORY_DB");
        path && !path->empty())
        return *path;
    if (isWritable(HistorySystemFolder))
        return std::string(HistorySystemFolder) + HistoryFileName;
    // The log folder's parent: Logs ends with "Debug/".
    const std::filesystem::path logs(folders.Logs);
    return (logs.parent_path().parent_path() / HistoryFileName).string();
}
