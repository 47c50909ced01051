// The installed tool: this build installed with `cmake --install` into a
// staging folder, the files found there, and the installed window keeping its
// settings and logs beside itself or, with its folder read-only, in the XDG
// folders.

#include "base/ChildProcess.h"
#include "common/TempDir.h"
#include "net/IsolatedNetwork.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>

using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Installed below the staging folder as a package would be: the udev rules go
// to an absolute path (/usr/lib/udev/rules.d) and must land in the staging
// folder too, never on this machine.
const std::string Prefix = "/usr";

TChildProcessResult RunProgram(const std::string& program,
                               const std::vector<std::string>& arguments) {
    TChildProcessResult result = RunChildProcess(program, arguments);
    EXPECT_TRUE(result.Started) << program;
    return result;
}

bool ProgramExists(const std::string& name) {
    return RunProgram("sh", {"-c", "command -v \"$1\" >/dev/null", "sh", name}).ExitCode == 0;
}

class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        const TChildProcessResult install =
            RunProgram("env", {"DESTDIR=" + FStage.Path(), PRAMIX_CMAKE_COMMAND, "--install",
                               PRAMIX_BUILD_DIR, "--prefix", Prefix});
        ASSERT_EQ(install.ExitCode, 0) << install.Output;
    }

    std::string Installed(const std::string& path) const {
        return FStage.Path() + Prefix + "/" + path;
    }
    std::string Bin() const { return Installed("bin/"); }

    TTempDir FStage;
};

TEST_F(InstallTest, ThePrefixHoldsTheProgramsAndTheirFiles) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(FStage.Path()))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), FStage.Path()).string());
    EXPECT_THAT(files,
                testing::UnorderedElementsAre(
                    "usr/bin/Pramix_FirmwareUpload", "usr/bin/pramix-fw", "usr/bin/pramix-sim",
                    "usr/share/applications/pramix-firmware-upload.desktop",
                    "usr/share/icons/hicolor/scalable/apps/pramix-firmware-upload.svg",
                    "usr/share/man/man1/pramix-fw.1.gz", "usr/share/man/man1/pramix-sim.1.gz",
                    "usr/share/man/man1/Pramix_FirmwareUpload.1.gz",
                    "usr/share/doc/pramix-firmware-upload/copyright",
                    "usr/share/doc/pramix-firmware-upload/changelog.gz",
                    "usr/share/doc/pramix-sim/copyright", "usr/share/doc/pramix-sim/changelog.gz",
                    "usr/share/pramix/pramix-fw.schema.json",
                    "usr/share/bash-completion/completions/pramix-fw",
                    "usr/lib/udev/rules.d/70-pramix-usb.rules",
                    "usr/share/pramix/ansible/library/pramix_fw.py",
                    "usr/share/pramix/ansible/example/inventory.ini",
                    "usr/share/pramix/ansible/example/production-line.yml",
                    "usr/share/pramix/translations/pramix_de.qm"));
    for (const char* program : {"Pramix_FirmwareUpload", "pramix-fw", "pramix-sim"}) {
        const fs::perms perms = fs::status(Bin() + program).permissions();
        EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << program;
    }
    EXPECT_EQ(ReadFile(FStage.Path() + "/usr/lib/udev/rules.d/70-pramix-usb.rules"),
              ReadFile(PRAMIX_SOURCE_DIR "/usb/70-pramix-usb.rules"));
    EXPECT_EQ(ReadFile(Installed("share/pramix/pramix-fw.schema.json")),
              ReadFile(PRAMIX_SOURCE_DIR "/docs/pramix-fw.schema.json"));
    // The installed window finds its translation beside bin/.
    EXPECT_EQ(ReadFile(Installed("share/pramix/translations/pramix_de.qm")),
              ReadFile(PRAMIX_BUILD_DIR "/translations/pramix_de.qm"));
}

