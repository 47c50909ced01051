#pragma once
// Where the program keeps its settings file and its "Debug" log folder.
//
// A copy that may write beside its executable keeps both there (a program
// unpacked into a folder of its own). An installed copy, whose folder is not
// writable, follows the XDG base directories: settings in
// $XDG_CONFIG_HOME/pramix/ (default ~/.config/pramix/), logs in
// $XDG_STATE_HOME/pramix/Debug/ (default ~/.local/state/pramix/Debug/).

#include <functional>
#include <optional>
#include <string>

struct TAppFolders {
    std::string Settings; // folder of the settings file, ends with '/'
    std::string Logs;     // the "Debug" log folder, ends with '/'
};

// Value of an environment variable; nullopt when unset.
using TEnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
// True when the program may create files in the folder.
using TWritableCheck = std::function<bool(const std::string&)>;

// The folder of the running executable with a trailing '/' (from
// /proc/self/exe); "./" when the link cannot be read.
std::string ExecutableDirectory();

// The process environment (getenv).
std::optional<std::string> ProcessEnvironment(const std::string& name);

// True when the process may create and remove files in `folder`
// (access with W_OK|X_OK: a read-only mount counts as not writable).
bool IsWritableFolder(const std::string& folder);

// The folders for an executable in `executableDirectory` (with or without a
// trailing '/'). Relative or empty XDG values are ignored, as the XDG base
// directory rules ask. Without a usable XDG value and without an absolute
// HOME there is no user folder to go to, and the executable's folder is kept.
TAppFolders FindAppFolders(const std::string& executableDirectory,
                           const TEnvironmentLookup& environment,
                           const TWritableCheck& isWritable = IsWritableFolder);

// The folder that holds the "Debug" log folder: beside the executable, or
// $XDG_STATE_HOME/pramix/. Files of the running program that outlive a run
// (not settings) go there.
std::string StateFolderOf(const TAppFolders& folders);
// The state folder of the running program (its executable and environment),
// unless SetProcessStateFolder named another.
std::string ProcessStateFolder();
// Gives this process a state folder of its own (with a trailing '/'), before
// anything uses it: for processes that run the core side by side from one
// build folder (the test programs), whose files there must not meet.
void SetProcessStateFolder(const std::string& folder);

// Creates `folder` and its missing parents (new ones with mode 0700, as the
// XDG rules ask for). Returns false, with the reason in `error`, when it
// cannot be made.
bool MakeAppFolder(const std::string& folder, std::string& error);
