#include "base/AppFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

const char* const SubFolder = "pramix/";
const char* const LogFolder = "Debug/";

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// An absolute, non-empty value of `name`, else nullopt.
std::optional<std::string> AbsoluteValue(const TEnvironmentLookup& environment,
                                         const std::string& name) {
    std::optional<std::string> value = environment(name);
    if (!value || value->empty() || value->front() != '/')
        return std::nullopt;
    return WithSlash(*value);
}

// $name when usable, else $HOME/homeRelative when HOME is usable.
std::optional<std::string> BaseFolder(const TEnvironmentLookup& environment,
                                      const std::string& name, const std::string& homeRelative) {
    // An unusable value counts as unset: with XDG_STATE_HOME=logs, which is relative, HOME=/home/u
    // leads to /home/u/.local/state/.
    if (std::optional<std::string> value = AbsoluteValue(environment, name))
        return value;
    if (std::optional<std::string> home = AbsoluteValue(environment, "HOME"))
        return *home + homeRelative;
    return std::nullopt;
}

} // namespace

std::string ExecutableDirectory() {
    std::error_code error;
    // The link names the executable's real path, whatever the working directory or the way it was
    // called.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path())
        return "./";
    return WithSlash(executable.parent_path().string());
}

std::optional<std::string> ProcessEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

bool IsWritableFolder(const std::string& folder) {
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

TAppFolders FindAppFolders(const std::string& executableDirectory,
                           const TEnvironmentLookup& environment,
                           const TWritableCheck& isWritable) {
    const std::string beside = WithSlash(executableDirectory);
    // Both start beside the executable and are replaced one by one below, each only when its own
    // base folder is found.
    TAppFolders folders{beside, beside + LogFolder};
    if (isWritable(beside))
        return folders;
    if (std::optional<std::string> config = BaseFolder(environment, "XDG_CONFIG_HOME", ".config/"))
        folders.Settings = *config + SubFolder;
    if (std::optional<std::string> state =
            BaseFolder(environment, "XDG_STATE_HOME", ".local/state/"))
        folders.Logs = *state + SubFolder + LogFolder;
    return folders;
}

std::string StateFolderOf(const TAppFolders& folders) {
    const std::string logs = WithSlash(folders.Logs);
    const std::string sub = LogFolder;
    if (logs.size() > sub.size() && logs.compare(logs.size() - sub.size(), sub.size(), sub) == 0)
        return logs.substr(0, logs.size() - sub.size());
    return logs;
}

namespace {
std::string& StateFolderOverride() {
    static std::string folder;
    return folder;
}
} // namespace

std::string ProcessStateFolder() {
    if (!StateFolderOverride().empty())
        return StateFolderOverride();
    return StateFolderOf(FindAppFolders(ExecutableDirectory(), ProcessEnvironment));
}

void SetProcessStateFolder(const std::string& folder) {
    StateFolderOverride() = WithSlash(folder);
}

bool MakeAppFolder(const std::string& wanted, std::string& error) {
    // Each level in turn, so that new parents get 0700 too; an existing level
    // keeps its mode.
    const std::string folder = WithSlash(wanted);
    // The search starts at 1 to skip the root slash. For /a/b/ the levels are /a and /a/b; the
    // trailing slash is what brings in the last one.
    for (std::size_t end = folder.find('/', 1); end != std::string::npos;
         end = folder.find('/', end + 1)) {
        const std::string level = folder.substr(0, end);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            error = level + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat info {};
    // mkdir also reports EEXIST for a plain file of that name, which the loop passes over; this
    // check makes sure that the final level is a folder or a link to one.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    return true;
}