TEST_F(InstallTest, TheInstalledProgramsAnswerHelpAndVersionWithoutADisplay) {
    // No DISPLAY, no WAYLAND_DISPLAY, no Qt platform: the window must not need one.
    const TChildProcessResult version =
        RunProgram("env", {"-i", Bin() + "Pramix_FirmwareUpload", "--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Output, "Pramix_FirmwareUpload 5.0.9 (2024-06-03)\n");
    const TChildProcessResult help =
        RunProgram("env", {"-i", Bin() + "Pramix_FirmwareUpload", "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // The staging folder is writable: the files stay beside the program.
    EXPECT_THAT(help.Output, HasSubstr("settings file  " + Bin() + "Pramix_FirmwareUpload.ini\n"));
    EXPECT_THAT(help.Output, HasSubstr("log folder     " + Bin() + "Debug/\n"));
    const TChildProcessResult fw = RunProgram("env", {"-i", Bin() + "pramix-fw", "--version"});
    EXPECT_EQ(fw.ExitCode, 0);
    EXPECT_THAT(fw.Output, HasSubstr("pramix-fw 5.0.9"));
    // This build embeds the placeholder routine, and says so.
    EXPECT_THAT(fw.Output, HasSubstr("flash-programming routine: placeholder"));
    EXPECT_THAT(fw.Output, HasSubstr("cannot update ColdFire devices"));
}

TEST_F(InstallTest, TheDesktopEntryIsValidAndNamesTheInstalledProgramAndIcon) {
    const std::string entry = Installed("share/applications/pramix-firmware-upload.desktop");
    ASSERT_TRUE(ProgramExists("desktop-file-validate"))
        << "desktop-file-validate is missing (package desktop-file-utils, scripts/deps test)";
    const TChildProcessResult valid =
        RunProgram("sh", {"-c", "desktop-file-validate \"$1\" 2>&1", "sh", entry});
    EXPECT_EQ(valid.ExitCode, 0) << valid.Output;
    EXPECT_EQ(valid.Output, "");
    const std::string text = ReadFile(entry);
    EXPECT_THAT(text, HasSubstr("\nExec=Pramix_FirmwareUpload\n"));
    EXPECT_TRUE(fs::exists(Bin() + "Pramix_FirmwareUpload"));
    EXPECT_THAT(text, HasSubstr("\nIcon=pramix-firmware-upload\n"));
}

TEST_F(InstallTest, TheIconIsAWellFormedScalableImage) {
    QFile icon(QString::fromStdString(
        Installed("share/icons/hicolor/scalable/apps/pramix-firmware-upload.svg")));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&icon);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name().toString(), QStringLiteral("svg"));
    EXPECT_EQ(xml.namespaceUri().toString(), QStringLiteral("http://www.w3.org/2000/svg"));
    EXPECT_FALSE(xml.attributes().value(QStringLiteral("viewBox")).isEmpty());
    int elements = 0;
    while (!xml.atEnd() && elements < 10000) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(elements, 0);
}

// The command names of pramix-fw's help (the lines under "Commands:").
std::vector<std::string> HelpCommands(const std::string& help) {
    std::vector<std::string> commands;
    const std::size_t start = help.find("Commands:\n");
    std::istringstream lines(start == std::string::npos ? "" : help.substr(start + 10));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return commands;
}

// The long options a help text names ("--name").
std::set<std::string> HelpOptions(const std::string& help) {
    std::set<std::string> options;
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) != 0 ||
                                     (help[end] == '-' && end > at + 2)))
            ++end;
        if (end > at + 2)
            options.insert(help.substr(at, end - at));
    }
    return options;
}

TEST_F(InstallTest, EveryProgramHasAManualPageThatFormatsCleanly) {
    ASSERT_TRUE(ProgramExists("groff")) << "groff is missing (package groff-base)";
    for (const char* program : {"pramix-fw", "pramix-sim", "Pramix_FirmwareUpload"}) {
        const std::string page = Installed("share/man/man1/") + program + ".1.gz";
        // Warnings of every kind, nothing written: a clean page prints nothing.
        const TChildProcessResult warnings =
            RunProgram("sh", {"-c", "zcat \"$1\" | groff -man -Tutf8 -ww -z 2>&1", "sh", page});
        EXPECT_EQ(warnings.ExitCode, 0) << program;
        EXPECT_EQ(warnings.Output, "") << program;
        const TChildProcessResult shown = RunProgram("env", {"MANWIDTH=80", "man", "-l", page});
        EXPECT_EQ(shown.ExitCode, 0) << program;
        EXPECT_THAT(shown.Output, HasSubstr(" - ")) << program;
    }
}

