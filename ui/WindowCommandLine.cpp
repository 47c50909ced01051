/*
 * Scans the arguments in order and answers the first switch it knows with text on the given
 * stream, leaving the caller to exit with the returned status or to open the window.
 */
#include "ui/WindowCommandLine.h"

#include "ui/AppInfo.h"

std::optional<int> AnswerWindowSwitches(const std::vector<std::string>& arguments,
                                        const TAppFolders& folders, std::ostream& out) {
    for (const std::string& argument : arguments) {
        if (argument == "--version") {
            out << AppInfo::ApplicationName << " " << AppInfo::VersionText << " ("
                << AppInfo::DateText << ")\n";
            return 0;
        }
        // Arguments it does not know are passed over, not refused: "-referror --help" still prints
        // the help.
        if (argument == "-h" || argument == "--help") {
            // Folder and file name are joined without a separator, so folders.Settings has to end
            // with one.
            out << "Usage: " << AppInfo::ApplicationName << " [-referror]\n"
                << "Updates and configures Pramix measuring devices attached by USB or reached\n"
                   "over the network (the window; pramix-fw does the same without one).\n"
                   "\n"
                   "Options:\n"
                   "  -referror   offer the hard-special selection in the configuration panel\n"
                   "              (first argument only)\n"
                   "  -h, --help  this text\n"
                   "  --version   the program's version\n"
                   "\n"
                   "Files (beside the program when its folder is writable, else in the XDG\n"
                   "config and state folders):\n"
                << "  settings file  " << folders.Settings << AppInfo::ApplicationName << ".ini\n"
                << "  log folder     " << folders.Logs << "\n";
            return 0;
        }
    }
    return std::nullopt;
}
