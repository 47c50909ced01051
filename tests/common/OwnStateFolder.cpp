// Linked into every test program: each test process keeps the files of its
// state folder (the registrations it holds on network devices) in a folder
// of its own, so that test processes run side by side or one after another
// never take each other's registrations for ones a killed run left behind.

#include "base/AppFolders.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct TOwnStateFolder {
    TOwnStateFolder()
        : Folder((std::filesystem::temp_directory_path() /
                  ("pramix-test-state-" + std::to_string(getpid())))
                     .string()) {
        SetProcessStateFolder(Folder);
    }
    ~TOwnStateFolder() {
        // Only the process that made it: a forked child ends without this.
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
    const std::string Folder;
};

const TOwnStateFolder OwnStateFolder;

} // namespace