TEST_F(InstallTest, TheManualPageDescribesEveryCommandAndOption) {
    const std::string page = Installed("share/man/man1/pramix-fw.1.gz");
    ASSERT_TRUE(ProgramExists("groff")) << "groff is missing (package groff-base)";
    // man reads it; the text compared is groff's without bold or underline.
    const TChildProcessResult shown = RunProgram("env", {"MANWIDTH=80", "man", "-l", page});
    EXPECT_EQ(shown.ExitCode, 0);
    EXPECT_THAT(shown.Output, HasSubstr("PRAMIX-FW(1)"));
    const TChildProcessResult text =
        RunProgram("sh", {"-c", "zcat \"$1\" | groff -man -Tutf8 -P -cbou -rLL=80n", "sh", page});
    ASSERT_EQ(text.ExitCode, 0);
    const std::string manual = text.Output;
    EXPECT_THAT(manual, HasSubstr("pramix-fw - read, configure, reset and update"));

    const std::string help = RunProgram(Bin() + "pramix-fw", {"--help"}).Output;
    const std::vector<std::string> commands = HelpCommands(help);
    EXPECT_THAT(commands,
                testing::IsSupersetOf({"list", "info", "config", "reset", "update", "factory"}));
    for (const std::string& command : commands)
        EXPECT_THAT(manual, HasSubstr("       " + command + " ")) << "command " << command;
    // Every option the program's and its commands' help name.
    std::set<std::string> options = HelpOptions(help);
    for (const std::string& command : commands)
        for (const std::string& option :
             HelpOptions(RunProgram(Bin() + "pramix-fw", {command, "--help"}).Output))
            options.insert(option);
    EXPECT_THAT(options, testing::IsSupersetOf(
                             {"--json", "--version", "--dry-run", "--no-verify", "--yes"}));
    for (const std::string& option : options)
        EXPECT_THAT(manual, HasSubstr(option));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        EXPECT_THAT(manual, HasSubstr(variable));
}

// The two Debian packages built by CPack from this build, once for every case.
class DebianPackages : public testing::Test {
protected:
    static void SetUpTestSuite() {
        FOutput = std::make_unique<TTempDir>();
        const TChildProcessResult built =
            RunChildProcess("sh", {"-c", "cd \"$1\" && \"$2\" -G DEB -B \"$3\" 2>&1", "sh",
                                   PRAMIX_BUILD_DIR, PRAMIX_CPACK_COMMAND, FOutput->Path()});
        FBuildLog = built.Output;
        for (const auto& entry : fs::directory_iterator(FOutput->Path()))
            if (entry.path().extension() == ".deb")
                FPackages.push_back(entry.path().string());
        std::sort(FPackages.begin(), FPackages.end());
    }
    static void TearDownTestSuite() {
        FPackages.clear();
        FOutput.reset();
    }
    void SetUp() override {
        // Named as Debian names packages: name_version_architecture.deb.
        ASSERT_EQ(FPackages.size(), 2U) << FBuildLog;
        ASSERT_THAT(Tool(), HasSubstr("/pramix-firmware-upload_5.0.9_")) << FBuildLog;
        ASSERT_THAT(Sim(), HasSubstr("/pramix-sim_5.0.9_")) << FBuildLog;
    }
    static const std::string& Tool() { return FPackages[0]; }
    static const std::string& Sim() { return FPackages[1]; }
    static std::string Field(const std::string& package, const std::string& field) {
        return RunProgram("dpkg-deb", {"-f", package, field}).Output;
    }
    static std::string Contents(const std::string& package) {
        return RunProgram("dpkg-deb", {"-c", package}).Output;
    }

    static inline std::unique_ptr<TTempDir> FOutput;
    static inline std::vector<std::string> FPackages;
    static inline std::string FBuildLog;
};

TEST_F(DebianPackages, TheToolHoldsItsFilesAndDependsOnNoTestLibrary) {
    const std::string depends = Field(Tool(), "Depends");
    // Found in the programs by dpkg-shlibdeps, with versions ...
    for (const char* library :
         {"libqt6widgets6 (>=", "libusb-1.0-0 (>=", "libstdc++6 (>=", "libc6 (>="})
        EXPECT_THAT(depends, HasSubstr(library));
    // ... and the program the tool runs, declared by hand; host names go to
    // the C library's resolver, no lookup program.
    EXPECT_THAT(depends, HasSubstr("iputils-ping"));
    EXPECT_THAT(depends, testing::Not(HasSubstr("bind9-dnsutils")));
    EXPECT_THAT(depends, testing::Not(HasSubstr("umockdev")));

    const std::string contents = Contents(Tool());
    for (const char* file :
         {"./usr/bin/Pramix_FirmwareUpload", "./usr/bin/pramix-fw",
          "./usr/share/applications/pramix-firmware-upload.desktop",
          "./usr/share/icons/hicolor/scalable/apps/pramix-firmware-upload.svg",
          "./usr/share/man/man1/pramix-fw.1.gz", "./usr/share/man/man1/Pramix_FirmwareUpload.1.gz",
          "./usr/share/doc/pramix-firmware-upload/copyright",
          "./usr/share/doc/pramix-firmware-upload/changelog.gz",
          "./usr/share/pramix/pramix-fw.schema.json",
          "./usr/share/bash-completion/completions/pramix-fw",
          "./usr/lib/udev/rules.d/70-pramix-usb.rules",
          "./usr/share/pramix/ansible/library/pramix_fw.py",
          "./usr/share/pramix/ansible/example/production-line.yml",
          "./usr/share/pramix/translations/pramix_de.qm"})
        EXPECT_THAT(contents, HasSubstr(std::string(file) + "\n"));
    EXPECT_THAT(contents, testing::Not(HasSubstr("pramix-sim")));
    EXPECT_THAT(contents, testing::Not(HasSubstr("./etc/")));
}

TEST_F(DebianPackages, TheSimulatorIsAPackageOfItsOwnThatBringsUmockdev) {
    EXPECT_THAT(Field(Sim(), "Depends"), HasSubstr("umockdev"));
    const std::string contents = Contents(Sim());
    for (const char* file :
         {"./usr/bin/pramix-sim", "./usr/share/man/man1/pramix-sim.1.gz",
          "./usr/share/doc/pramix-sim/copyright", "./usr/share/doc/pramix-sim/changelog.gz"})
        EXPECT_THAT(contents, HasSubstr(std::string(file) + "\n"));
    EXPECT_THAT(contents, testing::Not(HasSubstr("pramix-fw")));
}

TEST_F(DebianPackages, LintianFindsNoErrorAndNoWarning) {
    ASSERT_TRUE(ProgramExists("lintian")) << "lintian is missing (scripts/deps test)";
    for (const std::string& package : FPackages) {
        const TChildProcessResult lintian =
            RunProgram("sh", {"-c", "lintian --tag-display-limit 0 \"$1\" 2>&1", "sh", package});
        std::istringstream lines(lintian.Output);
        std::vector<std::string> findings;
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0)
                findings.push_back(line);
        EXPECT_THAT(findings, testing::IsEmpty()) << package << "\n" << lintian.Output;
    }
}

TEST_F(DebianPackages, InstallingAppliesTheRulesAndMakesTheHistoryFolderForPlugdev) {
    const TTempDir control;
    ASSERT_EQ(RunProgram("dpkg-deb", {"-e", Tool(), control.File("DEBIAN")}).ExitCode, 0);
    // The rules lie below /usr: no configuration file stays behind a removal.
    EXPECT_FALSE(fs::exists(control.File("DEBIAN/conffiles")));
    EXPECT_THAT(ReadFile(control.File("DEBIAN/postinst")), HasSubstr("udevadm trigger"));
    EXPECT_THAT(ReadFile(control.File("DEBIAN/postrm")), HasSubstr("udevadm trigger"));
    // Run for real in a mount namespace whose /var/lib and /run are empty
    // (no udev to reload there): the folder is made for the group, setgid,
    // and a purge takes it away again.
    const TChildProcessResult run = RunProgram(
        "unshare", {"--mount", "sh", "-c",
                    "mount -t tmpfs none /var/lib && mount -t tmpfs none /run && "
                    "sh \"$1\" configure && stat -c '%a %G' /var/lib/pramix && "
                    "sh \"$2\" remove && test -d /var/lib/pramix && "
                    "sh \"$2\" purge && test ! -e /var/lib/pramix && echo purged",
                    "sh", control.File("DEBIAN/postinst"), control.File("DEBIAN/postrm")});
    if (run.ExitCode != 0 && run.Output.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << run.Output;
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "2775 plugdev\npurged\n");
    // Every rule opens its devices to the group and to the user at the seat.
    std::istringstream rules(ReadFile(PRAMIX_SOURCE_DIR "/usb/70-pramix-usb.rules"));
    std::string rule;
    int count = 0;
    while (std::getline(rules, rule)) {
        if (rule.empty() || rule[0] == '#')
            continue;
        ++count;
        EXPECT_THAT(rule, HasSubstr("GROUP=\"plugdev\", MODE=\"0660\", TAG+=\"uaccess\""));
    }
    EXPECT_EQ(count, 6);
}

// The main log of the window in `folder`; empty when there is none.
std::string MainLogIn(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("Pramix_FirmwareUpload", 0) == 0)
            return ReadFile(entry.path().string());
    return {};
}

// The variables the sanitizers of this build read, passed on to the window.
void AddSanitizerVariables(std::vector<std::string>& environment) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
}

class InstalledWindowTest : public InstallTest {
protected:
    // What the window is started with: an XDG config folder holding a settings
    // file that switches the main log on and names a recent file, an empty
    // XDG state folder and a home of its own.
    void SetUp() override {
        InstallTest::SetUp();
        if (HasFatalFailure())
            return;
        fs::create_directories(FUser.File("config/pramix"));
        fs::create_directories(FUser.File("home"));
        fs::create_directories(FUser.File("runtime"));
        fs::permissions(FUser.File("runtime"), fs::perms::owner_all);
    }

    static std::string SettingsText() {
        return "Debug_Log=True\nFileCount=1\nFile_0=" + std::string(MarkerFile) + "\n";
    }

    // Starts the installed window offscreen in namespaces of its own (no
    // network but its loopback; with `readOnlyBin` its folder mounted
    // read-only, which stops root too), waits until it has come up and listed
    // the devices, and ends it. Returns why it could not be started there;
    // empty when it ran.
    std::string RunWindow(bool readOnlyBin, const std::string& logFolder) {
        std::string error;
        const std::string namespaceError = RunInIsolatedNetwork({}, [&] {
            if (readOnlyBin &&
                (mount(Bin().c_str(), Bin().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 mount(nullptr, Bin().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) != 0)) {
                error = std::string("read-only bind mount: ") + std::strerror(errno);
                return;
            }
            StartAndEnd(logFolder);
        });
        return namespaceError.empty() ? error : namespaceError;
    }

    static constexpr const char* MarkerFile = "/nonexistent/pramix-marker.S19";
    // The start routine lists the devices (after that, with no device found, the
    // window waits in the address dialog of "Network").
    static constexpr const char* CameUp = "TMainForm.LosGehts -> ListDevices";

    TTempDir FUser;
    std::string FOutput; // what the window wrote to standard output and error

private:
    void StartAndEnd(const std::string& logFolder) {
        const std::string program = Bin() + "Pramix_FirmwareUpload";
        std::vector<std::string> environment = {"HOME=" + FUser.File("home"),
                                                "XDG_CONFIG_HOME=" + FUser.File("config"),
                                                "XDG_STATE_HOME=" + FUser.File("state"),
                                                "XDG_RUNTIME_DIR=" + FUser.File("runtime"),
                                                "QT_QPA_PLATFORM=offscreen",
                                                "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        AddSanitizerVariables(environment);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        const std::string outputFile = FUser.File("window-output.txt");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0) << std::strerror(spawned);

        // At most a minute for a sanitizer build on a loaded machine to come up.
        bool ended = false;
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            if (MainLogIn(logFolder).find(CameUp) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        FOutput = ReadFile(outputFile);
    }
};

TEST_F(InstalledWindowTest, WithItsFolderReadOnlyTheWindowUsesTheXdgFolders) {
    FUser.Write("config/pramix/Pramix_FirmwareUpload.ini", SettingsText());
    const std::string logFolder = FUser.File("state/pramix/Debug/");
    const std::string error = RunWindow(true, logFolder);
    if (!error.empty())
        GTEST_SKIP() << "mount and network namespaces are not available here: " << error;

    // Settings read from the config folder: the log is on and names the file.
    const std::string log = MainLogIn(logFolder);
    EXPECT_THAT(log, HasSubstr(CameUp)) << FOutput;
    EXPECT_THAT(log, HasSubstr(std::string("TMainForm.FormCreate add file ") + MarkerFile));
    EXPECT_THAT(log, HasSubstr(Bin() + "Pramix_FirmwareUpload Version: 5.0.9"));
    EXPECT_THAT(log, testing::Not(HasSubstr("could not be")));
    // Nothing beside the program.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(Bin()))
        beside.push_back(entry.path().filename().string());
    EXPECT_THAT(beside,
                testing::UnorderedElementsAre("Pramix_FirmwareUpload", "pramix-fw", "pramix-sim"));
}

TEST_F(InstalledWindowTest, WithItsFolderWritableTheWindowKeepsEverythingBesideItself) {
    std::ofstream(Bin() + "Pramix_FirmwareUpload.ini") << SettingsText();
    const std::string error = RunWindow(false, Bin() + "Debug/");
    if (!error.empty())
        GTEST_SKIP() << "network namespaces are not available here: " << error;

    const std::string log = MainLogIn(Bin() + "Debug/");
    EXPECT_THAT(log, HasSubstr(CameUp)) << FOutput;
    EXPECT_THAT(log, HasSubstr(std::string("TMainForm.FormCreate add file ") + MarkerFile));
    // The XDG folders are left alone.
    EXPECT_FALSE(fs::exists(FUser.File("state")));
    EXPECT_TRUE(fs::is_empty(FUser.File("config/pramix")));
}

} // namespace
